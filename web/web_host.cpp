#include "web/web_host.h"

#include <emscripten.h>

#include <cmath>
#include <string>

#include "core/cp437.h"
#include "core/screen.h"

// The page's side (library.js).
extern "C" {
void vrx_present(const std::uint8_t* cells, const char* text, int column, int row, int visible,
                 int top, int bottom, int first, int last);
void vrx_load_font(std::uint8_t* out);
void vrx_beep();
int vrx_take_keys(int* out, int capacity);
// Both suspend the program until the page resolves them.
void vrx_wait_key();
void vrx_sleep_until(double page_time);
}

namespace web {

std::string dos_key_bytes(int queued) {
  // kExtended lies one past the last Unicode code point, so no character lands here; kExtended +
  // 72 gives the bytes 0 and 72.
  if (queued >= kExtended) return {'\0', static_cast<char>(queued - kExtended)};
  const int byte = console::cp437_from_unicode(static_cast<char32_t>(queued));
  if (byte < 0) return {};
  return std::string(1, static_cast<char>(byte));
}

namespace {

// One screen a module: the page shows one program's screen at a time.
Raster& raster() {
  static Raster the_raster;
  return the_raster;
}

}  // namespace

WebHost::WebHost() : start_(emscripten_get_now()) {
  vrx_load_font(raster().font());
  raster().restart();
}

void WebHost::present(const console::Screen& screen) {
  const console::Cursor& c = screen.cursor();
  const auto [first, last] = raster().draw(screen.bytes());
  const std::string text = console::dump_text(screen);
  vrx_present(screen.bytes().data(), text.c_str(), c.column, c.row, c.visible ? 1 : 0, c.top,
              c.bottom, first, last);
}

void WebHost::beep() { vrx_beep(); }

// Rounds down, so a millisecond counts only once it has fully passed: 16.9 gives 16.
console::Millis WebHost::now() {
  return console::Millis(
      static_cast<console::Millis::rep>(std::floor(emscripten_get_now() - start_)));
}

void WebHost::take_queued() {
  int queued[64];
  int n;
  // A full batch may leave keys behind, so only a short one ends the loop.
  do {
    n = vrx_take_keys(queued, 64);
    for (int i = 0; i < n; ++i) pending_ += dos_key_bytes(queued[i]);
  } while (n == 64);
}

void WebHost::poll(console::Keyboard& keys) {
  take_queued();
  keys.push(pending_);
  pending_.clear();
}

void WebHost::wait_for_key(console::Keyboard& keys) {
  // A character without a code page 437 glyph is no key: the wait goes on until one comes.
  for (take_queued(); pending_.empty(); take_queued()) vrx_wait_key();
  poll(keys);
}

void WebHost::sleep_until(console::Millis deadline) {
  vrx_sleep_until(start_ + static_cast<double>(deadline.count()));
}

// Takes keys from the page but keeps their bytes in pending_ for the next poll().
bool WebHost::key_pending() {
  take_queued();
  return !pending_.empty();
}

}  // namespace web

// The code page 437 byte the page's input typed as `code_point` becomes, or -1 for none: the
// page draws an input method's word being composed with the screen's glyphs.
extern "C" EMSCRIPTEN_KEEPALIVE int vrx_cp437(int code_point) {
  return console::cp437_from_unicode(static_cast<char32_t>(code_point));
}

// The page's canvas holds `scale` device pixels a pixel: the frame is drawn so from now on
// (and what was drawn, again). Gives the frame's pixels.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint32_t* vrx_scale_frame(int scale) {
  web::raster().set_scale(scale);
  return web::raster().pixels();
}
