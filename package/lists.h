// The two highlight-bar lists (mailer software, nodelist flags) and the 24-hour question
// between them. No variable holds a list's current row: it is the cursor's row, which
// `highlight` leaves at the right end of the bar.
#pragma once

#include <array>
#include <string_view>

#include "package/state.h"

namespace package {

// Mailer list rows, screen rows 4-19, each 18 characters wide; named after the nodelist
// flag their mailer gets.
inline constexpr std::string_view xa1 = " Frontdoor <1.99b ", xa2 = " Frontdoor 2.01+  ",
                                  xa3 = " Dutchie 2.90c    ", xa4 = " Binkleyterm >2.1 ",
                                  xa5 = " D'Bridge <1.3    ", xa6 = " TIMS             ",
                                  xb1 = " Binkleyterm 2.0  ", xb2 = " Dutchie 2.90b    ",
                                  xc = " Opus 1.1         ", xp = " Seadog           ",
                                  xr = " Opus 1.03        ", xw1 = " Fido >12M        ",
                                  xw2 = " Tabby            ", xx1 = " D'Bridge 1.30    ",
                                  xx2 = " Frontdoor 1.99b  ", xx3 = " InterMail 2.01   ";

// Flag list rows, screen rows 6-16, each 38 characters wide.
inline constexpr std::string_view v32 = " V32   CCITT v32    - 9600bps         ",
                                  v32b = " V32b  CCITT v32bis - 14400bps        ",
                                  v42 = " V42   LAP-M Error Correction/MNP 1-4 ",
                                  v42b = " V42b  LAP-M Error Correction/MNP 1-5 ",
                                  hst = " HST   USRobotics Courier HST 9600    ",
                                  h14 = " H14   USRobotics Courier HST 14400   ",
                                  h16 = " H16   USRobotics Courier HST 16800   ",
                                  max = " MAX   Microcom AX/96xx series        ",
                                  pep = " PEP   Packet Ensemble Protocol       ",
                                  csp = " CSP   Compucom Speedmodem            ",
                                  zyx = " ZYX   Zyxel Modem                    ";

// A list row: what is shown and what Enter on it records.
struct ListRow {
  std::string_view text;
  std::string_view recorded;
};

inline constexpr std::array<ListRow, 16> mailer_rows{{
    {xa1, "XA, "},
    {xa2, "XA, "},
    {xa3, "XA, "},
    {xa4, "XA, "},
    {xa5, "XA, "},
    {xa6, "XA, "},
    {xb1, "XB, "},
    {xb2, "XB, "},
    {xc, "XC, "},
    {xp, "XP, "},
    {xr, "XR, "},
    {xw1, "XW, "},
    {xw2, "XW, "},
    {xx1, "XX, "},
    {xx2, "XX, "},
    {xx3, "XX, "},
}};

inline constexpr std::array<ListRow, 11> flag_rows{{
    {v32, "V32 "},
    {v32b, "V32b "},
    {v42, "V42 "},
    {v42b, "V42b "},
    {hst, "HST "},
    {h14, "H14 "},
    {h16, "H16 "},
    {max, "MAX "},
    {pep, "PEP "},
    {csp, "CSP "},
    {zyx, "ZYX "},
}};

// List numbers: 1 the mailer list, 2 the flag list.
inline constexpr int kMailerList = 1, kFlagList = 2;

// Draws the bar (white on blue) on row `y` of list `menunumber` and leaves the cursor just
// after it; a row outside the list draws nothing. The colours stay white on blue.
void highlight(State& s, int y, int menunumber);
// Move the bar from the cursor's row one row down or up, wrapping round at both ends. When
// the cursor is not on a row of the list nothing is drawn and the cursor stays.
void down_arrow(State& s, int menunumber);
void up_arrow(State& s, int menunumber);

// The pages: the mailer list (Enter picks), the 24-hour question, the flag list (every
// Enter records, Q ends).
void mailer(State& s);
void mailer2(State& s);
void nodelist_flags(State& s);

}  // namespace package
