// The four interests an applicant can choose at the menu, and what each brings with it.
#pragma once

#include <array>
#include <string_view>

namespace generator {

enum class Interest { ansi_artist, programmer, courier, distribution };

// The texts one interest has of its own.
struct InterestTexts {
  Interest interest;
  std::string_view file_name;  // the application record's file
  // The interest page's seven questions, 33 characters each, so that each field starts right
  // after its colon (column 34).
  std::array<std::string_view, 7> questions;
  // The record's second box: the seven names, 21 characters each, the answers from column 25.
  std::array<std::string_view, 7> record_names;
};

const InterestTexts& interest_texts(Interest interest);

}  // namespace generator
