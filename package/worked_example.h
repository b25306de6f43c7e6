// The worked example: every answer of one applicant as DOS keys, and the file it gives.
// Shared by the package's tests and the board tests, which type it over telnet.
#pragma once

#include <string>

#include "core/keyboard.h"
#include "package/test_support.h"

namespace package::testing {

inline const std::string kWorkedKeys = cat({
    "y",
    "Night Owl\r",
    "Jane Roe\r",
    "555-0123\r",
    "Evenings\r",
    "n",  // personal
    "Springfield\r",
    "OH\r",
    "12345\r",  // location
    "The Owl's Nest\r",
    "555-0199\r",
    "OwlBoard 2.1\r",  // board
    "\r",
    "y",  // first mailer, 24 h
    console::keys::down,
    "\r",
    console::keys::down,
    console::keys::down,
    "\r",
    "q",  // V32b, V42b
    "Red Fox\r",
    "Blue Jay\r",
    "\r",
    "The Den\r",
    "Fox Hole\r",
    "Jay's Perch\r",
    " ",  // the ending screen's key
});
inline const std::string kWorkedFile =
    "Personal/General Info\r\n---------------------\r\nHandle: Night Owl\r\n"
    "Real Name: Jane Roe\r\nPhone: 555-0123\r\nTime to Call: Evenings\r\nCollect: N\r\n"
    "\r\nLocation Info\r\n-------------\r\nCity: Springfield\r\nState: OH\r\nZip: 12345\r\n"
    "\r\nBBS Info\r\n--------\r\nName: The Owl's Nest\r\nPhone: 555-0199\r\n"
    "Software: OwlBoard 2.1\r\n"
    "\r\nMailer/Nodelist Info\r\n--------------------\r\nMailer: XA, CM\r\n"
    "Nodelist Flags: V32b V42b \r\n"
    "\r\nUser References\r\n---------------\r\n1st: Red Fox\r\n2nd: Blue Jay\r\n3rd: \r\n"
    "\r\nBBS References\r\n--------------\r\n1st: The Den\r\n2nd: Fox Hole\r\n"
    "3rd: Jay's Perch\r\n";

}  // namespace package::testing
