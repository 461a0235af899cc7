#pragma once
// A shared library opened at run time (the accelerated FFT plug-ins and the vendor
// runtimes they need), with an open count so several back ends can share one.

#include <mutex>
#include <string>

#include "MemAlloc.h"
#include "Utils.h"

namespace Zelmar {

class ResourceLoader;

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    /// Drops one open, like Close.
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// Loads `path` (RTLD_LAZY | RTLD_GLOBAL). Only a successful open counts, so every
    /// open is matched by one Close; opening again while loaded adds to the count and
    /// keeps the library already loaded.
    bool Open(const char* path);
    /// Drops one open; the last one unloads the library. Nothing happens when nothing is
    /// open.
    void Close();
    /// The symbol's address, or null when it is missing or nothing is loaded.
    void* GetProcAddress(const char* name) const;
    /// Why the last Open failed, while nothing is loaded; empty otherwise. Never null.
    const char* GetErrorMessage() const;
    int GetOpenCount() const;
    bool IsLoaded() const;
    explicit operator bool() const { return IsLoaded(); }

private:
    mutable std::mutex mutex;
    void* handle = nullptr;
    int openCount = 0;
    std::string error;
};

/// The plug-in path below the loader's resources folder: "linux/x64/" + base name +
/// Utils::GetDLLSuffix() + ".so". Empty when the loader has no folder.
std::string PluginPath(ResourceLoader* loader, const char* baseName);

/// Opens a plug-in at `path` into `library`; on failure reports
/// "(INFO) Failed to load the <displayName> dll.", the error text and the path.
bool OpenPlugin(DynamicLibrary& library, const std::string& path, const char* displayName);

/// Owns the interface object a plug-in's factory made. Reset releases it, then deletes it
/// through its virtual destructor; call it before the plug-in is closed, since the
/// object's code goes with the plug-in.
template <class Interface>
class PluginInterface {
public:
    using Factory = Interface* (*)(Allocator* allocator);

    PluginInterface() = default;
    ~PluginInterface() { Reset(); }
    PluginInterface(const PluginInterface&) = delete;
    PluginInterface& operator=(const PluginInterface&) = delete;

    /// Replaces the held object by a new one from `factory` (null when the plug-in or its
    /// entry point is missing), made with the library's allocator. Reports `loaded` when
    /// an object came back; otherwise reports `missing` and returns false.
    bool Create(Factory factory, const char* missing, const char* loaded) {
        Reset();
        object = factory ? factory(Allocator::sAllocator) : nullptr;
        Utils::DebugMsg(object ? loaded : missing);
        return object != nullptr;
    }
    void Reset() {
        if (!object) return;
        object->Release();
        delete object;
        object = nullptr;
    }
    Interface* operator->() const { return object; }
    Interface* Get() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    Interface* object = nullptr;
};

} // namespace Zelmar
