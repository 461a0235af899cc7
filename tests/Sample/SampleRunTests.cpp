// zelmar-opengl-sample run as a user runs it (on the test's X display, --frames and
// --screenshot), judged by its exit status, its output and its pictures.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CubeFaces.h"

namespace {

struct SampleResult {
    int status = -1;
    std::string output;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the sample with `args` in `dir` (the folder of its default relative paths when
// empty), standard error folded into the output.
SampleResult RunSample(const std::string& args, const std::string& dir = ZELMAR_SAMPLE_BIN_DIR,
                       const std::string& environment = "") {
    // Leaving the GLUT loop closes the display, which unloads Mesa's driver before the leak
    // check runs; its lifetime allocations then sit in an unknown module that no suppression
    // can name. Memory errors still stop the sample; the sample's own parts are leak-checked
    // in this process by the reader and sky-box tests.
    const std::string command = "cd " + Quote(dir) + " && ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" " +
                                environment + Quote(ZELMAR_SAMPLE) + " " + args + " 2>&1";
    SampleResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Paths() {
    return "--resources " + Quote(ZELMAR_BUILD_RESOURCES) + " --media " + Quote(ZELMAR_SKYBOX_DIR);
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // rows from the top
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool ReadPNG(const std::string& file, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

std::string Shot(const std::string& name) { return std::string(ZELMAR_SAMPLE_SHOT_DIR) + "/" + name + ".png"; }

// A shot of the sample after `frames` fixed steps, with `keys` pressed.
Image TakeShot(const std::string& name, int frames, double step, const std::string& keys = "") {
    const std::string file = Shot(name);
    std::remove(file.c_str());
    const SampleResult run = RunSample(Paths() + " --frames " + std::to_string(frames) + " --step " +
                              std::to_string(step) + " --screenshot " + Quote(file) +
                              (keys.empty() ? "" : " --keys " + Quote(keys)));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Screenshot: " + file), std::string::npos) << run.output;
    std::printf("%s", run.output.c_str());
    Image image;
    EXPECT_TRUE(ReadPNG(file, image)) << file;
    return image;
}

struct BandStats {
    double mean[3] = {0, 0, 0};
    double variance = 0; // of the luminance
};

// Rows [top, bottom) of the image.
BandStats Band(const Image& image, int top, int bottom) {
    BandStats s;
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            for (int k = 0; k < 3; ++k) s.mean[k] += p[k];
            const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            sum += l;
            sum2 += l * l;
            ++n;
        }
    for (int k = 0; k < 3; ++k) s.mean[k] /= n;
    s.variance = sum2 / n - (sum / n) * (sum / n);
    return s;
}

// Fraction of the pixels of rows [top, bottom) that differ by more than `threshold` in
// some channel.
double Changed(const Image& a, const Image& b, int top, int bottom, int threshold = 6) {
    int changed = 0, n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x, ++n) {
            const unsigned char *p = a.At(x, y), *q = b.At(x, y);
            for (int k = 0; k < 3; ++k)
                if (std::abs(p[k] - q[k]) > threshold) {
                    ++changed;
                    break;
                }
        }
    return static_cast<double>(changed) / n;
}

TEST(SampleRun, AMissingResourcesFolderFailsInitialisation) {
    const SampleResult run = RunSample("--frames 1 --resources /nonexistent/zelmar-resources " +
                              std::string("--media ") + Quote(ZELMAR_SKYBOX_DIR));
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Failed to initialize Zelmar.\n"), std::string::npos) << run.output;
}

TEST(SampleRun, ABadCommandLineIsRefusedWithTheUsage) {
    const SampleResult run = RunSample("--frames none");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("usage: zelmar-opengl-sample"), std::string::npos) << run.output;
}

// The camera looks level at the horizon, which crosses the middle of the 800 x 600 window;
// the sky box shows above it and the sea below.
TEST(SampleRun, SkyAboveTheHorizonAndSeaBelowThatMoves) {
    const Image early = TakeShot("sample-t0", 1, 1.0);
    const Image late = TakeShot("sample-t5", 6, 1.0);
    ASSERT_EQ(early.width, 800);
    ASSERT_EQ(early.height, 600);
    ASSERT_EQ(late.width, 800);
    const int skyBottom = 250, seaTop = 330;

    const BandStats sky = Band(early, 0, skyBottom);
    const BandStats sea = Band(early, seaTop, 600);
    // Set 01: a blue sky.
    EXPECT_GT(sky.mean[2], sky.mean[0] + 40) << "the sky is not blue";
    // Waves: the sea band has structure, unlike the smooth sky box below the horizon.
    EXPECT_GT(sea.variance, 4.0);
    // Time moves the water everywhere below the horizon, not only on the patch, and leaves
    // the sky as it was.
    const double seaChanged = Changed(early, late, seaTop, 600);
    const double skyChanged = Changed(early, late, 0, skyBottom);
    std::printf("changed pixels: sea band %.3f, sky band %.3f; sea luminance variance %.1f\n",
                seaChanged, skyChanged, sea.variance);
    EXPECT_GT(seaChanged, 0.6);
    EXPECT_LT(skyChanged, 0.01);
}

// The camera sits close above the water (11 m, looking level, 30 degrees high): the sea
// must reach the window's bottom edge at every moment. Where the grid falls short of the
// waves the sky box shows through below the horizon, so no pixel of the bottom rows may
// show the sky box's own colour in its direction.
TEST(SampleRun, TheSeaReachesTheBottomOfTheWindow) {
    SampleTest::CubeSet sky;
    ASSERT_EQ(sky.Load(std::string(ZELMAR_SKYBOX_DIR) + "/01/"), "");
    const int rows = 40;
    for (const int frames : {2, 7, 16}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        const Image shot = TakeShot("sample-bottom-" + std::to_string(frames), frames, 0.4);
        ASSERT_EQ(shot.width, 800);
        ASSERT_EQ(shot.height, 600);
        // The sample's view: no turn, looking along -z with y up, fov 30 degrees at 4:3.
        const double tanY = std::tan(15.0 * 3.14159265358979 / 180.0), tanX = tanY * 800 / 600;
        int skyPixels = 0;
        for (int y = shot.height - rows; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const double nx = (x + 0.5) / shot.width * 2 - 1;
                const double ny = 1 - (y + 0.5) / shot.height * 2;
                const unsigned char* want = sky.At({nx * tanX, ny * tanY, -1});
                const unsigned char* got = shot.At(x, y);
                bool same = true;
                for (int k = 0; k < 3; ++k) same = same && std::abs(got[k] - want[k]) <= 10;
                skyPixels += same;
            }
        EXPECT_EQ(skyPixels, 0) << "of " << rows * shot.width << " pixels in the bottom rows";
    }
}

TEST(SampleRun, KeyCChangesTheSkySet) {
    const Image first = TakeShot("sample-set01", 3, 0.05);
    const Image second = TakeShot("sample-set02", 3, 0.05, "c");
    const Image night = TakeShot("sample-set06", 7, 0.05, "ccccc");
    ASSERT_EQ(first.width, 800);
    ASSERT_EQ(second.width, 800);
    ASSERT_EQ(night.width, 800);
    EXPECT_GT(Changed(first, second, 0, 250), 0.5);
    const BandStats day = Band(first, 0, 250), dark = Band(night, 0, 250);
    EXPECT_LT(dark.mean[0] + dark.mean[1] + dark.mean[2], 0.3 * (day.mean[0] + day.mean[1] + day.mean[2]));
}

TEST(SampleRun, EscapeLeavesAtOnceWithStatusZero) {
    const std::string file = Shot("sample-escape");
    std::remove(file.c_str());
    const SampleResult run = RunSample(Paths() + " --frames 100000 --screenshot " + Quote(file) + " --keys 'r\\e'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Screenshot:"), std::string::npos) << run.output;
    FILE* f = std::fopen(file.c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "no frame after Escape";
    if (f) std::fclose(f);
}

TEST(SampleRun, WithoutADisplayItRendersOnAVirtualOne) {
    const std::string file = Shot("sample-headless");
    std::remove(file.c_str());
    const SampleResult run = RunSample(Paths() + " --frames 2 --screenshot " + Quote(file),
                                       ZELMAR_SAMPLE_BIN_DIR, "env -u DISPLAY ");
    EXPECT_EQ(run.status, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPNG(file, image)) << run.output;
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
}

TEST(SampleRun, TheDefaultRelativePathsWorkFromItsFolder) {
    const SampleResult run = RunSample("--frames 2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Using FFT Technique: "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Could not load"), std::string::npos) << run.output;
}

} // namespace
