#pragma once
// The library's textures, made procedurally: every image is a pure function of its kind,
// its size and a seed, so a build always writes the same bytes.
//
// Channel meanings (what the shaders read):
//   lightfoam, lightfoam-hires  grey foam lace, tiles in s and t
//   perlin                      three independent tiling noise fields in r, g, b
//   wash                        grey propeller-wash froth; s across the trail (0.5 = the
//                               track), t along it (tiles)
//   hull-wake                   grey hull-wake froth, brightest along the hull sides; s
//                               across, t along (tiles)
//   breaker                     grey breaking-wave foam; s along the crest (tiles), t
//                               across it with the crest line at t = 0.8
//   spray, spray-blend          a droplet puff, rgba; spray is premultiplied for additive
//                               blending, spray-blend is white with the shape in alpha
//   rotor                       rotor downwash ring seen from above, rgba, centre at 0.5
//   tidal-stream                flow streaks along t (tiles), rgba, s across the stream
//   wake-interference-normal-height
//                               the Kelvin wake of a ship sailing toward t = 0, on the
//                               track s = 0.5: rgb = 0.5 + 0.5 * normal (x along s, y
//                               along t, z up), alpha = 0.5 + 0.5 * height

#include <cstdint>
#include <string>
#include <vector>

namespace ZelmarTextures {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;            // 3 or 4
    std::vector<uint8_t> pixels; // rows bottom to top, r g b (a) per pixel

    uint8_t& At(int x, int y, int c) {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
    uint8_t At(int x, int y, int c) const {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

struct TextureKind {
    const char* fileName; // the name the library loads
    int width, height, channels;
    Image (*make)(int width, int height, uint32_t seed);
};

/// Every texture the library loads, in a fixed order.
const std::vector<TextureKind>& TextureKinds();

/// The kind for a file name, or null.
const TextureKind* FindTextureKind(const std::string& fileName);

/// The kind's image at its own size; the seed of each kind is derived from `seed`.
Image MakeTexture(const TextureKind& kind, uint32_t seed);

/// Uncompressed true-colour TGA (type 2, bottom-left origin) of the image.
std::vector<uint8_t> EncodeTGA(const Image& image);

/// Writes EncodeTGA(image) to `path`; false when the file cannot be written.
bool WriteTGA(const Image& image, const std::string& path);

} // namespace ZelmarTextures
