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
  // An sshd ForceCommand account asked for something else (a command, sftp, scp): nothing of
  // it reaches the program, nothing is made for it.
  if (const char* command = std::getenv("SSH_ORIGINAL_COMMAND"); command != nullptr) {
    board::say(program, "this account runs only " + program + "; \"" + command +
                            "\" was not run (no commands, no file transfers)");
    return 2;
  }
  const std::optional<std::chrono::milliseconds> esc_timeout =
      parsed.options->esc_timeout_given ? std::optional(parsed.options->esc_timeout) : std::nullopt;
  if (!parsed.options->spool)
    return console::posix::finish(console::terminal::run_in_terminal(entry, esc_timeout));
  // A caller over SSH (an sshd ForceCommand): the terminal edition in a session directory.
  std::optional<board::SpoolSession> spool;
  try {
    spool.emplace(*parsed.options->spool, 0, board::ssh_peer_name(std::getenv("SSH_CLIENT")));
  } catch (const std::exception& error) {
    board::say(program, error.what());
    return 2;
  }
  const console::posix::Ending ending = console::terminal::run_in_terminal(entry, esc_timeout);
  spool->end();
  return console::posix::finish(ending);
}

}  // namespace hosts
