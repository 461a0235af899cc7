// Feeds arbitrary bytes to the settings-file parser.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Core/Configuration.h"
#include "Utils.h"

using namespace Zelmar;

namespace {
void Quiet(const char*) {}

// The first key the text could define: printable bytes of the first line up to "=".
std::string FirstKey(const char* text, size_t size) {
    std::string key;
    for (size_t i = 0; i < size && text[i] != '\n' && i < 1023; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            if (!key.empty()) break;
            continue;
        }
        if (c >= 0x21 && c <= 0x7D) key.push_back(static_cast<char>(c));
    }
    return key;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Utils::SetDebugMsgCB(&Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    Configuration::Clear();
    Configuration::Parse(text, size);

    // Without any "=" nothing can be stored.
    if (!std::memchr(text, '=', size) && Configuration::Size() != 0) __builtin_trap();

    // Read whatever the first line stored through every view.
    const std::string key = FirstKey(text, size);
    const char* s = nullptr;
    int i = 0;
    double d = 0;
    float f = 0;
    bool b = false;
    if (Configuration::GetStringValue(key.c_str(), s)) {
        if (!s || std::strlen(s) > 1023) __builtin_trap();
        Configuration::GetIntValue(key.c_str(), i);
        Configuration::GetDoubleValue(key.c_str(), d);
        Configuration::GetFloatValue(key.c_str(), f);
        Configuration::GetBoolValue(key.c_str(), b);
    }
    Configuration::Clear();
    return 0;
}
