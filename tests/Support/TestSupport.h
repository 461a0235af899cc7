#pragma once
// Scaffolding shared by the test folders: message capture, throw-away folders and a
// counting allocator. Each undoes what it installed when it goes out of scope, so a
// failed assertion cannot leave a dangling callback or allocator behind for later tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MemAlloc.h"
#include "Utils.h"

namespace ZelmarTest {

/// Collects every library message while it lives. Captures nest: the innermost one
/// collects, and the one outside it takes over again when it ends.
class MessageCapture {
public:
    MessageCapture() : outer(Current()) {
        Current() = this;
        Zelmar::Utils::SetDebugMsgCB(&Record);
    }
    ~MessageCapture() {
        Current() = outer;
        if (!outer) Zelmar::Utils::SetDebugMsgCB(nullptr);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<std::string>& Get() const { return messages; }
    /// The list itself, for tests that inspect or clear it directly.
    std::vector<std::string>& Messages() { return messages; }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& m : messages) n += m == text;
        return n;
    }
    bool Logged(const std::string& text) const { return Count(text) > 0; }
    void Clear() { messages.clear(); }

private:
    static MessageCapture*& Current() {
        static MessageCapture* current = nullptr;
        return current;
    }
    static void Record(const char* m) {
        if (Current()) Current()->messages.push_back(m ? m : "");
    }

    MessageCapture* outer;
    std::vector<std::string> messages;
};

/// A fresh directory below the system temp folder, removed with everything in it. Path()
/// is empty when it could not be made; nothing is then written anywhere.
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
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    /// Writes `bytes` to `relative` (folders created as needed); returns the full path.
    std::string Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path full = Prepare(relative);
        if (full.empty()) return std::string();
        std::ofstream out(full, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return full.string();
    }
    /// Copies the file `from` to `relative`, replacing what is there; returns the full path.
    std::string Copy(const std::string& from, const std::string& relative) const {
        const std::filesystem::path full = Prepare(relative);
        if (full.empty()) return std::string();
        std::filesystem::copy_file(from, full,
                                   std::filesystem::copy_options::overwrite_existing);
        return full.string();
    }

private:
    std::filesystem::path Prepare(const std::string& relative) const {
        if (path.empty()) return std::filesystem::path();
        const std::filesystem::path full = std::filesystem::path(path) / relative;
        std::filesystem::create_directories(full.parent_path());
        return full;
    }

    std::string path;
};

/// Counts what goes through it; installs itself as the process allocator while alive. It
/// can be told to refuse requests (return null) from a given size up, to drive the
/// library's out-of-memory paths; refused requests are counted apart.
class CountingAllocator : public Zelmar::Allocator {
public:
    CountingAllocator() : previous(Zelmar::Allocator::sAllocator) {
        Zelmar::Allocator::sAllocator = this;
    }
    ~CountingAllocator() override { Zelmar::Allocator::sAllocator = previous; }
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    void* alloc(size_t bytes) override {
        if (bytes >= refuseFrom) {
            if (grantLarge > 0) {
                --grantLarge;
            } else {
                ++refused;
                return nullptr;
            }
        }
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
    int refused = 0;
    size_t largest = 0;
    /// Requests of at least refuseFrom bytes fail, once grantLarge of them were granted.
    size_t refuseFrom = static_cast<size_t>(-1);
    int grantLarge = 0;

private:
    Zelmar::Allocator* previous;
};

} // namespace ZelmarTest
