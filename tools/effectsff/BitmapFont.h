#pragma once
// A 5x7 pixel font for labels, so pictures need no font files on the machine.

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace effectsff {

// Draws `text` into an rgb24 frame with its top left corner at (x, y), each
// font pixel a scale x scale square. Characters without a glyph are skipped.
void DrawText(AVFrame& rgb24, int x, int y, std::string const& text, int scale, uint8_t red,
              uint8_t green, uint8_t blue);
int TextWidth(std::string const& text, int scale);

}  // namespace effectsff
