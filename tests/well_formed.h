// Whether a file the programs wrote has its laid-down form, whatever answers it holds: the
// vrxapp application record (20 lines, its frames and labels, answers of printable bytes
// within their fields) and brivolox's BRIVOLOX.TXT (its six blocks in order, or a prefix
// of them when the run ended early). Used on files written from random keys.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace well_formed {

namespace detail {

inline std::string frame(char corner, int left, char joint) {
  std::string line(1, corner);
  line.append(static_cast<std::size_t>(left), '\xC4');
  line.push_back(joint);
  line.append(static_cast<std::size_t>(79 - 2 - left), '\xC4');
  return line;
}

inline bool numeric(std::string_view answer) {
  for (const char c : answer) {
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.')) return false;
  }
  return true;
}

// One page of answers: printable bytes, at most `width` of them, and either all exactly
// `width` long (the page was left with Esc) or none with a trailing space (finished).
inline testing::AssertionResult page_ok(const std::vector<std::string>& answers, std::size_t width,
                                        std::size_t numeric_from, std::size_t numeric_to) {
  bool all_padded = true, none_trailing = true;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string& a = answers[i];
    if (a.size() > width) {
      return testing::AssertionFailure() << "answer " << i + 1 << " is " << a.size() << " bytes";
    }
    for (const char c : a) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || b == 255) {
        return testing::AssertionFailure() << "answer " << i + 1 << " holds byte " << int(b);
      }
    }
    if (i + 1 >= numeric_from && i + 1 <= numeric_to && !numeric(a)) {
      return testing::AssertionFailure() << "numeric answer " << i + 1 << " is \"" << a << "\"";
    }
    all_padded = all_padded && a.size() == width;
    none_trailing = none_trailing && (a.empty() || a.back() != ' ');
  }
  if (!all_padded && !none_trailing) {
    return testing::AssertionFailure() << "a page neither padded (Esc) nor trimmed (finished)";
  }
  return testing::AssertionSuccess();
}

}  // namespace detail

// `name` is the record's file name, which decides the second box's labels.
inline testing::AssertionResult application_record(std::string_view name, std::string_view file) {
  using Names = std::array<std::string_view, 7>;
  static constexpr std::array<std::string_view, 9> kGeneral = {
      "Alias          ", "Name           ", "Age            ", "Voice Phone    ", "Data Phone     ",
      "Computer Type  ", "Modem          ", "Hard           ", "Groups         "};
  static constexpr Names kArtist = {"# of ansi's per week ", "Years Drawing Ansi   ",
                                    "References          1", "                    2",
                                    "Best Boards Called  1", "                    2",
                                    "What they draw       "};
  static constexpr Names kProgrammer = {"Languages Used       ", "Years Coding         ",
                                        "References          1", "                    2",
                                        "Best Boards Called  1", "                    2",
                                        "What they can do     "};
  static constexpr Names kCourier = {"Able to call LD      ", "Phone Bill MAX.      ",
                                     "References          1", "                    2",
                                     "Boards They Call    1", "                    2",
                                     "                    3"};
  static constexpr Names kDistribution = {"BBS Name             ", "BBS Phone Number     ",
                                          "BBS NUP              ", "Megz                 ",
                                          "Speed                ", "Specialties          ",
                                          "Current Groups       "};
  const Names* interest = name == "vrxansi.app"   ? &kArtist
                          : name == "vrxprog.app" ? &kProgrammer
                          : name == "vrxcour.app" ? &kCourier
                          : name == "vrxdist.app" ? &kDistribution
                                                  : nullptr;
  if (interest == nullptr) return testing::AssertionFailure() << "no record is named " << name;

  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    if (end == std::string_view::npos) {
      return testing::AssertionFailure() << "bytes after the last line end";
    }
    lines.emplace_back(file.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != 20) return testing::AssertionFailure() << lines.size() << " lines, not 20";
  const struct {
    std::size_t line;
    std::string text;
  } frames[] = {{1, detail::frame('\xDA', 15, '\xC2')},
                {11, detail::frame('\xC0', 15, '\xC1')},
                {12, detail::frame('\xDA', 21, '\xC2')},
                {20, detail::frame('\xC0', 21, '\xC1')}};
  for (const auto& f : frames) {
    if (lines[f.line - 1] != f.text) return testing::AssertionFailure() << "frame line " << f.line;
  }
  // Answer of line `line` after its label, or a failure naming the line.
  const auto answers = [&](std::size_t first, auto names, std::vector<std::string>& out) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string label = "\xB3" + std::string(names[i]) + "\xB3 ";
      const std::string& l = lines[first - 1 + i];
      if (l.rfind(label, 0) != 0) return first + i;
      out.push_back(l.substr(label.size()));
    }
    return std::size_t{0};
  };
  std::vector<std::string> general, own;
  if (const std::size_t bad = answers(2, kGeneral, general)) {
    return testing::AssertionFailure() << "line " << bad << " lacks its label";
  }
  if (const std::size_t bad = answers(13, *interest, own)) {
    return testing::AssertionFailure() << "line " << bad << " lacks its label";
  }
  // The birthdate and the phones; the interest page's second question.
  if (auto r = detail::page_ok(general, 45, 3, 5); !r) return r << " (general page)";
  if (auto r = detail::page_ok(own, 47, 2, 2); !r) return r << " (interest page)";
  return testing::AssertionSuccess();
}

// BRIVOLOX.TXT: the whole file when `complete`, else any prefix of such a file (a run
// that ended early, or a write that failed part-way).
class BrivoloxText {
 public:
  static testing::AssertionResult check(std::string_view file, bool complete) {
    BrivoloxText t(file, complete);
    if (t.match(0, 0)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << (complete ? "not a whole" : "not a prefix of a")
           << " BRIVOLOX.TXT; it matches up to byte " << t.furthest_ << " of " << file.size();
  }

 private:
  enum class Kind { literal, answer, collect, mailer, flags };
  struct Piece {
    Kind kind;
    std::string_view text{};  // literal
    std::size_t most = 0;     // answer: characters
  };

  BrivoloxText(std::string_view file, bool complete) : file_(file), complete_(complete) {
    const auto lit = [&](std::string_view t) { pieces_.push_back({Kind::literal, t}); };
    const auto line = [&](std::string_view label, std::size_t most) {
      lit(label);
      pieces_.push_back({Kind::answer, {}, most});
      lit("\r\n");
    };
    lit("Personal/General Info\r\n---------------------\r\n");
    line("Handle: ", 15);
    line("Real Name: ", 15);
    line("Phone: ", 12);
    line("Time to Call: ", 15);
    lit("Collect: ");
    pieces_.push_back({Kind::collect});
    lit("\r\n");
    lit("\r\nLocation Info\r\n-------------\r\n");
    line("City: ", 15);
    line("State: ", 2);
    line("Zip: ", 10);
    lit("\r\nBBS Info\r\n--------\r\n");
    line("Name: ", 20);
    line("Phone: ", 12);
    line("Software: ", 15);
    lit("\r\n");
    lit("Mailer/Nodelist Info\r\n--------------------\r\n");
    lit("Mailer: ");
    pieces_.push_back({Kind::mailer});
    lit("\r\n");
    lit("Nodelist Flags: ");
    pieces_.push_back({Kind::flags});
    lit("\r\n");
    lit("\r\nUser References\r\n---------------\r\n");
    line("1st: ", 20);
    line("2nd: ", 20);
    line("3rd: ", 20);
    lit("\r\nBBS References\r\n--------------\r\n");
    line("1st: ", 20);
    line("2nd: ", 20);
    line("3rd: ", 20);
  }

  // The file from `at` matches the pieces from `piece` on. The file ending early is a
  // match for a prefix; a whole file must use every piece and end with them.
  bool match(std::size_t at, std::size_t piece) {
    furthest_ = std::max(furthest_, at);
    if (piece == pieces_.size()) return at == file_.size();
    if (at == file_.size()) return !complete_;
    const Piece& p = pieces_[piece];
    switch (p.kind) {
      case Kind::literal:
        return literal(at, p.text, piece);
      case Kind::answer:
        return answer(at, p.most, piece);
      case Kind::collect: {
        // Any key, upper-cased when a letter: one byte, or CR LF for a typed line feed.
        const auto b = static_cast<unsigned char>(file_[at]);
        if (file_.substr(at, 2) == "\r\n" && match(at + 2, piece + 1)) return true;
        return b != '\n' && !(b >= 'a' && b <= 'z') && match(at + 1, piece + 1);
      }
      case Kind::mailer:
        for (std::string_view flag : {"XA, ", "XB, ", "XC, ", "XP, ", "XR, ", "XW, ", "XX, "}) {
          for (std::string_view tail : {"CM", ""}) {
            if (literal_then(at, std::string(flag) + std::string(tail), piece + 1)) return true;
          }
        }
        return false;
      case Kind::flags: {
        if (match(at, piece + 1)) return true;
        for (std::string_view flag : {"V32 ", "V32b ", "V42 ", "V42b ", "HST ", "H14 ", "H16 ",
                                      "MAX ", "PEP ", "CSP ", "ZYX "}) {
          if (literal_then(at, flag, piece)) return true;  // one more flag, or the line end
        }
        return false;
      }
    }
    return false;
  }

  bool literal(std::size_t at, std::string_view text, std::size_t piece) {
    return literal_then(at, text, piece + 1);
  }
  // `text` at `at`, then the pieces from `next`; the file may end inside `text`.
  bool literal_then(std::size_t at, std::string_view text, std::size_t next) {
    const std::string_view rest = file_.substr(at);
    if (rest.size() < text.size()) {
      furthest_ = std::max(furthest_, at);
      return !complete_ && text.substr(0, rest.size()) == rest;
    }
    return rest.substr(0, text.size()) == text && match(at + text.size(), next);
  }

  // Up to `most` characters as a bounded line stores them: any byte but Enter (which ends
  // it), Backspace and the 0 of an extended key (which it never stores); a typed line feed
  // reaches the disk as CR LF.
  bool answer(std::size_t at, std::size_t most, std::size_t piece) {
    for (std::size_t typed = 0;; ++typed) {
      if (match(at, piece + 1)) return true;
      if (typed == most) return false;
      if (at == file_.size()) return !complete_;
      if (file_.substr(at, 2) == "\r\n") {
        at += 2;
        continue;
      }
      const char c = file_[at];
      if (c == '\r' || c == '\n' || c == '\b' || c == '\0') return false;
      ++at;
    }
  }

  std::string_view file_;
  bool complete_;
  std::vector<Piece> pieces_;
  std::size_t furthest_ = 0;
};

inline testing::AssertionResult brivolox_text(std::string_view file, bool complete) {
  return BrivoloxText::check(file, complete);
}

}  // namespace well_formed
