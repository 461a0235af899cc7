// The generated sky-box sets, read back through the sample's loader and GL's face selection:
// complete, square, seamless across every cube edge, the sun where the set puts it, and
// nine different skies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CubeFaces.h"
#include "SkyGenerator.h"

namespace {

using SampleTest::CubeSet;
using SampleTest::Direction;

std::string SetDir(int set) {
    char name[16];
    std::snprintf(name, sizeof(name), "%02d/", set);
    return std::string(ZELMAR_SKYBOX_DIR) + "/" + name;
}

Direction Along(int face, double s, double t) {
    // The inverse of GL's table, written out independently of the generator's.
    const double sc = 2 * s - 1, tc = 2 * t - 1;
    switch (face) {
    case 0: return {1, -tc, -sc};
    case 1: return {-1, -tc, sc};
    case 2: return {sc, 1, tc};
    case 3: return {sc, -1, -tc};
    case 4: return {sc, -tc, 1};
    default: return {-sc, -tc, -1};
    }
}

TEST(SkyBoxSets, NineCompleteSetsOfSquareUncompressedFaces) {
    for (int set = 1; set <= 9; ++set) {
        SCOPED_TRACE(set);
        CubeSet cube;
        ASSERT_EQ(cube.Load(SetDir(set)), "");
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(cube.faces[f]->width, cube.faces[f]->height);
            EXPECT_EQ(cube.faces[f]->width, cube.faces[0]->width);
            EXPECT_EQ(cube.faces[f]->bytesPerPixel, 3);
            const std::string file = SetDir(set) + SkyBox::kFaceFiles[f];
            FILE* in = std::fopen(file.c_str(), "rb");
            ASSERT_NE(in, nullptr);
            unsigned char header[18] = {};
            ASSERT_EQ(std::fread(header, 1, 18, in), 18u);
            std::fclose(in);
            EXPECT_EQ(header[2], 2) << file << " is not uncompressed true colour";
        }
        EXPECT_GE(cube.faces[0]->width, 256);
    }
}

// Along each of the twelve cube edges, the last texel row of one face and the first of its
// neighbour show the same sky: a face stored the wrong way round or under the wrong name
// puts ground against sky or clouds against clear air there.
TEST(SkyBoxSets, FacesMeetWithoutSeams) {
    for (int set = 1; set <= 9; ++set) {
        SCOPED_TRACE(set);
        CubeSet cube;
        ASSERT_EQ(cube.Load(SetDir(set)), "");
        const int size = cube.faces[0]->width;
        double worst = 0;
        for (int f = 0; f < 6; ++f) {
            for (int side = 0; side < 4; ++side) {
                double sum = 0;
                for (int i = 0; i < size; ++i) {
                    // The border texel of face f and the direction just across its edge.
                    const double along = (i + 0.5) / size, inside = 0.5 / size, outside = -0.5 / size;
                    double s0, t0, s1, t1;
                    switch (side) {
                    case 0: s0 = inside; t0 = along; s1 = outside; t1 = along; break;
                    case 1: s0 = 1 - inside; t0 = along; s1 = 1 - outside; t1 = along; break;
                    case 2: s0 = along; t0 = inside; s1 = along; t1 = outside; break;
                    default: s0 = along; t0 = 1 - inside; s1 = along; t1 = 1 - outside; break;
                    }
                    const unsigned char* a = cube.At(Along(f, s0, t0));
                    const unsigned char* b = cube.At(Along(f, s1, t1));
                    ASSERT_NE(SampleTest::CubeLookup(Along(f, s1, t1)).face, f);
                    for (int k = 0; k < 3; ++k) sum += std::abs(a[k] - b[k]);
                }
                worst = std::max(worst, sum / (3.0 * size));
            }
        }
        // Neighbouring texels of a smooth sky differ by a level or two.
        EXPECT_LT(worst, 4.0) << "mean difference across the worst edge";
    }
}

double Luminance(const unsigned char* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

TEST(SkyBoxSets, TheSunIsWhereTheSetPutsItAndTheSkyIsAboveTheGround) {
    const ZelmarSkyboxes::SkyPreset& noon = ZelmarSkyboxes::Preset(1);
    CubeSet cube;
    ASSERT_EQ(cube.Load(SetDir(1)), "");
    const int size = cube.faces[0]->width;
    double best = -1;
    Direction brightest{0, 0, 0};
    for (int f = 0; f < 6; ++f)
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                const double l = Luminance(cube.Texel(f, c, r));
                if (l > best) {
                    best = l;
                    brightest = Along(f, (c + 0.5) / size, (r + 0.5) / size);
                }
            }
    const double az = noon.sunAzimuth * M_PI / 180, el = noon.sunElevation * M_PI / 180;
    const Direction sun{std::sin(az) * std::cos(el), std::sin(el), -std::cos(az) * std::cos(el)};
    const double len = std::sqrt(brightest.x * brightest.x + brightest.y * brightest.y +
                                 brightest.z * brightest.z);
    const double cosAngle = (brightest.x * sun.x + brightest.y * sun.y + brightest.z * sun.z) / len;
    EXPECT_GT(cosAngle, std::cos(1.5 * M_PI / 180)) << "brightest texel away from the sun";

    // Blue sky overhead, darker ground below, for the daylight sets.
    for (int set : {1, 2, 8}) {
        SCOPED_TRACE(set);
        CubeSet day;
        ASSERT_EQ(day.Load(SetDir(set)), "");
        const unsigned char* zenith = day.At({0.2, 1, 0.1});
        const unsigned char* ground = day.At({0.1, -1, 0.2});
        EXPECT_GT(zenith[2], zenith[0]);
        EXPECT_GT(Luminance(zenith), Luminance(ground));
    }
}

// Mean colour of the sky half of a set.
void SkyMean(const CubeSet& cube, double mean[3]) {
    mean[0] = mean[1] = mean[2] = 0;
    int n = 0;
    for (double az = 0; az < 360; az += 10)
        for (double el = 2; el < 90; el += 8) {
            const double a = az * M_PI / 180, e = el * M_PI / 180;
            const unsigned char* p =
                cube.At({std::sin(a) * std::cos(e), std::sin(e), -std::cos(a) * std::cos(e)});
            for (int k = 0; k < 3; ++k) mean[k] += p[k];
            ++n;
        }
    for (int k = 0; k < 3; ++k) mean[k] /= n;
}

TEST(SkyBoxSets, NineDifferentSkiesWithTheNightDarkest) {
    double means[10][3];
    for (int set = 1; set <= 9; ++set) {
        CubeSet cube;
        ASSERT_EQ(cube.Load(SetDir(set)), "") << set;
        SkyMean(cube, means[set]);
    }
    for (int a = 1; a <= 9; ++a)
        for (int b = a + 1; b <= 9; ++b) {
            double d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::fabs(means[a][k] - means[b][k]));
            EXPECT_GT(d, 8.0) << "sets " << a << " and " << b << " look alike";
        }
    auto lum = [&](int s) { return 0.2126 * means[s][0] + 0.7152 * means[s][1] + 0.0722 * means[s][2]; };
    for (int set = 1; set <= 9; ++set)
        if (set != 6) {
            EXPECT_LT(lum(6), lum(set)) << set;
        }
    EXPECT_LT(lum(6), 0.35 * lum(1));
}

} // namespace
