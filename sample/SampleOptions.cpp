#include "SampleOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseFrames(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseStep(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v <= 0.0) return false;
    value = v;
    return true;
}

bool ParseKeys(const char* text, std::string& keys) {
    keys.clear();
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            keys.push_back(*p);
            continue;
        }
        ++p;
        if (*p == 'e') keys.push_back(kEscapeKey);
        else if (*p == '\\') keys.push_back('\\');
        else return false;
    }
    return true;
}

std::string AsFolder(const char* text) {
    std::string folder(text);
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

} // namespace

const char* SampleUsage() {
    return "usage: zelmar-opengl-sample [options]\n"
           "  --frames N          draw N frames, then leave (default: until the window closes)\n"
           "  --screenshot FILE   write the last frame as a PNG\n"
           "  --step SECONDS      advance the sea by a fixed step each frame (default: wall clock)\n"
           "  --keys KEYS         press these keys, one before each frame (\\e = Escape)\n"
           "  --resources DIR     the library's resources folder (default ../../Resources/)\n"
           "  --media DIR         the sky-box sets 01 to 09 (default ../media/skyboxes/)\n"
           "Keys: a/d pitch, q/e yaw, w/s roll, r/f raise and lower the camera, c next sky,\n"
           "Escape quits. Without an X display the sample renders under xvfb-run.\n";
}

bool ParseSampleOptions(int argc, const char* const* argv, SampleOptions& options,
                        std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        const bool known = arg == "--frames" || arg == "--screenshot" || arg == "--step" ||
                           arg == "--keys" || arg == "--resources" || arg == "--media";
        if (!known) {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--frames") ok = ParseFrames(value, options.frames);
        else if (arg == "--step") ok = ParseStep(value, options.step);
        else if (arg == "--keys") ok = ParseKeys(value, options.keys);
        else if (*value == '\0') ok = false;
        else if (arg == "--screenshot") options.screenshot = value;
        else if (arg == "--resources") options.resources = AsFolder(value);
        else options.media = AsFolder(value);
        if (!ok) {
            error = "bad value for " + arg + ": '" + value + "'";
            return false;
        }
    }
    return true;
}
