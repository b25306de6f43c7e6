#include "hosts/run_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/options.h"
#include "board/run_board.h"
#include "board/spool.h"
#include "hosts/command_line.h"
#include "posix/session.h"
#include "terminal/terminal.h"

namespace hosts {
namespace {

// The SSH client's address and port from SSH_CLIENT ("address port local-port"), named as a
// telnet caller's is; "caller" outside an SSH session.
std::string ssh_peer_name() {
  const char* client = std::getenv("SSH_CLIENT");
  if (client == nullptr) return "caller";
  const std::string text(client);
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || space == 0) return "caller";
  const std::size_t port_end = text.find(' ', space + 1);
  std::string name = text.substr(0, space) + "_" + text.substr(space + 1, port_end - space - 1);
  for (char& c : name) {
    if (c == '.' || c == ':') c = '_';
  }
  return name;
}

// Standard input, output and error that whoever started the program left closed are held by
// /dev/null opened read-only, so that no descriptor opened later (the signal pipe, a file)
// takes one of their numbers: a closed input then reads as ended, and a closed output still
// fails every write.
void hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);  // the lowest free number: `fd` itself
    if (held >= 0 && held != fd) ::close(held);
  }
}

}  // namespace

int run_main(int argc, char** argv, console::dos::Entry entry, std::string_view what,
             std::string_view own_statuses) {
  hold_closed_standard_descriptors();
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Parsed parsed = parse_options(args);
  if (!parsed.options) {
    board::say(program, parsed.error + "; " + usage(program));
    return 2;
  }
  if (parsed.request != Request::run) {
    const std::string text = parsed.request == Request::help ? help(program, what, own_statuses)
                                                             : version_line(program) + "\n";
    // A text nobody got (a full disk, a closed pipe) is a failure, not a silent success.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      board::say(program, "cannot write to standard output");
      return 1;
    }
    return 0;
  }
  if (parsed.options->on_board()) {
    return console::posix::finish(board::run_on_board(program, *parsed.options, entry));
  }
  if (!parsed.options->spool)
    return console::posix::finish(console::terminal::run_in_terminal(entry));
  // A caller over SSH (an sshd ForceCommand): the terminal edition in a session directory.
  std::optional<board::SpoolSession> spool;
  try {
    spool.emplace(*parsed.options->spool, 0, ssh_peer_name());
  } catch (const std::exception& error) {
    board::say(program, error.what());
    return 2;
  }
  const console::posix::Ending ending = console::terminal::run_in_terminal(entry);
  spool->end();
  return console::posix::finish(ending);
}

}  // namespace hosts
