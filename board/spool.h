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
// when none is left).
std::string spool_name(std::time_t when, int node, std::string_view caller);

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
