// Uses of the system interface through C and C++ that the core must not make, each on
// purpose: the library built from this file is what the no-POSIX check must refuse.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace planted {

long steady_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
long system_now() { return std::chrono::system_clock::now().time_since_epoch().count(); }

std::string first_line(const char* name) {
  std::ifstream in(name);
  std::string line;
  std::getline(in, line);
  return line;
}

void write_line(const char* name) {
  std::ofstream out(name);
  out << "line\n";
}

bool exists(const char* name) { return std::filesystem::exists(name); }

const char* home() { return std::getenv("HOME"); }

void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
void yield() { std::this_thread::yield(); }

int shell(const char* command) { return std::system(command); }

bool opens(const char* name) {
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace planted
