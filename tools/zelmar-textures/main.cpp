// zelmar-textures: writes the library's textures as uncompressed TGA files.
//
//   zelmar-textures [--seed N] OUTPUT_FOLDER [FILE_NAME ...]
//
// Without file names every texture is written. The same seed gives the same bytes.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextureGenerator.h"

using namespace ZelmarTextures;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: zelmar-textures [--seed N] OUTPUT_FOLDER [FILE_NAME ...]\n"
                         "textures:");
    for (const TextureKind& k : TextureKinds()) std::fprintf(stderr, " %s", k.fileName);
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t seed = 1;
    std::string folder;
    std::vector<const TextureKind*> wanted;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            unsigned long v = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || v > 0xFFFFFFFFUL) return Usage();
            seed = static_cast<uint32_t>(v);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (folder.empty()) {
            folder = arg;
        } else if (const TextureKind* k = FindTextureKind(arg)) {
            wanted.push_back(k);
        } else {
            std::fprintf(stderr, "zelmar-textures: unknown texture %s\n", arg.c_str());
            return Usage();
        }
    }
    if (folder.empty()) return Usage();
    if (wanted.empty())
        for (const TextureKind& k : TextureKinds()) wanted.push_back(&k);

    for (const TextureKind* k : wanted) {
        std::string path = folder + "/" + k->fileName;
        if (!WriteTGA(MakeTexture(*k, seed), path)) {
            std::fprintf(stderr, "zelmar-textures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
