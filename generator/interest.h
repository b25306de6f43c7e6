// The four interests an applicant can choose at the menu.
#pragma once

namespace generator {

enum class Interest { ansi_artist, programmer, courier, distribution };

}  // namespace generator
