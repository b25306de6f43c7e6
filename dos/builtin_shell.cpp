#include "builtin_shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

namespace console::dos {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_blanks(std::string_view s) {
  s = skip_blanks(s);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

// The first blank-delimited word of `s`, and what follows it.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
  s = skip_blanks(s);
  std::size_t end = 0;
  while (end < s.size() && !blank(s[end])) ++end;
  return {s.substr(0, end), s.substr(end)};
}

void say(AnsiDriver& out, std::string_view message) {
  out.write(message);
  out.write("\r\n");
}

// The regular file in the current directory that `name` names as DOS would: the exact name
// when it exists, else the first (in byte order) whose name differs only in case. Names with
// a directory part or a wildcard match nothing, and so does a symbolic link: it could lead
// anywhere, out of the current directory too, which no name TYPE or DEL takes may.
std::optional<std::string> find_file(std::string_view name) {
  if (name.empty() || name.find_first_of("/\\*?") != std::string_view::npos) return {};
  const auto regular = [](const std::string& candidate) {
    struct stat st {};
    return ::lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  std::string exact(name);
  if (regular(exact)) return exact;

  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  if (!dir) return {};
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string candidate = entry->d_name;
    if (same_ignoring_case(candidate, name) && (!found || candidate < *found) &&
        regular(candidate)) {
      found = candidate;
    }
  }
  return found;
}

// TYPE: the file's bytes as they are, up to a 0x1A end-of-file byte. A symbolic link is no
// file for it.
void type_file(std::string_view argument, AnsiDriver& out) {
  const std::string_view name = split_word(argument).first;
  if (name.empty()) return say(out, "Required parameter missing");
  const std::optional<std::string> file = find_file(name);
  if (!file) return say(out, "File not found - " + std::string(name));
  int fd;
  do {
    // Something else may have been put in the file's place since it was found: O_NOFOLLOW
    // refuses a link, O_NONBLOCK keeps a FIFO from blocking the open, and what was opened
    // is judged by its descriptor.
    fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) return say(out, "File not found - " + std::string(name));
  if (fd < 0) return say(out, "Access denied");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return say(out, "File not found - " + std::string(name));
  }

  std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a read error, which ends the listing as DOS's does
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t stop = chunk.find('\x1A');
    out.write(chunk.substr(0, stop));
    if (stop != std::string_view::npos) break;
  }
  ::close(fd);
}

// DEL: the one file named.
void delete_file(std::string_view argument, AnsiDriver& out) {
  const std::string_view name = split_word(argument).first;
  if (name.empty()) return say(out, "Required parameter missing");
  const std::optional<std::string> file = find_file(name);
  if (!file) return say(out, "File not found");
  if (::unlink(file->c_str()) != 0) say(out, "Access denied");
}

// ECHO: its text, or the echo state, which a fresh interpreter has on.
void echo(std::string_view argument, AnsiDriver& out) {
  const std::string_view text = skip_blanks(argument);
  const std::string_view word = trim_blanks(text);
  if (word.empty()) return say(out, "ECHO is on");
  if (same_ignoring_case(word, "ON") || same_ignoring_case(word, "OFF")) return;
  say(out, text);
}

}  // namespace

void run_builtin_command(std::string_view command, AnsiDriver& out) {
  std::string_view line = skip_blanks(command);
  if (!line.empty() && line.front() == '@') line = line.substr(1);
  const auto [word, rest] = split_word(line);
  if (word.empty()) return;
  if (same_ignoring_case(word, "TYPE")) return type_file(rest, out);
  if (same_ignoring_case(word, "DEL")) return delete_file(rest, out);
  if (same_ignoring_case(word, "ECHO")) return echo(rest, out);
  if (same_ignoring_case(word, "CLS")) return out.write("\x1B[2J");  // ESC [ 2 J: clear, home
  say(out, "Bad command or file name");
}

}  // namespace console::dos
