// The host for a web page: the program runs as WebAssembly and the page (page.js) shows the
// screen on a canvas, queues key events as DOS keys and keeps the current directory in the
// browser's storage. The waits suspend the program (Asyncify) until the page resolves them
// with a key or a timer, so the page's own event loop runs meanwhile and no CPU is used.
#pragma once

#include <string>

#include "core/host.h"
#include "web/raster.h"

namespace web {

// Keys as the page queues them: a character as its Unicode code point, an extended key as
// kExtended plus its scan code.
inline constexpr int kExtended = 0x110000;

// The DOS key bytes of one queued key; empty for a character without a code page 437 glyph.
std::string dos_key_bytes(int queued);

class WebHost : public console::Host {
 public:
  WebHost();

  void present(const console::Screen& screen) override;
  void beep() override;
  console::Millis now() override;
  void wait_for_key(console::Keyboard& keys) override;
  void sleep_until(console::Millis deadline) override;
  void poll(console::Keyboard& keys) override;
  bool key_pending() override;

 private:
  // Takes what the page has queued into pending_.
  void take_queued();

  double start_;         // the page's clock (performance.now) at the start of the run
  std::string pending_;  // DOS key bytes taken from the page, not yet given to the console
};

}  // namespace web
