// Feeds arbitrary bytes to the TGA decoder.

#include <cstddef>
#include <cstdint>

#include "Core/TGALoader.h"
#include "Utils.h"

using namespace Zelmar;

namespace {
void Quiet(const char*) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Utils::SetDebugMsgCB(&Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGALoader tga;
    if (!tga.Decode(data, size)) {
        if (tga.GetPixels()) __builtin_trap();  // a rejected image holds no pixels
        return 0;
    }
    const int bpp = tga.GetBitsPerPixel();
    if (bpp != 8 && bpp != 24 && bpp != 32) __builtin_trap();
    const size_t expected = static_cast<size_t>(tga.GetWidth()) * static_cast<size_t>(tga.GetHeight()) *
                            static_cast<size_t>(bpp / 8);
    if (!tga.GetPixels() || tga.GetPixelBytes() != expected) __builtin_trap();
    // Touch every byte so that the sanitizers see the whole buffer.
    unsigned sum = 0;
    for (size_t i = 0; i < expected; ++i) sum += tga.GetPixels()[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
