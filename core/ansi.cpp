// The ANSI console driver. Besides the sequences in the header it knows ESC [ K (erase to
// the end of the line) and ESC [ s / ESC [ u (save and restore the cursor), as ANSI consoles
// have them; anything else, device status queries included, is dropped and never answered.
// The machine itself, with its fast paths, is in ansi_machine.h.
#include "ansi.h"

#include "ansi_machine.h"

namespace console {

AnsiDriver::AnsiDriver(Screen& screen)
    : machine_(std::make_unique<ansi_detail::PathsMachine<kAllFastPaths>>(screen)) {}
AnsiDriver::~AnsiDriver() = default;

void AnsiDriver::write(std::string_view bytes) { machine_->write(bytes); }
std::uint8_t AnsiDriver::rendition() const { return machine_->rendition(); }

}  // namespace console
