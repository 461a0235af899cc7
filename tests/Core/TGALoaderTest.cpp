#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Core/TGALoader.h"
#include "CoreTestSupport.h"
#include "ResourceLoader.h"

using namespace Zelmar;
using ZelmarTest::CountingAllocator;
using ZelmarTest::MessageCapture;

namespace {

using Bytes = std::vector<unsigned char>;

struct Header {
    unsigned char type = 2;
    unsigned width = 1, height = 1;
    unsigned char bpp = 24;
    std::string id;
    unsigned char colorMapType = 0;
    unsigned colorMapLength = 0;
    unsigned char colorMapEntryBits = 0;
};

Bytes MakeTGA(const Header& h, const Bytes& body) {
    Bytes f(18, 0);
    f[0] = static_cast<unsigned char>(h.id.size());
    f[1] = h.colorMapType;
    f[2] = h.type;
    f[5] = h.colorMapLength & 0xFF;
    f[6] = h.colorMapLength >> 8;
    f[7] = h.colorMapEntryBits;
    f[12] = h.width & 0xFF;
    f[13] = h.width >> 8;
    f[14] = h.height & 0xFF;
    f[15] = h.height >> 8;
    f[16] = h.bpp;
    f[17] = 0x20;  // top-left origin; the descriptor is not interpreted
    for (char c : h.id) f.push_back(static_cast<unsigned char>(c));
    for (unsigned char b : body) f.push_back(b);
    return f;
}

Header H(unsigned char type, unsigned w, unsigned hgt, unsigned char bpp) {
    Header h;
    h.type = type;
    h.width = w;
    h.height = hgt;
    h.bpp = bpp;
    return h;
}

Bytes Truncated(Bytes b, size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

// Serves named byte arrays through the virtual loader operations and counts the calls.
class MemoryLoader : public ResourceLoader {
public:
    MemoryLoader() : ResourceLoader("/memory") {}
    std::map<std::string, Bytes> files;
    int loads = 0, frees = 0;

    bool LoadResource(const char* name, char*& data, unsigned int& size, bool nullTerminate) override {
        ++loads;
        data = nullptr;
        size = 0;
        EXPECT_FALSE(nullTerminate) << "images are read in binary form";
        auto it = files.find(name);
        if (it == files.end()) {
            Utils::DebugMsg("Failed to load the following resource:");
            Utils::DebugMsg(name);
            return false;
        }
        // An exact-size copy, so that ASan sees any read past the end.
        data = static_cast<char*>(Allocator::sAllocator->alloc(it->second.size() + (it->second.empty() ? 1 : 0)));
        if (!it->second.empty()) std::memcpy(data, it->second.data(), it->second.size());
        size = static_cast<unsigned int>(it->second.size());
        return true;
    }
    void FreeResource(char* data) override {
        ++frees;
        ResourceLoader::FreeResource(data);
    }
};

struct ValidCase {
    const char* what;
    Bytes file;
    int width, height, bpp;
    Bytes pixels;
};

struct InvalidCase {
    const char* what;
    Bytes file;
    int width, height, bpp;  // what the header said, kept after the rejection
};

Bytes Rle32Body() {
    // Two red-ish pixels by a run, then raw blue and green pixels (BGRA in the file).
    return {0x81, 10, 20, 30, 40, 0x01, 1, 2, 3, 4, 5, 6, 7, 8};
}

} // namespace

TEST(TGALoaderTest, DecodesTheSupportedForms) {
    Header withId = H(2, 2, 1, 24);
    withId.id = "hello";  // 5 bytes: the pixels start at byte 23
    Header mapped = H(2, 1, 1, 24);
    mapped.colorMapType = 1;
    mapped.colorMapLength = 2;
    mapped.colorMapEntryBits = 24;

    const ValidCase cases[] = {
        {"type 2, 24 bits", MakeTGA(H(2, 2, 1, 24), {1, 2, 3, 4, 5, 6}), 2, 1, 24, {3, 2, 1, 6, 5, 4}},
        {"type 2, 32 bits", MakeTGA(H(2, 1, 2, 32), {1, 2, 3, 4, 5, 6, 7, 8}), 1, 2, 32,
         {3, 2, 1, 4, 7, 6, 5, 8}},
        {"type 3, 8 bits", MakeTGA(H(3, 2, 2, 8), {9, 8, 7, 6}), 2, 2, 8, {9, 8, 7, 6}},
        {"type 3, 24 bits: grey data is not swapped", MakeTGA(H(3, 1, 1, 24), {1, 2, 3}), 1, 1, 24, {1, 2, 3}},
        {"identification field", MakeTGA(withId, {1, 2, 3, 4, 5, 6}), 2, 1, 24, {3, 2, 1, 6, 5, 4}},
        {"trailing bytes after the pixels", MakeTGA(H(2, 1, 1, 24), {1, 2, 3, 99, 99}), 1, 1, 24, {3, 2, 1}},
        {"colour map ahead of true-colour data is skipped", MakeTGA(mapped, {0, 0, 0, 0, 0, 0, 1, 2, 3}), 1, 1,
         24, {3, 2, 1}},
        {"type 10, run and raw packets", MakeTGA(H(10, 4, 1, 32), Rle32Body()), 4, 1, 32,
         {30, 20, 10, 40, 30, 20, 10, 40, 3, 2, 1, 4, 7, 6, 5, 8}},
        {"type 10 across rows", MakeTGA(H(10, 2, 2, 24), {0x83, 1, 2, 3}), 2, 2, 24,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"type 10, a run longer than the image is cut", MakeTGA(H(10, 2, 1, 24), {0xFF, 1, 2, 3}), 2, 1, 24,
         {3, 2, 1, 3, 2, 1}},
        {"type 10, a raw packet longer than the image is cut", MakeTGA(H(10, 1, 1, 24), {0x01, 1, 2, 3, 4, 5, 6}),
         1, 1, 24, {3, 2, 1}},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryLoader loader;
        loader.files["image.tga"] = c.file;
        MessageCapture messages;
        TGALoader tga;
        ASSERT_TRUE(tga.Load("image.tga", &loader));
        EXPECT_TRUE(messages.Get().empty());
        EXPECT_EQ(tga.GetWidth(), c.width);
        EXPECT_EQ(tga.GetHeight(), c.height);
        EXPECT_EQ(tga.GetBitsPerPixel(), c.bpp);
        ASSERT_NE(tga.GetPixels(), nullptr);
        ASSERT_EQ(tga.GetPixelBytes(), c.pixels.size());
        EXPECT_EQ(Bytes(tga.GetPixels(), tga.GetPixels() + tga.GetPixelBytes()), c.pixels);
        EXPECT_EQ(loader.loads, 1);
        EXPECT_EQ(loader.frees, 1);
    }
}

TEST(TGALoaderTest, RejectsMalformedAndTruncatedFiles) {
    Header longId = H(2, 1, 1, 24);
    longId.id = std::string(40, 'x');
    const Bytes rgb = {1, 2, 3};
    Header hugeMap = H(2, 1, 1, 24);
    hugeMap.colorMapType = 1;
    hugeMap.colorMapLength = 0xFFFF;
    hugeMap.colorMapEntryBits = 32;

    const InvalidCase cases[] = {
        {"empty file", {}, 0, 0, 0},
        {"17 bytes", Truncated(MakeTGA(H(2, 1, 1, 24), {}), 1), 0, 0, 0},
        {"colour-mapped (type 1)", MakeTGA(H(1, 1, 1, 8), {0}), 1, 1, 8},
        {"run-length grey (type 11)", MakeTGA(H(11, 1, 1, 8), {0x80, 5}), 1, 1, 8},
        {"16 bits", MakeTGA(H(2, 4, 3, 16), Bytes(24, 0)), 4, 3, 16},
        {"25 bits", MakeTGA(H(2, 1, 1, 25), {1, 2, 3, 4}), 1, 1, 25},
        {"15 bits", MakeTGA(H(2, 1, 1, 15), {1, 2}), 1, 1, 15},
        {"one-byte true colour", MakeTGA(H(2, 2, 1, 8), {1, 2}), 2, 1, 8},
        {"one-byte run-length true colour", MakeTGA(H(10, 1, 1, 8), {0x80, 1}), 1, 1, 8},
        {"width 0", MakeTGA(H(2, 0, 1, 24), rgb), 0, 1, 24},
        {"height 0", MakeTGA(H(3, 1, 0, 8), {1}), 1, 0, 8},
        {"pixels one byte short", MakeTGA(H(2, 2, 1, 24), {1, 2, 3, 4, 5}), 2, 1, 24},
        {"header only", MakeTGA(H(3, 2, 2, 8), {}), 2, 2, 8},
        {"identification field past the end", Truncated(MakeTGA(longId, rgb), 20), 1, 1, 24},
        {"colour map past the end", MakeTGA(hugeMap, rgb), 1, 1, 24},
        {"65535 x 65535 promised by 3 bytes", MakeTGA(H(2, 65535, 65535, 32), rgb), 65535, 65535, 32},
        {"run-length: no packets", MakeTGA(H(10, 2, 1, 24), {}), 2, 1, 24},
        {"run-length: run pixel cut short", MakeTGA(H(10, 2, 1, 24), {0x81, 1, 2}), 2, 1, 24},
        {"run-length: raw packet cut short", MakeTGA(H(10, 2, 1, 24), {0x01, 1, 2, 3, 4}), 2, 1, 24},
        {"run-length: packets end before the image", MakeTGA(H(10, 3, 1, 24), {0x81, 1, 2, 3}), 3, 1, 24},
        {"run-length: 65535 x 65535 from one packet", MakeTGA(H(10, 65535, 65535, 32), {0xFF, 1, 2, 3, 4}),
         65535, 65535, 32},
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryLoader loader;
        loader.files["bad.tga"] = c.file;
        CountingAllocator counting;
        MessageCapture messages;
        TGALoader tga;
        EXPECT_FALSE(tga.Load("bad.tga", &loader));
        ASSERT_EQ(messages.Get().size(), 1u);
        EXPECT_EQ(messages.Get()[0], "Invalid TGA header");
        EXPECT_EQ(tga.GetPixels(), nullptr);
        EXPECT_EQ(tga.GetPixelBytes(), 0u);
        EXPECT_EQ(tga.GetWidth(), c.width);
        EXPECT_EQ(tga.GetHeight(), c.height);
        EXPECT_EQ(tga.GetBitsPerPixel(), c.bpp);
        EXPECT_EQ(loader.frees, 1);
        // Nothing bigger than the file itself was ever asked for.
        EXPECT_LE(counting.largest, c.file.size() + 1);
        EXPECT_EQ(counting.Outstanding(), 0);
    }
}

TEST(TGALoaderTest, UnreadableResourceAndReuse) {
    MemoryLoader loader;
    loader.files["a.tga"] = MakeTGA(H(3, 1, 1, 8), {42});
    loader.files["b.tga"] = MakeTGA(H(2, 2, 1, 24), {1, 2, 3, 4, 5, 6});
    loader.files["bad.tga"] = MakeTGA(H(2, 1, 1, 16), {1, 2});
    CountingAllocator counting;
    {
        TGALoader tga;
        MessageCapture messages;
        EXPECT_FALSE(tga.Load("missing.tga", &loader));
        ASSERT_EQ(messages.Get().size(), 2u);  // the loader's two messages only
        EXPECT_EQ(messages.Get()[0], "Failed to load the following resource:");
        EXPECT_EQ(tga.GetPixels(), nullptr);
        EXPECT_EQ(loader.frees, 0);
        EXPECT_FALSE(tga.Load("a.tga", nullptr));

        // A second load replaces the first image; a failed one leaves none.
        ASSERT_TRUE(tga.Load("a.tga", &loader));
        EXPECT_EQ(tga.GetPixels()[0], 42);
        ASSERT_TRUE(tga.Load("b.tga", &loader));
        EXPECT_EQ(tga.GetWidth(), 2);
        EXPECT_EQ(tga.GetPixels()[0], 3);
        EXPECT_EQ(counting.Outstanding(), 1);
        EXPECT_FALSE(tga.Load("bad.tga", &loader));
        EXPECT_EQ(tga.GetPixels(), nullptr);
        EXPECT_EQ(counting.Outstanding(), 0);
        ASSERT_TRUE(tga.Load("a.tga", &loader));
        EXPECT_EQ(counting.Outstanding(), 1);
    }
    // The destructor returns the last image to the allocator.
    EXPECT_EQ(counting.Outstanding(), 0);
    EXPECT_EQ(loader.loads, loader.frees + 1);
}

TEST(TGALoaderTest, DecodeFromMemory) {
    const Bytes file = MakeTGA(H(10, 3, 1, 24), {0x82, 7, 8, 9});
    TGALoader tga;
    ASSERT_TRUE(tga.Decode(file.data(), file.size()));
    EXPECT_EQ(Bytes(tga.GetPixels(), tga.GetPixels() + 9), (Bytes{9, 8, 7, 9, 8, 7, 9, 8, 7}));
    MessageCapture messages;
    EXPECT_FALSE(tga.Decode(nullptr, 100));
    EXPECT_EQ(messages.Count("Invalid TGA header"), 1u);
    EXPECT_EQ(tga.GetPixels(), nullptr);
}
