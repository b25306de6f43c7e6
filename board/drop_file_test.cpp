// Drop files as boards write them, and broken ones: each form by name and by content, and
// one clear line for every fault.
#include "board/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace board {
namespace {

using Form = DropFile::Form;

// Ends every entry with `end`, the last one too, so an empty string becomes an empty line and the
// number of entries is the number of lines the parser counts.
std::string lines(const std::vector<std::string>& ls, const char* end = "\r\n") {
  std::string out;
  for (const std::string& l : ls) out += l + end;
  return out;
}

// DOOR32.SYS as Mystic and Synchronet write it (telnet, socket handle, node 3, 45 minutes).
const std::string kDoor32 = lines({"2", "1234", "38400", "Mystic BBS 1.12 A48", "17", "Jane Roe",
                                   "NightOwl", "20", "45", "1", "3"});

// The 52-line DOOR.SYS (GAP form): node 2, 1800 seconds left.
std::string door_sys(const std::string& com = "COM0:", const std::string& seconds = "1800") {
  std::vector<std::string> ls = {com,
                                 "38400",
                                 "8",
                                 "2",
                                 "38400",
                                 "Y",
                                 "N",
                                 "Y",
                                 "Y",
                                 "John Q Public",
                                 "Springfield, OH",
                                 "555-0100",
                                 "555-0101",
                                 "",
                                 "20",
                                 "12",
                                 "01/31/24",
                                 seconds,
                                 "30",
                                 "GR",
                                 "24",
                                 "N",
                                 "1",
                                 "1",
                                 "12/31/99",
                                 "17",
                                 "Z",
                                 "0",
                                 "0",
                                 "0",
                                 "9999",
                                 "01/01/80"};
  while (ls.size() < 52) ls.push_back("");
  // Set after the padding: the list above has 32 entries, so index 35 exists only once it has
  // grown.
  ls[35] = "JQP";  // line 36, the alias
  return lines(ls);
}

// DORINFO1.DEF as RemoteAccess and many others write it (LF line ends here).
const std::string kDorinfo = lines({"The Owl's Nest", "Sam", "Sysop", "COM0", "38400 BAUD,N,8,1",
                                    " 0", "ANN", "LEE", "Springfield", "1", "20", "25", "-1"},
                                   "\n");

std::string with_line4(std::string text, const std::string& line) {
  return text.replace(text.find("COM0"), 4, line);
}
// Must stay below kDorinfo: these strings are initialised in the order they are written.
const std::string kDorinfoLocal = with_line4(kDorinfo, "0");

TEST(DropFile, RealWorldForms) {
  struct Case {
    const char* name;
    std::string text;
    Form form;
    const char* caller;
    int node;
    // Seconds whatever unit the form uses: DOOR.SYS gives them directly, the other two give
    // minutes, so 45 becomes 2700.
    long seconds;
  };
  const Case cases[] = {
      {"DOOR32.SYS", kDoor32, Form::door32_sys, "Jane Roe", 3, 45 * 60},
      {"/bbs/node3/door32.sys", kDoor32, Form::door32_sys, "Jane Roe", 3, 45 * 60},
      {"DOOR.SYS", door_sys(), Form::door_sys, "John Q Public", 2, 1800},
      {"DOOR.SYS", door_sys("COM1:"), Form::door_sys, "John Q Public", 2, 1800},
      {"DORINFO1.DEF", kDorinfo, Form::dorinfo, "ANN LEE", 1, 25 * 60},
      {"dorinfo7.def", kDorinfo, Form::dorinfo, "ANN LEE", 7, 25 * 60},
      {"DORINFOB.DEF", kDorinfo, Form::dorinfo, "ANN LEE", 11, 25 * 60},
      // Node names past 9 as boards write them: hexadecimal, then on past F.
      {"DORINFOA.DEF", kDorinfo, Form::dorinfo, "ANN LEE", 10, 25 * 60},
      {"DORINFOF.DEF", kDorinfo, Form::dorinfo, "ANN LEE", 15, 25 * 60},
      {"DORINFO10.DEF", kDorinfo, Form::dorinfo, "ANN LEE", 16, 25 * 60},
      {"dorinfo1f.def", kDorinfo, Form::dorinfo, "ANN LEE", 31, 25 * 60},
      {"DORINFO0.DEF", kDorinfo, Form::dorinfo, "ANN LEE", 10, 25 * 60},
      // Line 4 as a number alone: "0" for a local login, by name and by content.
      {"DORINFO3.DEF", kDorinfoLocal, Form::dorinfo, "ANN LEE", 3, 25 * 60},
      {"caller.def", kDorinfoLocal, Form::dorinfo, "ANN LEE", 1, 25 * 60},
      // Renamed by the sysop: told by content.
      {"node3.drop", kDoor32, Form::door32_sys, "Jane Roe", 3, 45 * 60},
      {"caller.txt", door_sys(), Form::door_sys, "John Q Public", 2, 1800},
      {"info.def", kDorinfo, Form::dorinfo, "ANN LEE", 1, 25 * 60},
      // No final line end, trailing blanks.
      {"DOOR32.SYS", kDoor32.substr(0, kDoor32.size() - 2) + "  ", Form::door32_sys, "Jane Roe", 3,
       45 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DropFile d = parse_drop_file(c.name, c.text);
    EXPECT_EQ(d.form, c.form);
    EXPECT_EQ(d.caller, c.caller);
    EXPECT_EQ(d.node, c.node);
    EXPECT_EQ(d.time_left.count(), c.seconds);
  }
}

TEST(DropFile, BrokenOnesAreOneClearLine) {
  std::string door32_bad_time = kDoor32;
  // The search includes the line ends around 45, so only a whole line can match; 6 is CR LF, two
  // digits and CR LF.
  door32_bad_time.replace(door32_bad_time.find("\r\n45\r\n"), 6, "\r\nabc\r\n");
  struct Case {
    const char* name;
    std::string text;
    const char* says;  // a part of the message
  };
  const Case cases[] = {
      {"DOOR32.SYS", "", "too short"},
      {"DOOR32.SYS", lines({"2", "1234", "38400"}), "too short for a DOOR32.SYS (3 lines, 11"},
      {"DOOR32.SYS", door32_bad_time, "line 9 (minutes left) is not a number"},
      {"DOOR.SYS", kDoor32, "too short for a DOOR.SYS"},
      {"DOOR.SYS", door_sys("modem"), "line 1 is not a COM port"},
      {"DOOR.SYS", door_sys("COM1:", "-5"), "line 18 (seconds left)"},
      {"DORINFO1.DEF", lines({"Board", "Sam", "Sysop", "COM0"}), "too short for a DORINFOx.DEF"},
      {"DORINFO1.DEF", door_sys(), "line 12 (minutes left) is not a number"},
      {"DORINFO1.DEF", with_line4(kDorinfo, "modem"), "line 4 is not a COM port"},
      {"DORINFO1.DEF", with_line4(kDorinfo, "-1"), "line 4 is not a COM port"},
      {"DOOR32.SYS", lines({"2", "1", "1", "B", "1", "", "h", "1", "5", "1", "1"}),
       "line 6 (the caller's name) is empty"},
      {"mystery.dat", "hello\nworld\n", "none of DOOR32.SYS, DOOR.SYS or DORINFOx.DEF"},
      {"DOOR32.SYS", std::string("2\r\n\0\0\0", 6), "not text"},
      {"DOOR32.SYS", std::string(kMaxDropFileBytes + 1, '1'), "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      parse_drop_file(c.name, c.text);
      // Reached only when nothing was thrown; it records the failure without stopping, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const DropFileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      // rfind from position 0 can match only at the very start, so the message has to begin with
      // the name as it was passed in.
      EXPECT_EQ(what.rfind(std::string("drop file ") + c.name, 0), 0u) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(DropFile, ReadFromDisk) {
  vrx_testing::ScratchDir dir("drop_file");
  dir.write("DORINFO2.DEF", kDorinfo);
  // The text of this form holds no node, so the 2 can only come from the path, once its
  // directories are stripped.
  EXPECT_EQ(read_drop_file((dir / "DORINFO2.DEF").string()).node, 2);
  EXPECT_THROW(read_drop_file((dir / "DOOR.SYS").string()), DropFileError);  // missing
  // No regular file: refused at once, never waited on.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here: without
  // O_NONBLOCK in read_drop_file this test would hang. "." opens as a directory and fails the same
  // S_ISREG check.
  for (const char* name : {"fifo", "."}) {
    try {
      read_drop_file((dir / name).string());
      ADD_FAILURE() << name << " accepted";
    } catch (const DropFileError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
  }
  // A file far over the limit is reported with its own size, not with what was read of it.
  dir.write("DOOR32.SYS", std::string(1000000, '2'));
  // The exact count shows that the fstat check refused the file; the read loop's own message would
  // say "more than 65536 bytes".
  try {
    read_drop_file((dir / "DOOR32.SYS").string());
    ADD_FAILURE() << "accepted";
  } catch (const DropFileError& e) {
    EXPECT_NE(std::string(e.what()).find("is too large for a drop file (1000000 bytes)"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace board
