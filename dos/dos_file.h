// DOS text files for writing. Every failure throws DosError with the DOS message mapped
// from errno and the operation and file name as its place. Writes go straight to the file
// (no user-space buffer), so a killed run loses nothing that was written.
#pragma once

#include <string>
#include <string_view>

namespace console::dos {

class DosFile {
 public:
  // Opening never waits: a FIFO with no reader (ENXIO) fails at once, as
  // "Path/File access error".
  // Creates `name` for writing, emptying an existing file: a file the program makes itself,
  // so a symbolic link there is never followed ("Path/File access error").
  static DosFile create(const std::string& name);
  // Opens `name` for writing, creating it when missing but keeping what it holds; `empty()`
  // truncates it later. Writes go to the end. A symbolic link the user made is followed.
  static DosFile open_for_writing(const std::string& name);
  // Writes `bytes` as the whole of the file `name`, replacing an earlier regular file only
  // once the new one is complete and closed: a failure leaves the earlier file whole, with
  // its permissions, and nothing new in its directory. A name the user may not write, a
  // symbolic link (never followed), or a name that cannot be opened at once (a FIFO with no
  // reader) fails as `create` would; a FIFO with a reader takes the bytes. Failures name
  // `name`, never the temporary. A hard link at `name` keeps the other name's file as it was.
  // `Durability::synced`: the new file reaches the disk before the rename, and the rename
  // after it (the directory synced), so a power cut leaves the earlier file or the new one,
  // never an empty one; `scratch`: a file the program deletes again, left to the page cache.
  enum class Durability { synced, scratch };
  static void write_whole_file(const std::string& name, std::string_view bytes,
                               Durability durability);

  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();  // closes silently if still open

  void write(std::string_view bytes);      // exactly these bytes
  void write_text(std::string_view text);  // text stream: each "\n" becomes CR LF
  void empty();                            // length 0 (a regular file; others as they are)
  // What was written reaches the disk (fdatasync) before this returns; a FIFO or a device,
  // which holds nothing to sync, passes.
  void sync_data();
  void close();  // reports a failing close
  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

 private:
  DosFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_ = -1;
  std::string name_;
};

}  // namespace console::dos
