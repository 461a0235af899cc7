#include "ZelmarCommon.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "Configuration.h"

namespace Zelmar {
namespace Utils {

namespace {
std::atomic<void (*)(const char*)> messageCallback{nullptr};
}

void SetDebugMsgCB(void (*callback)(const char*)) { messageCallback = callback; }

void DebugMsg(const char* message) {
    if (!message) return;
    bool enabled = true, alerts = false, console = false;
    Configuration::GetBoolValue("enable-debug-messages", enabled);
    Configuration::GetBoolValue("enable-debug-alert-messages", alerts);
    Configuration::GetBoolValue("enable-debug-messages-to-console", console);
    if (!enabled && !console) return;  // alerts alone show nothing on this platform

    if (auto cb = messageCallback.load()) {
        cb(message);
        return;
    }
    const std::string line = std::string("ZELMAR: ") + message + "\n";
    std::printf("%s\n", line.c_str());
}

void ClearGLErrors(Stream*) {}

bool PrintGLErrors(const char*, int, Stream*) { return true; }

int Sprintf(char* buffer, size_t size, const char* format, float value) {
    return std::snprintf(buffer, size, format, static_cast<double>(value));
}

int Sprintf(char* buffer, size_t size, const char* format, double value) {
    return std::snprintf(buffer, size, format, value);
}

int Sprintf(char* buffer, size_t size, const char* format, int value) {
    return std::snprintf(buffer, size, format, value);
}

} // namespace Utils
} // namespace Zelmar
