#include "script.h"

#include "art.h"

namespace loader {
namespace {

// The frame rules on rows 23 and 25: 79 horizontal bars from column 1, so that the rule on
// row 25 leaves the cursor in column 80 without wrapping (and the page never scrolls).
const std::string kRule(79, '\xC4');

void write(std::vector<Step>& steps, std::string text) {
  steps.push_back({Op::write, std::move(text), 0});
}
void wait(std::vector<Step>& steps, int ms) { steps.push_back({Op::wait, {}, ms}); }
void key_test(std::vector<Step>& steps) { steps.push_back({Op::key_test, {}, 0}); }

void add_caption(std::vector<Step>& steps, const Caption& caption, bool last) {
  for (std::size_t s = 0; s < kFade.size(); ++s) {
    const FadeState& state = kFade[s];
    const bool black = s + 1 == kFade.size();
    write(steps, caption_state(caption, state));
    if (caption.tests == Tests::after_writes ? !black : s == 0) key_test(steps);
    wait(steps, black && last ? kLastBlackMs : state.wait_ms);
    if (caption.tests == Tests::after_waits && s < 4) key_test(steps);
  }
}

}  // namespace

std::string caption_state(const Caption& caption, const FadeState& state) {
  std::string out = "\x1B[" + std::to_string(kCaptionRow) + ";" +
                    std::to_string(caption_column(caption.text.size())) + "H";  // position
  out += state.color;
  out += caption.text;
  out += '\n';
  return out;
}

Script intro_script() {
  Script script;
  std::vector<Step>& intro = script.intro;
  // Black background, erase the page, cursor to row 2; six line ends reach row 8.
  write(intro, "\x1B[40m\x1B[2J\x1B[40m\n");
  write(intro, "\n\n\n\n\n\n");
  for (std::string_view line : small_logo_lines()) write(intro, std::string(line) + "\n");
  write(intro, "\n");  // row 14 stays empty
  // Right-aligned under the logo, in the bright white the logo's last line left set.
  write(intro, "\x1B[34CPresents . . .\n");
  // Colours reset; cursor to column 1 (of row 17).
  write(intro, "\x1B[0m\x1B[255D\n");
  wait(intro, 1000);  // blind to keys
  // The large logo erases the page itself and fills rows 1-22.
  for (std::string_view line : large_logo_lines()) write(intro, std::string(line) + "\n");
  write(intro, "\x1B[0;1;30m" + kRule + "\n");  // row 23, dark grey
  write(intro, "\n");                           // row 24 free for the captions
  write(intro, kRule + "\x1B[0m");              // row 25; no line end, so no scrolling

  for (std::size_t i = 0; i < kCaptions.size(); ++i) {
    add_caption(script.cycle, kCaptions[i], i + 1 == kCaptions.size());
  }
  return script;
}

}  // namespace loader
