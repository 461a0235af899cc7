// The generated library textures: deterministic, readable by the library's TGA loader,
// tiling where they are sampled with repeat, and shaped like what they stand for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Core/TGALoader.h"
#include "TextureGenerator.h"

using namespace ZelmarTextures;

namespace {

double Channel(const Image& im, int x, int y, int c) { return im.At(x, y, c) / 255.0; }

// Mean absolute step between neighbouring columns (or rows) inside the image, against the
// step across the seam from the last column back to the first. A tiling image has a seam
// no rougher than its inside.
void SeamAndInside(const Image& im, bool acrossColumns, int c, double& seam, double& inside) {
    seam = inside = 0;
    int n = acrossColumns ? im.height : im.width;
    int m = acrossColumns ? im.width : im.height;
    for (int i = 0; i < n; ++i) {
        auto at = [&](int j) {
            return acrossColumns ? Channel(im, j, i, c) : Channel(im, i, j, c);
        };
        seam += std::abs(at(m - 1) - at(0));
        for (int j = 1; j < m; ++j) inside += std::abs(at(j) - at(j - 1));
    }
    seam /= n;
    inside /= double(n) * (m - 1);
}

double MeanOver(const Image& im, int c, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += Channel(im, x, y, c);
    return sum / (double(x1 - x0) * (y1 - y0));
}

double BorderMax(const Image& im, int c) {
    double m = 0;
    for (int x = 0; x < im.width; ++x)
        m = std::max({m, Channel(im, x, 0, c), Channel(im, x, im.height - 1, c)});
    for (int y = 0; y < im.height; ++y)
        m = std::max({m, Channel(im, 0, y, c), Channel(im, im.width - 1, y, c)});
    return m;
}

// The seed-1 images, as the build writes them, made once for the whole program.
const Image& Made(const TextureKind& k) {
    static std::map<std::string, Image> made;
    auto it = made.find(k.fileName);
    if (it == made.end()) it = made.emplace(k.fileName, MakeTexture(k, 1)).first;
    return it->second;
}

const Image& Make(const char* name) {
    static const Image none;
    const TextureKind* k = FindTextureKind(name);
    EXPECT_NE(k, nullptr) << name;
    return k ? Made(*k) : none;
}

} // namespace

TEST(TextureGenerator, EveryKindIsDeterministicAndDecodesWithTheLibraryLoader) {
    ASSERT_EQ(TextureKinds().size(), 11u);
    for (const TextureKind& k : TextureKinds()) {
        SCOPED_TRACE(k.fileName);
        const Image& a = Made(k);
        EXPECT_EQ(a.pixels, MakeTexture(k, 1).pixels);
        ASSERT_EQ(a.pixels.size(), size_t(k.width) * k.height * k.channels);

        std::vector<uint8_t> tga = EncodeTGA(a);
        Zelmar::TGALoader loader;
        ASSERT_TRUE(loader.Decode(tga.data(), tga.size()));
        EXPECT_EQ(loader.GetWidth(), k.width);
        EXPECT_EQ(loader.GetHeight(), k.height);
        EXPECT_EQ(loader.GetBitsPerPixel(), 8 * k.channels);
        ASSERT_EQ(loader.GetPixelBytes(), a.pixels.size());
        EXPECT_TRUE(std::equal(a.pixels.begin(), a.pixels.end(), loader.GetPixels()));
        // Power-of-two sides keep the mipmap chain exact.
        EXPECT_EQ(k.width & (k.width - 1), 0);
        EXPECT_EQ(k.height & (k.height - 1), 0);
    }
}

TEST(TextureGenerator, TheSeedChangesTheRandomTexturesOnly) {
    for (const TextureKind& k : TextureKinds()) {
        SCOPED_TRACE(k.fileName);
        bool physics = std::string(k.fileName) == "wake-interference-normal-height.tga";
        EXPECT_EQ(Made(k).pixels == MakeTexture(k, 2).pixels, physics);
    }
}

TEST(TextureGenerator, RepeatedAxesTileWithoutASeam) {
    struct Case { const char* name; bool s, t; };
    const Case cases[] = {
        {"lightfoam.tga", true, true}, {"lightfoam-hires.tga", true, true},
        {"perlin.tga", true, true},    {"wash.tga", false, true},
        {"hull-wake.tga", false, true}, {"breaker.tga", true, false},
        {"tidal-stream.tga", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image& im = Make(c.name);
        int channel = im.channels == 4 ? 3 : 0;
        for (int axis = 0; axis < 2; ++axis) {
            if (!(axis == 0 ? c.s : c.t)) continue;
            double seam, inside;
            SeamAndInside(im, axis == 0, channel, seam, inside);
            EXPECT_LT(seam, 2.0 * inside + 0.01) << (axis == 0 ? "s" : "t");
        }
    }
}

TEST(TextureGenerator, ClampedTexturesFadeToNothingAtTheirBorders) {
    // Sampled with clamp to edge: a non-zero border would smear over the whole surface.
    for (const char* name : {"spray.tga", "spray-blend.tga", "rotor.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(BorderMax(Make(name), 3), 0.02);
    }
    const Image& breaker = Make("breaker.tga");
    EXPECT_LT(MeanOver(breaker, 0, 0, breaker.width, 0, 1), 0.01);
    EXPECT_LT(MeanOver(breaker, 0, 0, breaker.width, breaker.height - 1, breaker.height), 0.01);
}

TEST(TextureGenerator, ShapesOfTheTrailsAndTheBreaker) {
    const Image& wash = Make("wash.tga");
    int w = wash.width, h = wash.height;
    double centre = MeanOver(wash, 0, w * 7 / 16, w * 9 / 16, 0, h);
    double edge = MeanOver(wash, 0, 0, w / 16, 0, h);
    EXPECT_GT(centre, 0.3);
    EXPECT_LT(edge, 0.25 * centre);

    // Hull wake: brightest along the hull sides, not in the middle.
    const Image& hull = Make("hull-wake.tga");
    int brightest = 0;
    double best = -1;
    for (int x = 0; x < hull.width; ++x) {
        double column = MeanOver(hull, 0, x, x + 1, 0, hull.height);
        if (column > best) best = column, brightest = x;
    }
    double middle = MeanOver(hull, 0, hull.width * 7 / 16, hull.width * 9 / 16, 0, hull.height);
    EXPECT_GT(std::abs(brightest + 0.5 - hull.width / 2.0), hull.width / 4.0);
    EXPECT_GT(best, 1.3 * middle);

    // Breaker: the crest line outshines the trail behind it and the water ahead of it.
    const Image& br = Make("breaker.tga");
    int crest = br.height * 8 / 10;
    double line = MeanOver(br, 0, 0, br.width, crest - 2, crest + 2);
    double behind = MeanOver(br, 0, 0, br.width, br.height / 4, br.height / 4 + 4);
    double ahead = MeanOver(br, 0, 0, br.width, br.height - 8, br.height - 4);
    EXPECT_GT(line, 1.5 * behind);
    EXPECT_GT(line, 3 * ahead);
}

TEST(TextureGenerator, FoamIsPatchyLaceNotAVeil) {
    for (const char* name : {"lightfoam.tga", "lightfoam-hires.tga"}) {
        SCOPED_TRACE(name);
        const Image& im = Make(name);
        int dark = 0, bright = 0, n = im.width * im.height;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                double v = Channel(im, x, y, 0);
                dark += v < 0.1;
                bright += v > 0.6;
            }
        // Open water between patches, and bright lace within them.
        EXPECT_GT(dark, n / 10);
        EXPECT_LT(dark, n * 7 / 10);
        EXPECT_GT(bright, n / 50);
    }
}

TEST(TextureGenerator, WakeInterferenceIsAKelvinWedgeWithUnitNormals) {
    const Image& im = Make("wake-interference-normal-height.tga");
    int w = im.width, h = im.height;
    auto height = [&](int x, int y) { return Channel(im, x, y, 3) - 0.5; };
    // Transverse crests along the track: six wavelengths over the texture, so about ten
    // sign changes over its middle 80 %.
    int changes = 0;
    for (int y = h / 10 + 1; y < h * 9 / 10; ++y)
        changes += (height(w / 2, y) > 0) != (height(w / 2, y - 1) > 0);
    EXPECT_GE(changes, 7);
    EXPECT_LE(changes, 14);
    // Calm right behind the ship and just past the arms.
    for (int x = 0; x < w; ++x) EXPECT_LT(std::abs(height(x, 0)), 0.02);
    for (int y = 0; y < h; ++y) {
        EXPECT_LT(std::abs(height(0, y)), 0.03);
        EXPECT_LT(std::abs(height(w - 1, y)), 0.03);
    }
    // The arms mirror each other.
    double asym = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) asym += std::abs(height(x, y) - height(w - 1 - x, y));
    EXPECT_LT(asym / (w / 2 * h), 0.01);
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 5) {
            double nx = 2 * Channel(im, x, y, 0) - 1, ny = 2 * Channel(im, x, y, 1) - 1;
            double nz = 2 * Channel(im, x, y, 2) - 1;
            ASSERT_NEAR(nx * nx + ny * ny + nz * nz, 1.0, 0.03) << x << "," << y;
            ASSERT_GT(nz, 0.3);
        }
}

TEST(TextureGenerator, TheBuildWritesEveryTextureIntoItsResources) {
    for (const TextureKind& k : TextureKinds()) {
        SCOPED_TRACE(k.fileName);
        std::string path = std::string(ZELMAR_BUILD_RESOURCES_DIR) + "/" + k.fileName;
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        EXPECT_EQ(bytes, EncodeTGA(Made(k)));
    }
}
