#pragma once
// Shared fixtures of the core tests: message capture, temporary folders, a counting
// allocator and a clean settings store.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "MemAlloc.h"
#include "Utils.h"

namespace ZelmarTest {

/// Routes library messages into a list for the lifetime of the object.
class MessageCapture {
public:
    MessageCapture() {
        Messages().clear();
        Zelmar::Utils::SetDebugMsgCB(&Record);
    }
    ~MessageCapture() {
        Zelmar::Utils::SetDebugMsgCB(nullptr);
        Messages().clear();
    }
    const std::vector<std::string>& Get() const { return Messages(); }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& m : Messages()) n += m == text;
        return n;
    }
    void Clear() { Messages().clear(); }

private:
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Record(const char* m) { Messages().push_back(m); }
};

/// A fresh directory below the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelmar-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    const std::string& Path() const { return path; }
    /// Writes `bytes` to `relative` (folders created as needed); returns the full path.
    std::string Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path full = std::filesystem::path(path) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return full.string();
    }

private:
    std::string path;
};

/// Counts what goes through it; installs itself as the process allocator while alive.
class CountingAllocator : public Zelmar::Allocator {
public:
    CountingAllocator() : previous(Zelmar::Allocator::sAllocator) { Zelmar::Allocator::sAllocator = this; }
    ~CountingAllocator() override { Zelmar::Allocator::sAllocator = previous; }
    void* alloc(size_t bytes) override {
        ++allocations;
        if (bytes > largest) largest = bytes;
        return Zelmar::Allocator::alloc(bytes);
    }
    void dealloc(void* p) override {
        if (p) ++deallocations;
        Zelmar::Allocator::dealloc(p);
    }
    int Outstanding() const { return allocations - deallocations; }

    int allocations = 0;
    int deallocations = 0;
    size_t largest = 0;

private:
    Zelmar::Allocator* previous;
};

/// Starts and ends every test with an empty settings store and a zero reference count.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        while (Zelmar::Configuration::GetRefCount() > 0) Zelmar::Configuration::Destroy();
        Zelmar::Configuration::Clear();
    }
    static void Parse(const std::string& text) { Zelmar::Configuration::Parse(text.data(), text.size()); }
};

} // namespace ZelmarTest
