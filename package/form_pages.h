// The pages that take typed answers: personal data, location, the applicant's board and
// the references. Each opens its boxes over the background, writes every answer to the
// file as soon as it is given, and closes its boxes again.
#pragma once

#include "package/state.h"

namespace package {

void personal_info(State& s);
void location(State& s);
void bbs_info(State& s);
void references(State& s);

}  // namespace package
