// The sample's own TGA reader: what it accepts, what it refuses, and the flips.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TGALoader.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Header(int type, int width, int height, int bits, int idLength = 0) {
    Bytes h(18, 0);
    h[0] = static_cast<unsigned char>(idLength);
    h[2] = static_cast<unsigned char>(type);
    h[12] = width & 0xff;
    h[13] = (width >> 8) & 0xff;
    h[14] = height & 0xff;
    h[15] = (height >> 8) & 0xff;
    h[16] = static_cast<unsigned char>(bits);
    return h;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string WriteTemp(const std::string& name, const Bytes& bytes) {
    const std::string path = ::testing::TempDir() + "sample-tga-" + name + ".tga";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

struct LoadCase {
    const char* name;
    Bytes file;
    bool loads;
    int width, height, bytesPerPixel;
    Bytes pixels; // expected, when it loads
};

TEST(SampleTGALoader, LoadsWhatItCanDecodeAndRefusesTheRest) {
    const LoadCase cases[] = {
        {"true-colour-24", Header(2, 2, 1, 24) + Bytes{10, 20, 30, 1, 2, 3}, true, 2, 1, 3,
         {30, 20, 10, 3, 2, 1}},
        {"true-colour-32", Header(2, 1, 1, 32) + Bytes{10, 20, 30, 40}, true, 1, 1, 4,
         {30, 20, 10, 40}},
        {"grey-8", Header(3, 3, 1, 8) + Bytes{5, 6, 7}, true, 3, 1, 1, {5, 6, 7}},
        {"identification-skipped", Header(2, 1, 1, 24, 3) + Bytes{9, 9, 9} + Bytes{1, 2, 3},
         true, 1, 1, 3, {3, 2, 1}},
        // A run of two, then one literal pixel.
        {"run-length", Header(10, 3, 1, 24) + Bytes{0x81, 1, 2, 3, 0x00, 4, 5, 6}, true, 3, 1, 3,
         {3, 2, 1, 3, 2, 1, 6, 5, 4}},
        {"run-length-past-the-image", Header(10, 3, 1, 24) + Bytes{0x83, 1, 2, 3}, false, 0, 0, 0, {}},
        {"run-length-literal-past-the-image", Header(10, 2, 1, 24) + Bytes{0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         false, 0, 0, 0, {}},
        {"run-length-cut-short", Header(10, 3, 1, 24) + Bytes{0x81, 1, 2, 3}, false, 0, 0, 0, {}},
        {"pixels-cut-short", Header(2, 2, 2, 24) + Bytes(11, 7), false, 0, 0, 0, {}},
        {"header-cut-short", Bytes(10, 0), false, 0, 0, 0, {}},
        {"colour-mapped", Header(1, 1, 1, 8) + Bytes{0}, false, 0, 0, 0, {}},
        {"sixteen-bits", Header(2, 1, 1, 16) + Bytes{0, 0}, false, 0, 0, 0, {}},
        {"true-colour-one-byte", Header(2, 2, 1, 8) + Bytes{1, 2}, false, 0, 0, 0, {}},
        {"zero-width", Header(2, 0, 4, 24), false, 0, 0, 0, {}},
        {"zero-height", Header(2, 4, 0, 24), false, 0, 0, 0, {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGALoader image;
        const bool loaded = image.Load(WriteTemp(c.name, c.file).c_str());
        ASSERT_EQ(loaded, c.loads);
        if (!loaded) {
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bytesPerPixel, c.bytesPerPixel);
        ASSERT_EQ(image.ByteCount(), c.pixels.size());
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.ByteCount()), c.pixels);
    }
}

TEST(SampleTGALoader, MissingFileAndAFailedReloadLeaveNoPixels) {
    TGALoader image;
    EXPECT_FALSE(image.Load((::testing::TempDir() + "no-such-file.tga").c_str()));
    ASSERT_TRUE(image.Load(WriteTemp("reload-good", Header(2, 1, 1, 24) + Bytes{1, 2, 3}).c_str()));
    EXPECT_FALSE(image.Load(WriteTemp("reload-bad", Header(2, 4, 4, 24)).c_str()));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.ByteCount(), 0u);
}

TEST(SampleTGALoader, FlipsMoveTheFirstPixel) {
    // 2 x 2, first pixel stored (10, 20, 30): (30, 20, 10) after loading.
    TGALoader image;
    ASSERT_TRUE(image.Load(
        WriteTemp("flip", Header(2, 2, 2, 24) + Bytes{10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0}).c_str()));
    const Bytes first = {30, 20, 10};
    auto pixel = [&](int x, int y) {
        const unsigned char* p = image.pixels + (y * 2 + x) * 3;
        return Bytes(p, p + 3);
    };
    EXPECT_EQ(pixel(0, 0), first);
    image.flipHorizontal();
    EXPECT_EQ(pixel(1, 0), first);
    EXPECT_EQ(pixel(0, 0), Bytes(3, 0));
    image.flipVertical();
    EXPECT_EQ(pixel(1, 1), first);
    EXPECT_EQ(pixel(1, 0), Bytes(3, 0));
}

} // namespace
