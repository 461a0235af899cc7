// Checks the delivered settings file against the library's code: every key that a
// source file reads through a typed getter must be named in Resources/Zelmar.config,
// so that a misspelt key cannot silently fall back to its in-code default.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "CoreTestSupport.h"
#include "ResourceLoader.h"

using namespace Zelmar;
namespace fs = std::filesystem;

namespace {

const char* const kConfigPath = "Resources/Zelmar.config";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int LineOf(const std::string& text, size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

struct Use {
    std::string where;  // file:line
    std::string call;   // the start of the call, for calls whose key cannot be found
};

struct Scan {
    std::map<std::string, std::vector<std::string>> keys;  // key -> file:line list
    std::vector<Use> unresolved;
    int files = 0;
};

std::string RegexEscape(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

// The key a call reads: a literal at the call, or a named constant of the same file
// initialised with a literal. "forwarded" is set for a getter handed its key by its own
// caller (a const char* or string parameter), which this check cannot follow.
bool ResolveKey(const std::string& text, const std::string& args, std::string& key, bool& forwarded) {
    static const std::regex literal(R"(^"((?:[^"\\]|\\.)*)\")");
    static const std::regex identifier(R"(^([A-Za-z_]\w*)\s*,)");
    forwarded = false;
    std::smatch m;
    if (std::regex_search(args, m, literal)) {
        key = m[1].str();
        return true;
    }
    if (!std::regex_search(args, m, identifier)) return false;
    const std::string name = RegexEscape(m[1].str());
    const std::regex constant("\\b" + name + R"(\s*(?:\[\s*\])?\s*=\s*"((?:[^"\\]|\\.)*)\")");
    if (std::regex_search(text, m, constant)) {
        key = m[1].str();
        return true;
    }
    const std::regex parameter(R"((?:const\s+char\s*\*|std::string\s*&|const\s+std::string\s*&)\s*)" + name +
                               R"(\s*[,)])");
    forwarded = std::regex_search(text, parameter);
    return false;
}

// Every Configuration::Get*Value call in Source/ with the key it reads.
Scan ScanSources() {
    Scan scan;
    const fs::path root = fs::path(ZELMAR_SOURCE_DIR) / "Source";
    const std::regex call(R"(Configuration\s*::\s*Get(String|Double|Float|Int|Bool)Value\s*\(\s*)");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++scan.files;
        const std::string text = ReadFile(entry.path());
        const std::string rel = fs::relative(entry.path(), ZELMAR_SOURCE_DIR).string();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
            const size_t argStart = static_cast<size_t>(it->position() + it->length());
            const std::string args = text.substr(argStart, 160);
            // The getter's own declaration or definition starts with its parameter type.
            if (args.rfind("const char", 0) == 0) continue;
            const std::string where = rel + ":" + std::to_string(LineOf(text, argStart));
            std::string key;
            bool forwarded = false;
            if (ResolveKey(text, args, key, forwarded)) {
                scan.keys[key].push_back(where);
            } else if (!forwarded) {
                scan.unresolved.push_back({where, it->str() + args.substr(0, args.find_first_of(";\n"))});
            }
        }
    }
    return scan;
}

// Keys documented as optional in the file: commented-out entries "# key = value".
std::set<std::string> OptionalKeys(const std::string& text) {
    std::set<std::string> keys;
    const std::regex entry(R"(^#\s*([a-z0-9][A-Za-z0-9-]*)\s*=)");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) keys.insert(m[1].str());
    }
    return keys;
}

class SettingsFileTest : public ZelmarTest::SettingsTest {};

} // namespace

TEST_F(SettingsFileTest, EveryKeyReadBySourceIsInTheDeliveredFile) {
    const Scan scan = ScanSources();
    ASSERT_GT(scan.files, 0) << "no sources found below " << ZELMAR_SOURCE_DIR << "/Source";
    // The scan must see the diagnostics switches, or it is not looking at the code.
    ASSERT_EQ(scan.keys.count("enable-debug-messages"), 1u) << "the source scan found nothing it should";

    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    ASSERT_TRUE(Configuration::Load("Zelmar.config", &loader)) << kConfigPath << " cannot be read";
    const std::set<std::string> optional = OptionalKeys(ReadFile(fs::path(ZELMAR_RESOURCES_DIR) / "Zelmar.config"));

    std::ostringstream missing;
    int missingCount = 0;
    for (const auto& [key, uses] : scan.keys) {
        if (Configuration::GetConfigEntry(key.c_str()) || optional.count(key)) continue;
        ++missingCount;
        missing << "  \"" << key << "\" read at";
        for (const std::string& u : uses) missing << " " << u;
        missing << "\n";
    }
    EXPECT_EQ(missingCount, 0)
        << missingCount << " settings key(s) read by the library are missing from " << kConfigPath
        << ":\n" << missing.str()
        << "Add each as \"key = default\" with a short comment in its subsystem's section (a key "
           "whose default is \"not set\" may be listed commented out: \"# key = example\"). If the "
           "key is misspelt in the code, fix the code instead.";

    std::ostringstream hidden;
    for (const Use& u : scan.unresolved) hidden << "  " << u.where << ": " << u.call << "\n";
    EXPECT_TRUE(scan.unresolved.empty())
        << "read settings with the key as a string literal in the call (or a named constant "
           "initialised with a literal in the same file), so that this test can check it; "
           "these calls build their key some other way:\n" << hidden.str();
}

TEST_F(SettingsFileTest, DeliveredFileIsWellFormed) {
    const std::string text = ReadFile(fs::path(ZELMAR_RESOURCES_DIR) / "Zelmar.config");
    ASSERT_FALSE(text.empty()) << kConfigPath << " is missing or empty";
    // Each line that is not a comment or blank must be one "key = value" setting: the
    // parser would silently skip a line without a value and keep an inline comment as
    // part of the value.
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::map<std::string, int> firstLine;
    const std::regex setting(R"(^([a-z0-9][A-Za-z0-9-]*) = ([^ #=]+)$)");
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        if (!std::regex_match(line, m, setting)) {
            ADD_FAILURE() << kConfigPath << ":" << number << ": not a \"key = value\" line: " << line;
            continue;
        }
        const auto [it, fresh] = firstLine.emplace(m[1].str(), number);
        EXPECT_TRUE(fresh) << kConfigPath << ":" << number << ": \"" << m[1].str()
                           << "\" is already set at line " << it->second;
    }
    EXPECT_GT(firstLine.size(), 100u);

    // The values a few readers depend on.
    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    ASSERT_TRUE(Configuration::Initialize(&loader));
    const char* planning = nullptr;
    ASSERT_TRUE(Configuration::GetStringValue("fft-cpu-planning", planning));
    EXPECT_STREQ(planning, "measure");
    double adjustment = -1, visibility = 0;
    ASSERT_TRUE(Configuration::GetDoubleValue("wave-time-adjustment", adjustment));
    EXPECT_EQ(adjustment, 0.0);
    ASSERT_TRUE(Configuration::GetDoubleValue("default-visibility-above", visibility));
    EXPECT_GT(visibility, 1000.0);
    ASSERT_TRUE(Configuration::GetDoubleValue("default-visibility-below", visibility));
    EXPECT_GT(visibility, 1.0);
    for (const char* key : {"default-fog-color-above-r", "default-fog-color-above-g", "default-fog-color-above-b",
                            "default-fog-color-below-r", "default-fog-color-below-g", "default-fog-color-below-b"}) {
        float c = -1;
        ASSERT_TRUE(Configuration::GetFloatValue(key, c)) << key;
        EXPECT_GE(c, 0.0f) << key;
        EXPECT_LE(c, 1.0f) << key;
    }
    bool messages = false;
    ASSERT_TRUE(Configuration::GetBoolValue("enable-debug-messages", messages));
    EXPECT_TRUE(messages);
}
