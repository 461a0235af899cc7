#include "TGALoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const int kHeaderSize = 18;
const int kTrueColour = 2;
const int kGrey = 3;
const int kRunLengthTrueColour = 10;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadBytes(FILE* f, unsigned char* to, size_t count) {
    return std::fread(to, 1, count, f) == count;
}

// Run-length packets: a count byte (high bit set: one pixel repeated, else that many
// literal pixels, 1 to 128 either way). A packet that runs past the image or the end of the
// file means the file is not one we can decode.
bool DecodeRunLength(FILE* f, unsigned char* to, size_t pixelCount, size_t bytesPerPixel) {
    size_t done = 0;
    unsigned char pixel[4];
    while (done < pixelCount) {
        const int header = std::fgetc(f);
        if (header == EOF) return false;
        const size_t count = static_cast<size_t>(header & 0x7f) + 1;
        if (count > pixelCount - done) return false;
        unsigned char* out = to + done * bytesPerPixel;
        if (header & 0x80) {
            if (!ReadBytes(f, pixel, bytesPerPixel)) return false;
            for (size_t i = 0; i < count; ++i)
                std::memcpy(out + i * bytesPerPixel, pixel, bytesPerPixel);
        } else if (!ReadBytes(f, out, count * bytesPerPixel)) {
            return false;
        }
        done += count;
    }
    return true;
}

} // namespace

TGALoader::~TGALoader() { FreePixels(); }

size_t TGALoader::ByteCount() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) *
           static_cast<size_t>(bytesPerPixel);
}

bool TGALoader::Load(const char* path) {
    FreePixels();
    width = height = bytesPerPixel = 0;
    File f(std::fopen(path, "rb"));
    if (!f) return false;

    unsigned char header[kHeaderSize];
    if (!ReadBytes(f.get(), header, kHeaderSize)) return false;
    const int idLength = header[0];
    const int colourMapType = header[1];
    const int type = header[2];
    const size_t colourMapBytes = colourMapType == 0 ? 0
        : static_cast<size_t>(header[5] | (header[6] << 8)) * ((header[7] + 7) / 8);
    const int w = header[12] | (header[13] << 8);
    const int h = header[14] | (header[15] << 8);
    const int bpp = header[16] / 8;

    const bool trueColour = type == kTrueColour || type == kRunLengthTrueColour;
    if (!trueColour && type != kGrey) return false;
    if (w == 0 || h == 0) return false;
    // One byte per pixel is grey; a true-colour pixel needs its three colour bytes.
    if (bpp != 3 && bpp != 4 && !(bpp == 1 && type == kGrey)) return false;

    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp);
    unsigned char* data = static_cast<unsigned char*>(std::malloc(bytes));
    if (!data) return false;
    if (std::fseek(f.get(), static_cast<long>(idLength + colourMapBytes), SEEK_CUR) != 0) {
        std::free(data);
        return false;
    }
    const bool read = type == kRunLengthTrueColour
        ? DecodeRunLength(f.get(), data, static_cast<size_t>(w) * static_cast<size_t>(h),
                          static_cast<size_t>(bpp))
        : ReadBytes(f.get(), data, bytes);
    if (!read) {
        std::free(data);
        return false;
    }
    if (trueColour) {
        // The file stores blue-green-red.
        for (size_t i = 0; i < bytes; i += static_cast<size_t>(bpp)) {
            const unsigned char b = data[i];
            data[i] = data[i + 2];
            data[i + 2] = b;
        }
    }
    pixels = data;
    width = w;
    height = h;
    bytesPerPixel = bpp;
    return true;
}

void TGALoader::flipVertical() {
    if (!pixels || height < 2) return;
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    std::unique_ptr<unsigned char[]> tmp(new unsigned char[row]);
    for (int r = 0; r < height / 2; ++r) {
        unsigned char* a = pixels + static_cast<size_t>(r) * row;
        unsigned char* b = pixels + static_cast<size_t>(height - 1 - r) * row;
        std::memcpy(tmp.get(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.get(), row);
    }
}

void TGALoader::flipHorizontal() {
    if (!pixels || width < 2) return;
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    const size_t row = static_cast<size_t>(width) * bpp;
    for (int r = 0; r < height; ++r) {
        unsigned char* line = pixels + static_cast<size_t>(r) * row;
        for (int c = 0; c < width / 2; ++c) {
            unsigned char* a = line + static_cast<size_t>(c) * bpp;
            unsigned char* b = line + static_cast<size_t>(width - 1 - c) * bpp;
            for (size_t k = 0; k < bpp; ++k) {
                const unsigned char t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
        }
    }
}

void TGALoader::FreePixels() {
    std::free(pixels);
    pixels = nullptr;
}
