#include "TGALoader.h"

#include <cstring>

#include "ResourceLoader.h"
#include "Utils.h"

namespace Zelmar {

namespace {

const size_t kHeaderSize = 18;
const unsigned char kTrueColor = 2;
const unsigned char kGrey = 3;
const unsigned char kTrueColorRLE = 10;
// One run-length packet (a header byte and at least one pixel) covers at most 128 pixels.
const size_t kMaxPixelsPerPacket = 128;

unsigned ReadU16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Files store blue-green-red(-alpha); the library hands out red-green-blue(-alpha).
void SwapRedBlue(unsigned char* p, size_t pixelCount, size_t bytesPerPixel) {
    for (size_t i = 0; i < pixelCount; ++i, p += bytesPerPixel) {
        const unsigned char t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

// Expands run-length packets into exactly `pixelCount` pixels. False when the input ends
// first; a packet reaching past the last pixel is cut at the image's end.
bool DecodeRLE(const unsigned char* in, size_t inSize, unsigned char* out, size_t pixelCount,
               size_t bytesPerPixel) {
    size_t pos = 0, done = 0;
    while (done < pixelCount) {
        if (pos >= inSize) return false;
        const unsigned char packet = in[pos++];
        const size_t count = (packet & 0x7F) + 1u;
        const size_t take = count < pixelCount - done ? count : pixelCount - done;
        unsigned char* dst = out + done * bytesPerPixel;
        if (packet & 0x80) {
            if (inSize - pos < bytesPerPixel) return false;
            for (size_t i = 0; i < take; ++i) std::memcpy(dst + i * bytesPerPixel, in + pos, bytesPerPixel);
            pos += bytesPerPixel;
        } else {
            if ((inSize - pos) / bytesPerPixel < take) return false;
            std::memcpy(dst, in + pos, take * bytesPerPixel);
            pos += count * bytesPerPixel;
            if (pos > inSize) pos = inSize;
        }
        done += take;
    }
    return true;
}

} // namespace

bool TGALoader::Reject() {
    pixels.Reset();
    Utils::DebugMsg("Invalid TGA header");
    return false;
}

bool TGALoader::Load(const char* name, ResourceLoader* loader) {
    pixels.Reset();
    if (!loader) return false;
    char* data = nullptr;
    unsigned int size = 0;
    if (!loader->LoadResource(name, data, size, false)) return false;
    const bool ok = Decode(reinterpret_cast<const unsigned char*>(data), data ? size : 0);
    loader->FreeResource(data);
    return ok;
}

bool TGALoader::Decode(const unsigned char* data, size_t size) {
    pixels.Reset();
    if (!data || size < kHeaderSize) {
        width = height = bitsPerPixel = 0;
        return Reject();
    }
    const unsigned idLength = data[0];
    const unsigned char colorMapType = data[1];
    const unsigned char imageType = data[2];
    width = static_cast<int>(ReadU16(data + 12));
    height = static_cast<int>(ReadU16(data + 14));
    bitsPerPixel = data[16];

    const bool trueColor = imageType == kTrueColor || imageType == kTrueColorRLE;
    // Red-blue swapping needs three channels, so true-colour images of one byte are refused.
    const bool depthOk = bitsPerPixel == 24 || bitsPerPixel == 32 || (bitsPerPixel == 8 && !trueColor);
    if ((!trueColor && imageType != kGrey) || width == 0 || height == 0 || !depthOk) return Reject();

    // A colour map ahead of true-colour data is allowed by the format; skip it rather
    // than read it as pixels.
    size_t offset = kHeaderSize + idLength;
    if (colorMapType != 0) {
        const size_t entryBytes = (static_cast<size_t>(data[7]) + 7) / 8;
        offset += static_cast<size_t>(ReadU16(data + 5)) * entryBytes;
    }
    if (offset > size) return Reject();

    const size_t bytesPerPixel = static_cast<size_t>(bitsPerPixel) / 8;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t byteCount = pixelCount * bytesPerPixel;
    const unsigned char* in = data + offset;
    const size_t available = size - offset;

    if (imageType == kTrueColorRLE) {
        // Cheap bound before allocating: the packets cannot cover more than this.
        if (pixelCount / kMaxPixelsPerPacket > available / (1 + bytesPerPixel)) return Reject();
        if (!pixels.Allocate(byteCount)) return Reject();
        if (!DecodeRLE(in, available, pixels.Get(), pixelCount, bytesPerPixel)) return Reject();
    } else {
        if (available < byteCount) return Reject();
        if (!pixels.Allocate(byteCount)) return Reject();
        std::memcpy(pixels.Get(), in, byteCount);
    }
    if (trueColor) SwapRedBlue(pixels.Get(), pixelCount, bytesPerPixel);
    return true;
}

} // namespace Zelmar
