#pragma once
// A sky-box set as the sample's sky box uploads it (its TGA reader, its face files, its
// flips), looked up by direction with GL's own cube-map face selection, so the tests can
// say what the sky box should show in any direction without the generator's code.

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "SkyBox.h"
#include "TGALoader.h"

namespace SampleTest {

struct Direction {
    double x, y, z;
};

struct CubeTexel {
    int face;     // 0..5 = +X, -X, +Y, -Y, +Z, -Z
    double s, t;  // 0..1
};

// GL's face selection: the major axis, then (sc, tc) by the table of the GL specification.
inline CubeTexel CubeLookup(Direction d) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = d.x > 0 ? 0 : 1;
        sc = d.x > 0 ? -d.z : d.z;
        tc = -d.y;
        ma = ax;
    } else if (ay >= az) {
        face = d.y > 0 ? 2 : 3;
        sc = d.x;
        tc = d.y > 0 ? d.z : -d.z;
        ma = ay;
    } else {
        face = d.z > 0 ? 4 : 5;
        sc = d.z > 0 ? d.x : -d.x;
        tc = -d.y;
        ma = az;
    }
    return {face, 0.5 * (sc / ma + 1), 0.5 * (tc / ma + 1)};
}

struct CubeSet {
    std::array<std::unique_ptr<TGALoader>, 6> faces;

    // Loads the six faces of `directory` (ending in '/') and turns them as SetCubeMap does.
    // Returns the first file that failed, or an empty string.
    std::string Load(const std::string& directory) {
        for (int f = 0; f < 6; ++f) {
            faces[f] = std::make_unique<TGALoader>();
            const std::string file = directory + SkyBox::kFaceFiles[f];
            if (!faces[f]->Load(file.c_str())) return file;
            if (SkyBox::FaceIsFlipped(f)) {
                faces[f]->flipVertical();
                faces[f]->flipHorizontal();
            }
        }
        return "";
    }
    // Texel (row t, column s) of face f as uploaded: row 0 is t = 0.
    const unsigned char* Texel(int f, int column, int row) const {
        const TGALoader& img = *faces[f];
        return img.pixels + (static_cast<size_t>(row) * img.width + column) * img.bytesPerPixel;
    }
    // The nearest texel GL samples in direction d.
    const unsigned char* At(Direction d) const {
        const CubeTexel c = CubeLookup(d);
        const int size = faces[c.face]->width;
        auto index = [size](double u) {
            const int i = static_cast<int>(std::floor(u * size));
            return i < 0 ? 0 : (i >= size ? size - 1 : i);
        };
        return Texel(c.face, index(c.s), index(c.t));
    }
};

} // namespace SampleTest
