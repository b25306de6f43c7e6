#include "board/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace board {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A whole decimal number (an optional minus sign), within +-10^9.
std::optional<long> number(std::string_view s) {
  s = trim(s);
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 9) return std::nullopt;
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

const char* form_name(DropFile::Form form) {
  switch (form) {
    case DropFile::Form::door32_sys:
      return "DOOR32.SYS";
    case DropFile::Form::door_sys:
      return "DOOR.SYS";
    case DropFile::Form::dorinfo:
      return "DORINFOx.DEF";
  }
  return "";
}

// "COM1:" and the like (DOOR.SYS line 1), "COM0" for a local caller.
bool com_port(std::string_view line) {
  const std::string s = upper(trim(line));
  if (s.size() < 4 || s.compare(0, 3, "COM") != 0) return false;
  std::size_t i = 3;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i > 3 && (i == s.size() || (s[i] == ':' && i + 1 == s.size()));
}

// DORINFOx.DEF line 4: "COM1" and the like, or the port's number alone, "0" for a local
// login (as the format's own description has it, and as boards write it).
bool dorinfo_port(std::string_view line) {
  if (com_port(line)) return true;
  const std::string_view s = trim(line);
  return !s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

class Parser {
 public:
  Parser(std::string_view name, DropFile::Form form, std::vector<std::string_view> lines)
      : name_(name), form_(form), lines_(std::move(lines)) {}

  void need_lines(std::size_t n) const {
    if (lines_.size() < n) {
      fail("is too short for a " + std::string(form_name(form_)) + " (" +
           std::to_string(lines_.size()) + " lines, " + std::to_string(n) + " needed)");
    }
  }
  std::string_view line(std::size_t n) const { return trim(lines_[n - 1]); }
  long number_at(std::size_t n, const char* what, long least, long most) const {
    const std::optional<long> v = number(line(n));
    if (!v || *v < least || *v > most) {
      fail("line " + std::to_string(n) + " (" + what + ") is not a number from " +
           std::to_string(least) + " to " + std::to_string(most) + ": \"" + printable(line(n)) +
           "\"");
    }
    return *v;
  }
  std::string name_at(std::size_t n) const {
    const std::string_view s = line(n);
    if (s.empty()) fail("line " + std::to_string(n) + " (the caller's name) is empty");
    return std::string(s);
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw DropFileError("drop file " + std::string(name_) + " " + why);
  }

 private:
  static std::string printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 40)) {
      out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return out;
  }

  std::string_view name_;
  DropFile::Form form_;
  std::vector<std::string_view> lines_;
};

constexpr long kMostMinutes = 1'000'000, kMostNode = 65535;

// The node of a DORINFOx.DEF name, as boards write it: x is the node in hexadecimal (1-9,
// A-F for 10-15, then 10 for 16 and so on, as Synchronet writes it), and G-Z go on the
// letters for 16-35 (as door kits read them); a lone 0 is node 10 (the RBBS-PC
// convention, 1-9 then 0). DORINFO.DEF is node 1.
std::optional<int> dorinfo_node(std::string_view upper_name) {
  if (upper_name == "DORINFO.DEF") return 1;
  if (upper_name.size() < 12 || upper_name.size() > 13 || upper_name.substr(0, 7) != "DORINFO" ||
      upper_name.substr(upper_name.size() - 4) != ".DEF") {
    return std::nullopt;
  }
  const std::string_view x = upper_name.substr(7, upper_name.size() - 11);
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return 10 + (c - 'A');
    return -1;
  };
  if (x.size() == 1) {
    if (x[0] == '0') return 10;
    if (x[0] >= '1' && x[0] <= '9') return x[0] - '0';
    if (x[0] >= 'A' && x[0] <= 'Z') return 10 + (x[0] - 'A');
    return std::nullopt;
  }
  const int high = hex(x[0]), low = hex(x[1]);
  if (high <= 0 || low < 0) return std::nullopt;  // no leading zero: 16 (10) and up
  return high * 16 + low;
}

std::optional<DropFile::Form> form_by_content(const std::vector<std::string_view>& lines) {
  if (!lines.empty() && com_port(lines[0])) return DropFile::Form::door_sys;
  if (lines.size() >= 4 && (com_port(lines[3]) || (dorinfo_port(lines[3]) && !number(lines[0])))) {
    return DropFile::Form::dorinfo;
  }
  if (!lines.empty() && number(lines[0]) && lines.size() <= 20) return DropFile::Form::door32_sys;
  return std::nullopt;
}

}  // namespace

DropFile parse_drop_file(std::string_view file_name, std::string_view text) {
  const std::string base = upper(file_name.substr(file_name.rfind('/') + 1));
  const std::string shown(file_name);
  if (text.size() > kMaxDropFileBytes) {
    throw DropFileError("drop file " + shown + " is too large for a drop file (" +
                        std::to_string(text.size()) + " bytes)");
  }
  if (text.find('\0') != std::string_view::npos) {
    throw DropFileError("drop file " + shown + " is not text (it holds NUL bytes)");
  }
  std::vector<std::string_view> lines = split_lines(text);
  std::optional<DropFile::Form> form;
  std::optional<int> node_by_name = dorinfo_node(base);
  if (base == "DOOR32.SYS") {
    form = DropFile::Form::door32_sys;
  } else if (base == "DOOR.SYS") {
    form = DropFile::Form::door_sys;
  } else if (node_by_name) {
    form = DropFile::Form::dorinfo;
  } else {
    form = form_by_content(lines);
    if (!form) {
      throw DropFileError("drop file " + shown +
                          " is none of DOOR32.SYS, DOOR.SYS or DORINFOx.DEF");
    }
  }
  const Parser p(shown, *form, lines);
  DropFile d;
  d.form = *form;
  switch (*form) {
    case DropFile::Form::door32_sys:
      // 1 comm type (0 local, 1 serial, 2 telnet), 2 handle, 3 baud, 4 board software,
      // 5 user record, 6 real name, 7 handle, 8 security level, 9 minutes left,
      // 10 emulation, 11 node.
      p.need_lines(11);
      p.number_at(1, "comm type", 0, 9);
      d.caller = p.name_at(6);
      d.time_left = std::chrono::minutes(p.number_at(9, "minutes left", 0, kMostMinutes));
      d.node = static_cast<int>(p.number_at(11, "node", 0, kMostNode));
      break;
    case DropFile::Form::door_sys:
      // 1 COM port, 4 node, 10 the caller's name, 18 seconds left, 19 minutes left; 52 lines
      // in the full form.
      p.need_lines(52);
      if (!com_port(p.line(1))) p.fail("line 1 is not a COM port (\"COM1:\", \"COM0:\")");
      d.node = static_cast<int>(p.number_at(4, "node", 0, kMostNode));
      d.caller = p.name_at(10);
      d.time_left = std::chrono::seconds(p.number_at(18, "seconds left", 0, kMostMinutes * 60));
      p.number_at(19, "minutes left", 0, kMostMinutes);
      break;
    case DropFile::Form::dorinfo: {
      // 1 board, 2-3 sysop, 4 COM port, 5 baud, 6 networked, 7-8 the caller's first and last
      // name, 9 location, 10 emulation, 11 security level, 12 minutes left (13 fossil,
      // optional).
      p.need_lines(12);
      if (!dorinfo_port(p.line(4))) {
        p.fail("line 4 is not a COM port (\"COM1\", \"COM0\", \"0\")");
      }
      const std::string first = p.name_at(7);
      const std::string last(p.line(8));
      d.caller = last.empty() ? first : first + " " + last;
      d.time_left = std::chrono::minutes(p.number_at(12, "minutes left", 0, kMostMinutes));
      d.node = node_by_name.value_or(1);
      break;
    }
  }
  return d;
}

DropFile read_drop_file(const std::string& path) {
  // Opened without blocking and without taking a controlling terminal, so that a FIFO or a
  // device named by mistake is refused instead of waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    throw DropFileError("drop file " + path + " cannot be read: " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    throw DropFileError("drop file " + path + " cannot be read: " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    throw DropFileError("drop file " + path + " is not a regular file");
  }
  // Too large by its size: reported with that size, without reading it.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxDropFileBytes) {
    throw DropFileError("drop file " + path + " is too large for a drop file (" +
                        std::to_string(st.st_size) + " bytes)");
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw DropFileError("drop file " + path + " cannot be read: " + std::strerror(errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxDropFileBytes) {  // it grew while being read
      throw DropFileError("drop file " + path + " is too large for a drop file (more than " +
                          std::to_string(kMaxDropFileBytes) + " bytes)");
    }
  }
  return parse_drop_file(path, text);
}

}  // namespace board
