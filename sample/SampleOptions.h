#pragma once
// The sample's command line. Without options it behaves as the interactive demo: it runs
// until the window closes, on the wall clock, with the resources and sky boxes at their
// paths relative to the working directory.

#include <string>

struct SampleOptions {
    int frames = 0;                               // frames to draw before leaving; 0 = until closed
    std::string screenshot;                       // PNG of the last frame, when not empty
    double step = 0.0;                            // fixed simulation step in seconds; 0 = wall clock
    std::string keys;                             // key presses, one before each frame, in order
    std::string resources = "../../Resources/";   // the library's resources folder
    std::string media = "../media/skyboxes/";     // the folder of the sky-box sets 01 to 09
    bool help = false;
};

/// Escape (27) in a --keys list is written "\e"; a backslash is "\\".
const char kEscapeKey = 27;

/// Reads argv into `options`. Returns false with `error` set for an unknown option, a
/// missing or malformed value, or a bad escape in --keys. The folders get a trailing '/'.
bool ParseSampleOptions(int argc, const char* const* argv, SampleOptions& options,
                        std::string& error);

/// The usage text for --help.
const char* SampleUsage();
