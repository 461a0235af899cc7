#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <cstdio>

#include "Core/ResourceFileNames.h"
#include "ResourceLoader.h"
#include "Utils.h"

namespace Zelmar {

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const char* path) {
    if (!path) return false;
    std::lock_guard<std::mutex> lock(mutex);
    void* h = dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    if (!h) {
        // dlerror() may return null.
        const char* text = dlerror();
        if (!handle) error = text ? text : "unknown error";
        return false;
    }
    if (handle) {
        // Keep one loader reference however often we are opened; the count tracks the rest.
        // A different library under a new path is not taken: back ends already hold
        // objects of the loaded one.
        dlclose(h);
    } else {
        handle = h;
        error.clear();
    }
    ++openCount;
    return true;
}

void DynamicLibrary::Close() {
    std::lock_guard<std::mutex> lock(mutex);
    if (openCount <= 0) return;
    if (--openCount > 0) return;
    if (handle) dlclose(handle);
    handle = nullptr;
}

void* DynamicLibrary::GetProcAddress(const char* name) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

const char* DynamicLibrary::GetErrorMessage() const {
    std::lock_guard<std::mutex> lock(mutex);
    return handle ? "" : error.c_str();
}

int DynamicLibrary::GetOpenCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return openCount;
}

bool DynamicLibrary::IsLoaded() const {
    std::lock_guard<std::mutex> lock(mutex);
    return handle != nullptr;
}

std::string PluginPath(ResourceLoader* loader, const char* baseName) {
    const char* dir = loader ? loader->GetResourceDirPath() : nullptr;
    // Without a folder there is no path: never fall back to one relative to the working
    // directory, which would load whatever library happens to be there.
    if (!dir || !*dir) return std::string();
    return std::string(dir) + "linux/x64/" + baseName + Utils::GetDLLSuffix() + ".so";
}

bool OpenPlugin(DynamicLibrary& library, const std::string& path, const char* displayName) {
    if (!path.empty() && library.Open(path.c_str())) return true;
    char msg[256];
    snprintf(msg, sizeof msg, "(INFO) Failed to load the %s dll.", displayName);
    Utils::DebugMsg(msg);
    const char* why = path.empty() ? "No resources folder is set." : library.GetErrorMessage();
    Utils::DebugMsg(why);
    Utils::DebugMsg("The DLL path we attempted to load was:");
    Utils::DebugMsg(path.c_str());
    return false;
}

} // namespace Zelmar
