/*
 * Gives a session a fresh directory and makes it the process's working directory, so files opened
 * by relative path land there. The constructor builds the name, creates the directory and enters
 * it, in that order; a failure throws. Clean-up runs only when end() is called, and works on the
 * stored path.
 */
#include "board/spool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace board {

std::string spool_name(std::time_t when, int node, std::string_view caller) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string safe;
  for (char c : caller) {
    if (safe.size() >= 40) break;
    const bool ascii_alnum =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (ascii_alnum || c == '-' || c == '_') {
      safe += c;
    } else if (c == ' ' && !safe.empty() && safe.back() != '_') {
      // A run of spaces gives one underscore and leading spaces none: "  Jane  Roe" becomes
      // "Jane_Roe".
      safe += '_';
    }
  }
  while (!safe.empty() && safe.back() == '_') safe.pop_back();
  if (safe.empty()) safe = "caller";
  return std::string(stamp) + "-n" + std::to_string(node) + "-" + safe;
}

std::filesystem::path make_spool_dir(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("spool directory " + dir.string() + ": " + ec.message());
  for (int n = 1; n <= 1000; ++n) {
    const std::filesystem::path path = dir / (n == 1 ? name : name + "-" + std::to_string(n));
    // mkdir tests and claims the name in one step, so two sessions starting in the same second
    // cannot both get it; EEXIST leads to the next suffix.
    if (::mkdir(path.c_str(), 0750) == 0) return path;
    if (errno != EEXIST) {
      throw std::runtime_error("spool directory " + path.string() + ": " + std::strerror(errno));
    }
  }
  throw std::runtime_error("spool directory " + dir.string() + ": no free name for " + name);
}

void remove_if_unused(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> empty_files;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Links are not followed, so a symbolic link counts as content and keeps the directory, even
    // when its target is empty.
    const std::filesystem::file_status st = it->symlink_status(ec);
    if (ec || st.type() != std::filesystem::file_type::regular || it->file_size(ec) != 0 || ec)
      return;
    empty_files.push_back(it->path());
  }
  if (ec) return;
  for (const std::filesystem::path& f : empty_files) {
    if (!std::filesystem::remove(f, ec) || ec) return;
  }
  // Removes only an empty directory, so a file created since the scan keeps it in place.
  std::filesystem::remove(dir, ec);
}

SpoolSession::SpoolSession(const std::string& spool, int node, const std::string& caller)
    : dir_(std::filesystem::absolute(
          make_spool_dir(spool, spool_name(std::time(nullptr), node, caller)))) {
  std::filesystem::current_path(dir_);
}

}  // namespace board
