#pragma once
// Reads the library's TGA textures into memory. Only uncompressed true-colour (type 2),
// uncompressed grey (type 3) and run-length encoded true-colour (type 10) images of 8,
// 24 or 32 bits per pixel are read; colour-mapped images are refused.

#include <cstddef>

#include "Core/RawBuffer.h"
#include "MemAlloc.h"

namespace Zelmar {

class ResourceLoader;

class TGALoader : public MemObject {
public:
    TGALoader() = default;
    ~TGALoader() override = default;
    TGALoader(const TGALoader&) = delete;
    TGALoader& operator=(const TGALoader&) = delete;

    /// Reads the resource `name` through the loader's virtual operations and decodes it.
    /// Releases the previous image first. False when the resource cannot be read (the
    /// loader reports it) or is not a readable TGA ("Invalid TGA header"); then no pixels
    /// are held, while width, height and bits per pixel keep the header's values.
    bool Load(const char* name, ResourceLoader* loader);

    /// Decodes a whole TGA file held in memory, as Load does after reading it.
    bool Decode(const unsigned char* data, size_t size);

    /// width · height pixels of bitsPerPixel / 8 bytes, rows in file order, colour pixels
    /// in red-green-blue(-alpha) order; null when no image is held.
    const unsigned char* GetPixels() const { return pixels.Get(); }
    size_t GetPixelBytes() const { return pixels.Count(); }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetBitsPerPixel() const { return bitsPerPixel; }

private:
    bool Reject();

    RawBuffer<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

} // namespace Zelmar
