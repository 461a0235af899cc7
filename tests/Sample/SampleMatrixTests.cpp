// The sample's matrix helpers (column order) and its command line.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MatrixUtils.h"
#include "SampleOptions.h"

namespace {

// p' = M p for a column-order matrix.
void Apply(const double* m, const double* p, double* out) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
}

TEST(SampleMatrices, PerspectiveMapsTheNearAndFarPlanes) {
    double m[16];
    BuildPerspProjMat(m, 30, 800.0 / 600.0, 10, 100000);
    const double nearPoint[4] = {0, 0, -10, 1}, farPoint[4] = {0, 0, -100000, 1};
    double a[4], b[4];
    Apply(m, nearPoint, a);
    Apply(m, farPoint, b);
    EXPECT_NEAR(a[2] / a[3], -1.0, 1e-9);
    EXPECT_NEAR(b[2] / b[3], 1.0, 1e-9);
    // The top of the field of view at the near plane lands on the top of the screen.
    const double top[4] = {0, 10 * std::tan(15 * M_PI / 180), -10, 1};
    Apply(m, top, a);
    EXPECT_NEAR(a[1] / a[3], 1.0, 1e-6);
    const double right[4] = {10 * std::tan(15 * M_PI / 180) * 800.0 / 600.0, 0, -10, 1};
    Apply(m, right, a);
    EXPECT_NEAR(a[0] / a[3], 1.0, 1e-6);
}

TEST(SampleMatrices, MultiplyComposesTheSecondAfterTheFirst) {
    double translate[16], scale[16], r[16];
    BuildIdentityMat(translate);
    Translate(translate, 1, 2, 3);
    BuildIdentityMat(scale);
    scale[0] = scale[5] = scale[10] = 2;
    Multiply(r, translate, scale); // scale * translate: translate first
    const double p[4] = {1, 1, 1, 1};
    double q[4];
    Apply(r, p, q);
    EXPECT_DOUBLE_EQ(q[0], 4);
    EXPECT_DOUBLE_EQ(q[1], 6);
    EXPECT_DOUBLE_EQ(q[2], 8);
    EXPECT_DOUBLE_EQ(q[3], 1);
}

TEST(SampleMatrices, EulerIsARotationAndTheStartCameraSitsAtTheRaisedHeight) {
    const double angles[][3] = {{0, 0, 0}, {0.3, -0.2, 0.1}, {2.0, 1.0, -1.5}, {6.2831853, 0, 0}};
    for (const auto& a : angles) {
        double m[16];
        EulerMatrix(m, a[0], a[1], a[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double dot = 0;
                for (int k = 0; k < 3; ++k) dot += m[4 * i + k] * m[4 * j + k];
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12) << a[0] << " " << a[1] << " " << a[2];
            }
        EXPECT_EQ(m[15], 1.0);
    }
    // Three presses of "r" from 10 raise the camera to 40.
    double view[16];
    BuildIdentityMat(view);
    EulerMatrix(view, 6.2831853, 0, 0);
    Translate(view, 0, -(10 + 3 * 10), -20);
    EXPECT_NEAR(view[12], 0, 1e-6);
    EXPECT_NEAR(view[13], -40, 1e-6);
    EXPECT_NEAR(view[14], -20, 1e-6);
}

TEST(SampleMatrices, AspectRatioIsFractionalAndOneForAnEmptyWindow) {
    const struct { int w, h; double aspect; } cases[] = {
        {800, 600, 800.0 / 600.0}, {600, 800, 0.75}, {1, 1, 1}, {800, 0, 1}, {0, 0, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(AspectRatio(c.w, c.h), c.aspect) << c.w << "x" << c.h;
}

struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    int frames = 0;
    double step = 0;
    std::string keys = "", screenshot = "", resources = "", media = "";
};

TEST(SampleOptions, CommandLines) {
    const std::string defaultsR = "../../Resources/", defaultsM = "../media/skyboxes/";
    const OptionCase cases[] = {
        {{}, true, 0, 0, "", "", defaultsR, defaultsM},
        {{"--frames", "30", "--step", "0.25", "--screenshot", "a.png"}, true, 30, 0.25, "", "a.png",
         defaultsR, defaultsM},
        {{"--keys", "rc\\e\\\\", "--resources", "/r", "--media", "m/"}, true, 0, 0,
         std::string("rc\x1b\\"), "", "/r/", "m/"},
        {{"--frames", "0"}, false},
        {{"--frames", "-3"}, false},
        {{"--frames", "12x"}, false},
        {{"--step", "0"}, false},
        {{"--step", "nan"}, false},
        {{"--keys", "a\\q"}, false},
        {{"--keys", "a\\"}, false},
        {{"--resources", ""}, false},
        {{"--screenshot"}, false},
        {{"--fly"}, false},
    };
    for (const OptionCase& c : cases) {
        std::vector<const char*> argv = {"zelmar-opengl-sample"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        for (const char* a : c.args) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        SampleOptions o;
        std::string error;
        ASSERT_EQ(ParseSampleOptions(static_cast<int>(argv.size()), argv.data(), o, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(o.frames, c.frames);
        EXPECT_DOUBLE_EQ(o.step, c.step);
        EXPECT_EQ(o.keys, c.keys);
        EXPECT_EQ(o.screenshot, c.screenshot);
        EXPECT_EQ(o.resources, c.resources);
        EXPECT_EQ(o.media, c.media);
    }
}

} // namespace
