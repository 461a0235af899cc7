// zelmar-skyboxes: writes the sample's sky-box sets, each as six uncompressed TGA faces in
// OUTPUT_FOLDER/01 ... OUTPUT_FOLDER/09.
//
//   zelmar-skyboxes [--size PIXELS] [--set N] [--preview FILE.png] OUTPUT_FOLDER
//
// --set writes one set only; --preview also writes that set unfolded as a cross (the four
// sides left to right looking -X, -Z, +X, +Z, the sky above and the ground below the -Z
// face) so a set can be looked at without the sample.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "SkyGenerator.h"

using namespace ZelmarSkyboxes;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: zelmar-skyboxes [--size PIXELS] [--set N] [--preview FILE.png] "
                         "OUTPUT_FOLDER\nsets:\n");
    for (int s = 1; s <= SetCount(); ++s) std::fprintf(stderr, "  %02d %s\n", s, Preset(s).name);
    return 2;
}

bool ParseInt(const char* text, int lo, int hi, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// The cross, 4 x 3 faces; each face as the viewer sees it from inside the cube.
bool WritePreview(int set, int size, const std::string& file, std::string& error) {
    const int w = 4 * size, h = 3 * size;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3, 0);
    struct Cell { int column, row; Vec3 forward, right, up; };
    const Cell cells[] = {
        {2, 1, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {1, 1, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
        {0, 1, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {3, 1, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {1, 0, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {1, 2, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Cell& cell : cells) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double u = 2 * (x + 0.5) / size - 1, v = 1 - 2 * (y + 0.5) / size;
                const Vec3 d{cell.forward.x + u * cell.right.x + v * cell.up.x,
                             cell.forward.y + u * cell.right.y + v * cell.up.y,
                             cell.forward.z + u * cell.right.z + v * cell.up.z};
                const Vec3 c = SkyColour(Preset(set), d);
                unsigned char* p = &rgb[(static_cast<size_t>(cell.row * size + y) * w +
                                         cell.column * size + x) * 3];
                p[0] = static_cast<unsigned char>(c.x * 255 + 0.5);
                p[1] = static_cast<unsigned char>(c.y * 255 + 0.5);
                p[2] = static_cast<unsigned char>(c.z * 255 + 0.5);
            }
    }
    return ZelmarTools::WritePNG(file, w, h, 3, rgb.data(), false, error);
}

} // namespace

int main(int argc, char** argv) {
    int size = 512;
    int only = 0;
    std::string preview, folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            if (!ParseInt(argv[++i], 4, 4096, size)) return Usage();
        } else if (arg == "--set" && i + 1 < argc) {
            if (!ParseInt(argv[++i], 1, SetCount(), only)) return Usage();
        } else if (arg == "--preview" && i + 1 < argc) {
            preview = argv[++i];
        } else if (arg.empty() || arg[0] == '-' || !folder.empty()) {
            return Usage();
        } else {
            folder = arg;
        }
    }
    if (folder.empty() || (!preview.empty() && only == 0)) return Usage();
    if (!MakeFolder(folder)) {
        std::fprintf(stderr, "zelmar-skyboxes: cannot make %s\n", folder.c_str());
        return 1;
    }
    for (int set = 1; set <= SetCount(); ++set) {
        if (only && set != only) continue;
        char name[16];
        std::snprintf(name, sizeof(name), "%02d", set);
        const std::string dir = folder + "/" + name;
        std::string error;
        if (!MakeFolder(dir) || !WriteSet(set, size, dir, error)) {
            std::fprintf(stderr, "zelmar-skyboxes: %s\n", error.empty() ? ("cannot make " + dir).c_str() : error.c_str());
            return 1;
        }
        if (!preview.empty() && !WritePreview(set, size, preview, error)) {
            std::fprintf(stderr, "zelmar-skyboxes: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
