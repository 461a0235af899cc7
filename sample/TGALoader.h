#pragma once
// The sample's own minimal TGA reader for its sky box faces (independent of the library's).
// Reads uncompressed true-colour (type 2), uncompressed grey (type 3) and run-length encoded
// true-colour (type 10) images of 1 (grey only), 3 or 4 bytes per pixel. Pixels are kept in
// the file's row order, red-green-blue(-alpha).

#include <cstddef>

class TGALoader {
public:
    TGALoader() = default;
    /// Frees the pixels.
    virtual ~TGALoader();
    TGALoader(const TGALoader&) = delete;
    TGALoader& operator=(const TGALoader&) = delete;

    /// Reads the image at `path`, replacing any earlier one. Returns false (and holds no
    /// pixels) when the file cannot be opened, is shorter than its header says, is of
    /// another type or depth, or its run-length data does not decode to exactly the image.
    bool Load(const char* path);
    /// Swaps row r with row height - 1 - r.
    void flipVertical();
    /// Swaps column c with column width - 1 - c in every row.
    void flipHorizontal();
    /// Frees the pixels (null afterwards).
    void FreePixels();

    /// Bytes of the pixel buffer: width * height * bytesPerPixel.
    size_t ByteCount() const;

    unsigned char* pixels = nullptr; // malloc'ed, owned; null when empty
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};
