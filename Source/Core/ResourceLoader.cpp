#include "ResourceLoader.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "ScrubPath.h"
#include "Utils.h"

namespace Zelmar {

namespace {

char* CopyToAllocator(const std::string& s) {
    char* p = static_cast<char*>(Allocator::sAllocator->alloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void ReportLoadFailure(const std::string& path) {
    Utils::DebugMsg("Failed to load the following resource:");
    Utils::DebugMsg(path.c_str());
}

// The file's length, or -1 when it is not a regular file or cannot be measured.
long FileLength(FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long len = std::ftell(f);
    if (len < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return len;
}

} // namespace

std::string ScrubPath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    bool leading = true;
    bool lastWasSeparator = false;
    for (char c : path) {
        const bool sep = c == '/' || c == '\\';
        if (sep) {
            // A run at the very start is kept in full (UNC and network paths).
            if (leading || !lastWasSeparator) out.push_back('/');
        } else {
            leading = false;
            out.push_back(c);
        }
        lastWasSeparator = sep;
    }
    return out;
}

ResourceLoader::ResourceLoader(const char* path, bool flag) {
    if (!path) {
        Utils::DebugMsg("Null path passed into ResourceLoader constructor");
        return;
    }
    SetResourceDirPath(path, flag);
}

ResourceLoader::~ResourceLoader() {
    if (resourceDir) Allocator::sAllocator->dealloc(resourceDir);
}

void ResourceLoader::SetResourceDirPath(const char* path, bool) {
    if (!path) return;
    char* fresh = CopyToAllocator(ScrubPath(std::string(path) + "/"));
    if (!fresh) return;
    if (resourceDir) Allocator::sAllocator->dealloc(resourceDir);
    resourceDir = fresh;
}

const char* ResourceLoader::GetResourceDirPath() const { return resourceDir; }

bool ResourceLoader::LoadResource(const char* name, char*& data, unsigned int& size,
                                  bool nullTerminate) {
    data = nullptr;
    size = 0;
    const std::string fullPath =
        ScrubPath(std::string(resourceDir ? resourceDir : "") + "/" + (name ? name : ""));
    // Without a directory there is nothing to load from: never fall back to the root.
    if (!resourceDir || !name) {
        ReportLoadFailure(fullPath);
        return false;
    }

    FILE* f = std::fopen(fullPath.c_str(), nullTerminate ? "rt" : "rb");
    if (!f) {
        ReportLoadFailure(fullPath);
        return false;
    }
    const long len = FileLength(f);
    const unsigned long long needed =
        static_cast<unsigned long long>(len) + (nullTerminate ? 1u : 0u);
    if (len < 0 || needed > UINT_MAX) {
        std::fclose(f);
        ReportLoadFailure(fullPath);
        return false;
    }
    char* buffer = static_cast<char*>(Allocator::sAllocator->alloc(needed > 0 ? needed : 1));
    if (!buffer) {
        std::fclose(f);
        ReportLoadFailure(fullPath);
        return false;
    }
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(len), f);
    std::fclose(f);
    size = static_cast<unsigned int>(got);
    if (nullTerminate) {
        buffer[got] = 0;
        ++size;
    }
    data = buffer;
    return true;
}

void ResourceLoader::FreeResource(char* data) {
    if (data) Allocator::sAllocator->dealloc(data);
}

ScopedResource::ScopedResource(const char* name, ResourceLoader* l) : loader(l) {
    if (name && loader) loader->LoadResource(name, data, size, true);
}

ScopedResource::~ScopedResource() {
    if (data) loader->FreeResource(data);
}

} // namespace Zelmar
