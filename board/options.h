// What a board session is asked for (door mode, telnet, what a session may last), and the
// one-line reports on a sysop's terminal. The command line that fills it is hosts/'.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vt/key_decoder.h"

namespace board {

struct Options {
  std::optional<std::string> drop_file;  // --door DROPFILE
  bool telnet = false;                   // --telnet
  std::chrono::seconds idle{300};        // --idle SECONDS
  std::optional<std::string> spool;      // --spool DIR (also on the terminal: a caller over SSH)
  // --esc-timeout MS: a lone Esc is told from a key sequence split by the network. Taken in
  // every mode; on the terminal it replaces the timeout the environment gives.
  std::chrono::milliseconds esc_timeout = console::vt::KeyDecoder::kRemoteTimeout;
  bool esc_timeout_given = false;

  bool on_board() const { return drop_file.has_value() || telnet; }
};

// `text` fit for one line on a sysop's terminal: control characters, DEL and bytes that are
// not UTF-8 (or encode a C1 control) as \xNN, a backslash as \\; the rest as it is.
std::string escaped(std::string_view text);

// One line on standard error: "PROGRAM: TEXT", both escaped.
void say(const std::string& program, const std::string& text);

// Whether this build speaks telnet (it was built with libtelnet).
bool has_telnet();

}  // namespace board
