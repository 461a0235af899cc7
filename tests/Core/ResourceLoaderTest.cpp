#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "Core/ScrubPath.h"
#include "CoreTestSupport.h"
#include "ResourceLoader.h"

using namespace Zelmar;
using ZelmarTest::CountingAllocator;
using ZelmarTest::MessageCapture;
using ZelmarTest::TempDir;

namespace {
const char* const kFailed = "Failed to load the following resource:";

void ExpectLoadFailure(const MessageCapture& messages, const std::string& path) {
    ASSERT_EQ(messages.Get().size(), 2u);
    EXPECT_EQ(messages.Get()[0], kFailed);
    EXPECT_EQ(messages.Get()[1], path);
}
} // namespace

TEST(ScrubPathTest, SeparatorsAreUnifiedAndCollapsed) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\data\\\\res", "C:/data/res"},
        {"//server/share", "//server/share"},
        {"\\\\server\\share", "//server/share"},
        {"///a//b", "///a/b"},
        {"a//b///c\\\\/d", "a/b/c/d"},
        {"res/./../x", "res/./../x"},
        {"plain", "plain"},
        {"", ""},
        {"end//", "end/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScrubPath(c.in), c.out) << c.in;
}

TEST(ResourceLoaderTest, DirectoryIsScrubbedWithOneTrailingSlash) {
    ResourceLoader loader("C:\\data\\\\res");
    EXPECT_STREQ(loader.GetResourceDirPath(), "C:/data/res/");
    loader.SetResourceDirPath("../../Resources");
    EXPECT_STREQ(loader.GetResourceDirPath(), "../../Resources/");
    loader.SetResourceDirPath("../../Resources/", true);
    EXPECT_STREQ(loader.GetResourceDirPath(), "../../Resources/");
}

TEST(ResourceLoaderTest, TextAndBinaryLoads) {
    TempDir dir;
    dir.Write("empty.txt", "");
    dir.Write("ten.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
    dir.Write("textures/foam.tga", "foam");
    ResourceLoader loader(dir.Path().c_str());
    CountingAllocator counting;
    char* data = nullptr;
    unsigned int size = 99;

    // An empty text file: one byte holding the terminator.
    ASSERT_TRUE(loader.LoadResource("empty.txt", data, size, true));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(data[0], 0);
    loader.FreeResource(data);

    // Binary: the bytes exactly, no terminator counted.
    ASSERT_TRUE(loader.LoadResource("ten.bin", data, size, false));
    EXPECT_EQ(size, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(data[i], i);
    loader.FreeResource(data);

    // Backslashes in the name are separators too.
    ASSERT_TRUE(loader.LoadResource("textures\\foam.tga", data, size, true));
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(data, "foam");
    loader.FreeResource(data);
    loader.FreeResource(nullptr);

    // Every buffer came from, and went back to, the process allocator.
    EXPECT_EQ(counting.allocations, 3);
    EXPECT_EQ(counting.Outstanding(), 0);
}

TEST(ResourceLoaderTest, MissingFileAndDirectoryReportExactlyTwoMessages) {
    TempDir dir;
    dir.Write("sub/file.txt", "x");
    ResourceLoader loader((dir.Path() + "//").c_str());
    for (const char* name : {"missing.glsl", "sub", "sub/"}) {
        SCOPED_TRACE(name);
        MessageCapture messages;
        char* data = reinterpret_cast<char*>(&loader);
        unsigned int size = 7;
        EXPECT_FALSE(loader.LoadResource(name, data, size, true));
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        ExpectLoadFailure(messages, ScrubPath(dir.Path() + "/" + name));
    }
}

TEST(ResourceLoaderTest, SizesThatDoNotFitTheSizeTypeAreRefused) {
    // A sparse file of 4 GiB - 1 bytes: with the terminator it no longer fits an
    // unsigned int, so the load must fail before allocating or reading anything.
    TempDir dir;
    const std::string path = dir.Write("huge.bin", "");
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(UINT_MAX)), 0);
    close(fd);

    ResourceLoader loader(dir.Path().c_str());
    CountingAllocator counting;
    MessageCapture messages;
    char* data = nullptr;
    unsigned int size = 0;
    EXPECT_FALSE(loader.LoadResource("huge.bin", data, size, true));
    EXPECT_EQ(data, nullptr);
    ExpectLoadFailure(messages, dir.Path() + "/huge.bin");
    EXPECT_EQ(counting.allocations, 0);
}

TEST(ResourceLoaderTest, NullPathLeavesNoDirectoryAndEveryLoadFails) {
    MessageCapture messages;
    ResourceLoader loader(nullptr);
    ASSERT_EQ(messages.Get().size(), 1u);
    EXPECT_EQ(messages.Get()[0], "Null path passed into ResourceLoader constructor");
    EXPECT_EQ(loader.GetResourceDirPath(), nullptr);

    // "etc/passwd" exists below the root: it must not be read from there.
    for (bool text : {true, false}) {
        messages.Clear();
        char* data = nullptr;
        unsigned int size = 5;
        EXPECT_FALSE(loader.LoadResource("etc/passwd", data, size, text));
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        ASSERT_EQ(messages.Get().size(), 2u);
        EXPECT_EQ(messages.Get()[0], kFailed);
    }

    // Setting a folder later makes the loader usable.
    TempDir dir;
    dir.Write("a.txt", "a");
    loader.SetResourceDirPath(dir.Path().c_str());
    ScopedResource res("a.txt", &loader);
    EXPECT_STREQ(res.Data(), "a");
}

namespace {
// A loader serving one text from memory, counting the calls that reach it.
class MemoryLoader : public ResourceLoader {
public:
    MemoryLoader() : ResourceLoader("/nonexistent") {}
    bool LoadResource(const char* name, char*& data, unsigned int& size, bool) override {
        ++loads;
        data = nullptr;
        size = 0;
        if (std::strcmp(name, "shader.glsl") != 0) return false;
        data = static_cast<char*>(Allocator::sAllocator->alloc(6));
        std::memcpy(data, "void;", 6);
        size = 6;
        return true;
    }
    void FreeResource(char* data) override {
        ++frees;
        ResourceLoader::FreeResource(data);
    }
    int loads = 0, frees = 0;
};
} // namespace

TEST(ScopedResourceTest, LoadsAndFreesThroughTheVirtualOperations) {
    MemoryLoader loader;
    {
        ScopedResource res("shader.glsl", &loader);
        EXPECT_STREQ(res.Data(), "void;");
        EXPECT_EQ(res.Size(), 6u);
    }
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(loader.frees, 1);
    {
        ScopedResource missing("other.glsl", &loader);
        EXPECT_EQ(missing.Data(), nullptr);
        ScopedResource noLoader("shader.glsl", nullptr);
        EXPECT_EQ(noLoader.Data(), nullptr);
        ScopedResource noName(nullptr, &loader);
        EXPECT_EQ(noName.Data(), nullptr);
    }
    EXPECT_EQ(loader.loads, 2);
    EXPECT_EQ(loader.frees, 1);
}
