#include "Configuration.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include "ResourceLoader.h"
#include "Utils.h"

namespace Zelmar {

namespace {

const char* const kSettingsFile = "Zelmar.config";
const size_t kMaxLineLength = 1023;

// Transparent comparison: a lookup by const char* builds no temporary std::string.
using SettingsMap = std::map<std::string, std::unique_ptr<ConfigEntry>, std::less<>>;

SettingsMap& Store() {
    static SettingsMap store;
    return store;
}

int refCount = 0;

// Keeps the printable bytes "!" to "}" and splits at "=" as strtok would.
void ParseLine(const char* line, size_t length) {
    std::string kept;
    kept.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x21 && c <= 0x7D) kept.push_back(static_cast<char>(c));
    }
    if (kept.empty() || kept[0] == '#') return;

    std::string pieces[2];
    int found = 0;
    size_t pos = 0;
    while (found < 2 && pos < kept.size()) {
        while (pos < kept.size() && kept[pos] == '=') ++pos;
        const size_t start = pos;
        while (pos < kept.size() && kept[pos] != '=') ++pos;
        if (pos > start) pieces[found++] = kept.substr(start, pos - start);
    }
    if (found < 2) return;
    Configuration::Set(pieces[0].c_str(), pieces[1].c_str());
}

} // namespace

double LocaleSafeAtoF(const char* text) {
    if (!text) return 0.0;
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    // A failed read stores 0; a number beyond the double range stores the largest double of
    // its sign (and fails too), which is the saturated value wanted.
    double value = 0.0;
    in >> value;
    return value;
}

namespace {

// Out-of-range numbers saturate instead of wrapping (an int) or being undefined (a float):
// a huge count in the file must not turn into a negative one.
int ClampToInt(long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float ClampToFloat(double v) {
    if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

} // namespace

ConfigEntry::ConfigEntry(const char* value)
    : text(value),
      intValue(ClampToInt(std::strtol(value, nullptr, 10))),
      doubleValue(LocaleSafeAtoF(value)),
      boolValue(std::strcmp(value, "yes") == 0 || std::strcmp(value, "true") == 0) {
    floatValue = ClampToFloat(doubleValue);
}

bool Configuration::Initialize(ResourceLoader* loader) {
    if (!loader) return false;
    if (++refCount <= 1) {
        if (!Load(kSettingsFile, loader)) {
            Utils::DebugMsg("Could not load Zelmar.config from the given resources directory.");
            return false;
        }
    }
    return true;
}

void Configuration::Destroy() {
    if (--refCount <= 0) {
        refCount = 0;
        Clear();
    }
}

bool Configuration::Load(const std::string& fileName, ResourceLoader* loader) {
    if (!loader) return false;
    Clear();
    char* data = nullptr;
    unsigned int size = 0;
    if (!loader->LoadResource(fileName.c_str(), data, size, true) || !data) return false;
    Parse(data, size > 0 ? size - 1 : 0);
    loader->FreeResource(data);
    return true;
}

void Configuration::Parse(const char* text, size_t length) {
    size_t pos = 0;
    while (pos < length) {
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', length - pos));
        const size_t end = nl ? static_cast<size_t>(nl - text) : length;
        // An over-long line is cut, not fatal: the lines after it are still read.
        ParseLine(text + pos, std::min(end - pos, kMaxLineLength));
        pos = end + 1;
    }
}

void Configuration::Set(const char* key, const char* value) {
    if (!key || !value) return;
    Store()[key] = std::make_unique<ConfigEntry>(value);
}

const ConfigEntry* Configuration::GetConfigEntry(const char* key) {
    auto& store = Store();
    if (!key) {
        if (!store.empty()) Utils::DebugMsg("Null configuration key received in Configuration::GetConfigEntry");
        return nullptr;
    }
    auto it = store.find(std::string_view(key));
    return it == store.end() ? nullptr : it->second.get();
}

bool Configuration::GetStringValue(const char* key, const char*& out) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    out = e->text.c_str();
    return true;
}

bool Configuration::GetDoubleValue(const char* key, double& out) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    out = e->doubleValue;
    return true;
}

bool Configuration::GetFloatValue(const char* key, float& out) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    out = e->floatValue;
    return true;
}

bool Configuration::GetIntValue(const char* key, int& out) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    out = e->intValue;
    return true;
}

bool Configuration::GetBoolValue(const char* key, bool& out) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    out = e->boolValue;
    return true;
}

namespace {

// The text of a number ("12", "-0.5", ".5e3"). Anything else ("abc", "", and "inf" or
// "nan", which the store cannot read either) reads as 0, which is not what was written.
bool IsNumberText(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i < text.size() && text[i] == '.') ++i;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

void ReportOutOfRange(const char* key, const ConfigEntry& e, double lo, double hi,
                      double fallback) {
    char msg[320];
    snprintf(msg, sizeof msg, "%s = %.40s ignored: it must lie between %g and %g; %g is used.",
             key, e.text.c_str(), lo, hi, fallback);
    Utils::DebugMsg(msg);
}

} // namespace

bool Configuration::GetDoubleInRange(const char* key, double& out, double lo, double hi) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    if (!IsNumberText(e->text) || !(e->doubleValue >= lo && e->doubleValue <= hi)) {
        ReportOutOfRange(key, *e, lo, hi, out);
        return false;
    }
    out = e->doubleValue;
    return true;
}

bool Configuration::GetFloatInRange(const char* key, float& out, float lo, float hi) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    if (!IsNumberText(e->text) || !(e->floatValue >= lo && e->floatValue <= hi)) {
        ReportOutOfRange(key, *e, lo, hi, out);
        return false;
    }
    out = e->floatValue;
    return true;
}

bool Configuration::GetIntInRange(const char* key, int& out, int lo, int hi) {
    const ConfigEntry* e = GetConfigEntry(key);
    if (!e) return false;
    // The whole-number reading of a huge or fractional text is not what was written.
    if (!IsNumberText(e->text) || !(e->doubleValue >= lo && e->doubleValue <= hi) ||
        e->intValue < lo || e->intValue > hi) {
        ReportOutOfRange(key, *e, lo, hi, out);
        return false;
    }
    out = e->intValue;
    return true;
}

void Configuration::Clear() { Store().clear(); }

int Configuration::GetRefCount() { return refCount; }

size_t Configuration::Size() { return Store().size(); }

} // namespace Zelmar
