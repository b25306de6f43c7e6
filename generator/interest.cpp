/*
 * Keeps the wording of the four interests in one compile-time table and finds a row by using the
 * enum value as its index. The questionnaire page prints a row's questions from screen row 16
 * down, and the record later pairs the same row's names with the typed answers purely by position.
 * Entry n of the questions and entry n of the record names must therefore concern the same answer.
 */
#include "generator/interest.h"

#include <cstddef>

namespace generator {
namespace {

// In the enum's order.
constexpr std::array<InterestTexts, 4> kInterests{{
    {.interest = Interest::ansi_artist,
     .file_name = "vrxansi.app",
     .questions = {" \xF0 # Of Ansis You Do Per Week   :", " \xF0 Years Drawing Ansi           :",
                   " \xF0 References                  1:", " \xF0                             2:",
                   " \xF0 Best Boards You Are On      1:", " \xF0                             2:",
                   " \xF0 What You Like to draw        :"},
     .record_names = {"# of ansi's per week ", "Years Drawing Ansi   ", "References          1",
                      "                    2", "Best Boards Called  1", "                    2",
                      "What they draw       "}},
    {.interest = Interest::programmer,
     .file_name = "vrxprog.app",
     .questions = {" \xF0 What Languages Do You Use?   :", " \xF0 How Long You Have Been Coding:",
                   " \xF0 References                  1:", " \xF0                             2:",
                   " \xF0 Best Boards You Are On      1:", " \xF0                             2:",
                   " \xF0 What you can do for VRX      :"},
     .record_names = {"Languages Used       ", "Years Coding         ", "References          1",
                      "                    2", "Best Boards Called  1", "                    2",
                      "What they can do     "}},
    {.interest = Interest::courier,
     .file_name = "vrxcour.app",
     .questions = {" \xF0 Are You Able to call LD?     :", " \xF0 Allowed Monthly Phone Bill   :",
                   " \xF0 References                  1:", " \xF0                             2:",
                   " \xF0 Boards You Call (3 Lines)   1:", " \xF0                             2:",
                   " \xF0                             3:"},
     .record_names = {"Able to call LD      ", "Phone Bill MAX.      ", "References          1",
                      "                    2", "Boards They Call    1", "                    2",
                      "                    3"}},
    {.interest = Interest::distribution,
     .file_name = "vrxdist.app",
     .questions = {" \xF0 BBS Name                     :", " \xF0 BBS Phone Number             :",
                   " \xF0 BBS NUP                      :", " \xF0 BBS Megs On-Line             :",
                   " \xF0 BBS Modem Speed              :", " \xF0 BBS Specialties              :",
                   " \xF0 BBS Current Group Affils.    :"},
     .record_names = {"BBS Name             ", "BBS Phone Number     ", "BBS NUP              ",
                      "Megz                 ", "Speed                ", "Specialties          ",
                      "Current Groups       "}},
}};

// Compares each row's own tag with its index. With the programmer and courier rows swapped, index
// 1 would hold courier, whose value is 2, and the result would be false.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kInterests.size(); ++i) {
    if (kInterests[i].interest != static_cast<Interest>(i)) return false;
  }
  return true;
}
// Stops the build on a misplaced row, which would otherwise ask one interest's questions and write
// another's file.
static_assert(in_enum_order());

}  // namespace

// The reference points into static storage, so callers may hold it for the whole run. The index is
// not range-checked: the argument must be one of the four enumerators. Courier, value 2, gives the
// third row and vrxcour.app.
const InterestTexts& interest_texts(Interest interest) {
  return kInterests[static_cast<std::size_t>(interest)];
}

}  // namespace generator
