#pragma once
// Reads the library's resource files (settings, shaders, textures). Derive from it to
// serve resources from elsewhere: every reader goes through the virtual operations.

#include "MemAlloc.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// Loads files from the resources folder by name. One loader may serve several
/// environments; it must outlive them. Loads may run on any thread.
class ZELMAR_API ResourceLoader : public MemObject {
public:
    /// `path` is the resources folder; a null path is reported and every load then fails.
    /// `flag` is accepted for compatibility and has no effect.
    explicit ResourceLoader(const char* path, bool flag = false);
    ~ResourceLoader() override;

    /// Sets the resources folder (copied); stored with "/" separators and a trailing "/".
    virtual void SetResourceDirPath(const char* path, bool flag = false);
    /// The stored folder (owned by the loader), or null when none was ever set.
    virtual const char* GetResourceDirPath() const;
    /// Loads `name` below the folder into a buffer from Allocator::sAllocator, which the
    /// caller returns with FreeResource. With `nullTerminate` the file is read as text and
    /// `size` counts the added terminator. On failure reports the path and returns false
    /// with data null and size 0. May be called from any thread.
    virtual bool LoadResource(const char* name, char*& data, unsigned int& size,
                              bool nullTerminate);
    /// Releases a buffer returned by LoadResource; null is ignored.
    virtual void FreeResource(char* data);

private:
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    char* resourceDir = nullptr;
};

/// Loads a text resource for the lifetime of the holder.
class ZELMAR_API ScopedResource {
public:
    /// Loads `name` through `loader` (not owned; must outlive the holder). A null name or
    /// loader, or a failed load, leaves Data() null.
    ScopedResource(const char* name, ResourceLoader* loader);
    ~ScopedResource();
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

    /// The NUL-terminated text, or null when nothing was loaded.
    const char* Data() const { return data; }
    /// Bytes loaded, terminator included.
    unsigned int Size() const { return size; }

private:
    ResourceLoader* loader;
    char* data = nullptr;
    unsigned int size = 0;
};

} // namespace Zelmar
