// A spool directory per session: each caller's files land in a directory of their own,
// named from the date, time, node and caller, never shared with another session.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace board {

// "20240131-142501-n3-Jane_Roe": local date and time, node, the caller's name with spaces
// as '_' and only ASCII letters, digits, '-' and '_' kept (at most 40 of them; "caller"
// when none is left). The name is read as UTF-8 when it is valid UTF-8, else as code page
// 437; a Latin letter with marks keeps its base letter ("Jos\x82" and "José" give "Jose",
// "ß" gives "ss", "Æ" "AE"), as transliteration to ASCII does.
std::string spool_name(std::time_t when, int node, std::string_view caller);

// The SSH client's address and port from SSH_CLIENT ("address port local-port"), named as a
// telnet caller's is ("192_0_2_7_50412"); "caller" when it is unset or not of that form.
std::string ssh_peer_name(const char* ssh_client);

// Creates `dir` when missing, then a new directory `name` in it, exclusively; on a clash
// `name`-2, `name`-3 and so on. Returns its path; throws std::runtime_error (one line).
std::filesystem::path make_spool_dir(const std::filesystem::path& dir, const std::string& name);

// At a session's end: removes `dir` when it holds nothing but empty files (a caller who hung
// up before answering anything, a port scan), so that such sessions leave nothing. A
// directory with anything else in it is left as it is.
void remove_if_unused(const std::filesystem::path& dir);

// A session's own directory under a spool directory, made and entered; at the session's end
// it is removed when nothing but empty files is in it (remove_if_unused). Throws
// std::runtime_error (one line).
class SpoolSession {
 public:
  SpoolSession(const std::string& spool, int node, const std::string& caller);
  void end() const { remove_if_unused(dir_); }

 private:
  std::filesystem::path dir_;  // absolute: the working directory may change meanwhile
};

}  // namespace board
