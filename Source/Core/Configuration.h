#pragma once
// The process-wide settings store, filled from "Zelmar.config" and by the application.
// No lock: written during initialisation and configuration, read mostly in constructors.

#include <string>

namespace Zelmar {

class ResourceLoader;

/// One setting, parsed once when stored.
struct ConfigEntry {
    std::string text;
    int intValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    bool boolValue = false;

    explicit ConfigEntry(const char* value);
};

/// Where "wave-gravity-force" (m/s²) means something: every reader takes the same range.
constexpr double kMinWaveGravity = 0.01;
constexpr double kMaxWaveGravity = 1000;

/// Leading floating-point number of `text` in the "C" locale; 0 when there is none.
double LocaleSafeAtoF(const char* text);

class Configuration {
public:
    /// Raises the environment count; the first raise loads "Zelmar.config".
    static bool Initialize(ResourceLoader* loader);
    /// Lowers the count; the last one clears the store.
    static void Destroy();
    /// Clears the store and parses the settings file `fileName`.
    static bool Load(const std::string& fileName, ResourceLoader* loader);
    /// Parses settings text (the file syntax) into the store without clearing it.
    static void Parse(const char* text, size_t length);
    static void Set(const char* key, const char* value);
    static const ConfigEntry* GetConfigEntry(const char* key);
    static bool GetStringValue(const char* key, const char*& out);
    static bool GetDoubleValue(const char* key, double& out);
    static bool GetFloatValue(const char* key, float& out);
    static bool GetIntValue(const char* key, int& out);
    static bool GetBoolValue(const char* key, bool& out);
    /// A number that means something only within [lo, hi]: a stored value outside it (or
    /// not a number) is reported, naming the key, and `out` keeps its in-code default.
    /// True when the key was read and taken.
    static bool GetDoubleInRange(const char* key, double& out, double lo, double hi);
    static bool GetFloatInRange(const char* key, float& out, float lo, float hi);
    static bool GetIntInRange(const char* key, int& out, int lo, int hi);
    static void Clear();
    static int GetRefCount();
    static size_t Size();
};

} // namespace Zelmar
