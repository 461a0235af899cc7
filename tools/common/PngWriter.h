#pragma once
// The one PNG writer of the tools and the tests (8 bits per channel, no GL, no library
// internals), so every picture we look at is written the same way.

#include <string>

namespace ZelmarTools {

/// Writes `width` x `height` pixels of `channels` bytes each (3 = RGB, 4 = RGBA), rows
/// packed. Rows go from the top of the image down, or from the bottom up when `bottomUp`
/// (as glReadPixels returns them). Returns false with `error` set when the file cannot be
/// written; a partly written file is left behind.
bool WritePNG(const std::string& file, int width, int height, int channels,
              const unsigned char* pixels, bool bottomUp, std::string& error);

} // namespace ZelmarTools
