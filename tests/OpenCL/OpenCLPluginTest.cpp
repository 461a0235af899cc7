// The OpenCL plug-in on the machine's OpenCL runtime: picked by the back-end chain, its
// fields against the CPU back end's on the same spectrum, its texture output read back
// from GL, and the fall-backs to the CPU. Every case runs in one process, so the kernels
// are built and each plan baked once.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/TestSupport.h"
#include "Waves/FFT.h"
#include "Waves/FFTOpenCL.h"
#include "Waves/FFTWaterModel.h"
#include "Waves/FFTWaterModelOpenGL.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

const char* const kOpenCLName = "OpenCL clAMDFFT";

// One resources folder for the program: the delivered settings and a link to the built
// plug-in, so that every back end opens the one loaded library and its baked plans.
const std::string& ResourceFolder() {
    static TempDir dir;
    static const bool made = [] {
        if (dir.Path().empty()) return false;
        dir.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
        const std::filesystem::path plugins = std::filesystem::path(dir.Path()) / "linux/x64";
        std::filesystem::create_directories(plugins);
        std::error_code ec;
        std::filesystem::create_symlink(ZELMAR_OPENCL_PLUGIN, plugins / "libZelmarOpenCL.so", ec);
        return !ec;
    }();
    static const std::string none;
    return made ? dir.Path() : none;
}

std::string Slash(const std::string& dir) { return dir + "/"; }

class OpenCLPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ResourceFolder().empty());
        loader = std::make_unique<ResourceLoader>(Slash(ResourceFolder()).c_str());
        env = std::make_unique<Environment>();
        ASSERT_EQ(env->Initialize(FLAT_Z_UP, SIMULATION_ONLY, loader.get(), nullptr, false),
                  INIT_OK);
        Configuration::Set("fft-cpu-planning", "estimate");
        Configuration::Set("fft-use-sqrt-approximation", "no");
        capture.Clear();
    }
    void TearDown() override {
        env.reset();
        loader.reset();
        Configuration::Clear();
    }

    /// A model on the CPU back end or on whatever the chain picks; initialised.
    std::unique_ptr<FFTWaterModel> MakeModel(bool cpu, WaterModelTypes type = PIERSON_MOSKOWITZ) {
        Configuration::Set("fft-force-cpu", cpu ? "yes" : "no");
        auto model = std::make_unique<FFTWaterModel>(env.get(), type, QUALITY_LOW);
        WaterModelInitializationParams params;
        EXPECT_TRUE(model->Initialize(params, nullptr));
        return model;
    }

    MessageCapture capture;
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<Environment> env;
};

// Level 0 of a float texture as RGBA.
std::vector<float> ReadTexture(GLuint texture, size_t width, size_t height) {
    std::vector<float> texels(4 * width * height, -99.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

GLuint MakeTexture(size_t width, size_t height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Two textures of the grid's size, deleted with the object.
struct OutputTextures {
    OutputTextures(size_t w, size_t h) : width(w), height(h) {
        displacement = MakeTexture(w, h);
        slopeFoam = MakeTexture(w, h);
    }
    ~OutputTextures() {
        glDeleteTextures(1, &displacement);
        glDeleteTextures(1, &slopeFoam);
    }
    size_t width, height;
    GLuint displacement = 0, slopeFoam = 0;
};

GLTestContext* SharedContext() {
    std::string error;
    GLTestContext* context = GLTestContext::Shared(GLTestContext::Profile::Core45, error);
    EXPECT_NE(context, nullptr) << error;
    return context;
}

TEST_F(OpenCLPlugin, TheChainPicksThePlugin) {
    std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
    ASSERT_NE(fft, nullptr);
    EXPECT_STREQ(fft->GetName(), kOpenCLName);
    EXPECT_TRUE(capture.Logged("(INFO) Using FFTOpenCL.")) << ::testing::PrintToString(capture.Get());
    EXPECT_TRUE(fft->Setup(64, 64, 5, env.get(), false, nullptr));
    EXPECT_TRUE(capture.Logged("(INFO) ZelmarOpenCL DLL successfully loaded."));

    auto model = MakeModel(false);
    EXPECT_STREQ(model->GetFFTName(), kOpenCLName);
    EXPECT_TRUE(model->GetFFT()->TransformsEndToEnd());
}

// Every OpenCL buffer and kernel an ocean made goes with it: each holds a reference on
// the shared context, which must fall back to where it was.
TEST_F(OpenCLPlugin, ReleaseFreesTheDeviceObjects) {
    auto first = MakeModel(false);  // makes the runtime, if no earlier test did
    ASSERT_STREQ(first->GetFFTName(), kOpenCLName);
    void* plugin = dlopen(ZELMAR_OPENCL_PLUGIN, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr);
    auto references = reinterpret_cast<int (*)()>(dlsym(plugin, "ZelmarOpenCLContextReferences"));
    dlclose(plugin);
    ASSERT_NE(references, nullptr);
    first.reset();
    const int before = references();
    ASSERT_GT(before, 0);
    {
        auto model = MakeModel(false);
        ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
        EXPECT_GT(references(), before);
        // A second Setup replaces the first's objects instead of adding to them.
        const int once = references();
        ASSERT_TRUE(model->GetFFT()->Setup(128, 128, 5, env.get(), false, nullptr));
        EXPECT_EQ(references(), once);
    }
    // The runtime may drop a finished command's hold on its objects from a worker thread
    // a moment later, on a busy machine; a leak never falls back.
    int after = references();
    for (int wait = 0; after != before && wait < 500; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = references();
    }
    EXPECT_EQ(after, before);
}

// The transform on a thread of its own, the upload on the GL thread: the textures get the
// fields of the last transform.
TEST_F(OpenCLPlugin, TransformsOnAnyThreadUploadOnTheGLThread) {
    ASSERT_NE(SharedContext(), nullptr);
    Configuration::Set("fft-grid-dimension-x", "32");
    Configuration::Set("fft-grid-dimension-y", "32");
    env->SimulateSeaState(6, 2.0);
    auto model = MakeModel(false);
    ASSERT_STREQ(model->GetFFTName(), kOpenCLName);
    OutputTextures textures(32, 32);
    ASSERT_TRUE(model->GetFFT()->SetOutputTextures(textures.displacement, textures.slopeFoam));
    bool updated = false;
    std::thread worker([&] { updated = model->UpdateSimulation(12.0, nullptr); });
    worker.join();
    ASSERT_TRUE(updated);
    model->GetFFT()->UploadTextures();
    const std::vector<float> disp = ReadTexture(textures.displacement, 32, 32);
    float worst = 0, highest = 0;
    for (size_t i = 0; i < 32; ++i) {
        for (size_t j = 0; j < 32; ++j) {
            const float h = model->GetFFT()->GetHeight((float(j) + 0.5f) / 32, (float(i) + 0.5f) / 32, false);
            worst = std::max(worst, std::fabs(disp[4 * (i * 32 + j) + 2] - h));
            highest = std::max(highest, std::fabs(h));
        }
    }
    EXPECT_GT(highest, 0.5f);
    EXPECT_EQ(worst, 0.0f);
}

// The settings that turn the plug-in off leave the chain on the CPU, saying why.
TEST_F(OpenCLPlugin, SettingsFallBackToTheCPU) {
    struct Case {
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"disable-opencl", "(INFO) OpenCL explicitly disabled with disable-opencl setting."},
        {"fft-force-cpu", "(INFO) CPU-based FFT forced by fft-force-cpu setting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        capture.Clear();
        Configuration::Set("fft-force-cpu", "no");
        Configuration::Set(c.key, "yes");
        auto model = std::make_unique<FFTWaterModel>(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
        WaterModelInitializationParams params;
        ASSERT_TRUE(model->Initialize(params, nullptr));
        EXPECT_FALSE(model->GetFFT()->TransformsEndToEnd());
        EXPECT_STRNE(model->GetFFTName(), kOpenCLName);
        EXPECT_TRUE(capture.Logged(c.message)) << ::testing::PrintToString(capture.Get());
        EXPECT_FALSE(capture.Logged("(INFO) Using FFTOpenCL."));
        Configuration::Set(c.key, "no");
    }
}

// A plug-in whose Setup refuses (here: a grid one cell wide, which the CPU takes) hands
// over to the CPU, and everything it allocated is returned.
TEST_F(OpenCLPlugin, SetupFailureFallsBackWithoutLeaking) {
    CountingAllocator counting;
    Configuration::Set("fft-grid-dimension-y", "1");
    {
        auto model = MakeModel(false);
        EXPECT_FALSE(model->GetFFT()->TransformsEndToEnd());
        EXPECT_TRUE(capture.Logged("IFFTOpenCL::Setup failed.")) << ::testing::PrintToString(capture.Get());
        EXPECT_TRUE(capture.Logged("FFT::Setup failed; falling back to the IPP implementation."));
        EXPECT_TRUE(model->UpdateSimulation(1.0, nullptr));
    }
    EXPECT_GT(counting.allocations, 0);
    EXPECT_EQ(counting.Outstanding(), 0);
}

struct FieldCase {
    const char* name;
    const char* choppiness;   // "fft-enable-choppiness"
    const char* exactNormals; // "fft-exact-normals"
    int dimension;
    double beaufort;
    WaterModelTypes type;
    float depth;          // world units
    float loopingPeriod;  // seconds
};

// On the same spectrum the plug-in's heights and displacements (its queries) and its
// normals and foam (its slope-foam texture) are the CPU back end's, cell for cell.
TEST_F(OpenCLPlugin, FieldsMatchTheCPU) {
    ASSERT_NE(SharedContext(), nullptr);
    const FieldCase cases[] = {
        {"delivered settings", "yes", "yes", 128, 6, PIERSON_MOSKOWITZ, 1000, 0},
        {"differenced normals and foam", "yes", "no", 128, 6, PHILLIPS, 1000, 0},
        {"spectral normals, no choppiness", "no", "yes", 64, 6, PIERSON_MOSKOWITZ, 1000, 0},
        {"height alone", "no", "no", 64, 6, PIERSON_MOSKOWITZ, 1000, 0},
        {"shallow and looping", "yes", "yes", 256, 7, JONSWAP, 12, 20},
        {"non-square grid", "yes", "no", 32, 5, PIERSON_MOSKOWITZ, 1000, 0},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration::Set("fft-enable-choppiness", c.choppiness);
        Configuration::Set("fft-exact-normals", c.exactNormals);
        const std::string dimension = std::to_string(c.dimension);
        Configuration::Set("fft-grid-dimension-x", dimension.c_str());
        Configuration::Set("fft-grid-dimension-y",
                           std::string(c.name) == "non-square grid" ? "64" : dimension.c_str());
        env->SimulateSeaState(c.beaufort, 0.7);
        if (c.type == JONSWAP) {
            WindFetch fetch = env->GetWindFetches().front();
            fetch.SetFetchLength(50000);
            env->ClearWindFetches();
            env->AddWindFetch(fetch);
        }
        auto cpu = MakeModel(true, c.type);
        auto gpu = MakeModel(false, c.type);
        ASSERT_STREQ(gpu->GetFFTName(), kOpenCLName);
        for (FFTWaterModel* m : {cpu.get(), gpu.get()}) {
            m->SetDepth(c.depth);
            m->SetLoopingPeriod(c.loopingPeriod);
        }
        const size_t rows = cpu->GetDimensionX(), columns = cpu->GetDimensionY();
        OutputTextures textures(columns, rows);
        ASSERT_TRUE(gpu->GetFFT()->SetOutputTextures(textures.displacement, textures.slopeFoam));

        for (double t : {0.0, 3.25, 611.5}) {
            SCOPED_TRACE(t);
            ASSERT_TRUE(cpu->UpdateSimulation(t, nullptr));
            ASSERT_TRUE(gpu->UpdateSimulation(t, nullptr));
            gpu->GetFFT()->UploadTextures();
            const std::vector<float> disp = ReadTexture(textures.displacement, columns, rows);
            const std::vector<float> sf = ReadTexture(textures.slopeFoam, columns, rows);
            const float* D = cpu->GetDisplacementBuffer();
            const float* S = cpu->GetSlopeFoamBuffer();
            float worstHeight = 0, worstQuery = 0, worstNormal = 0, worstFoam = 0, maxHeight = 0;
            for (size_t i = 0; i < rows; ++i) {
                for (size_t j = 0; j < columns; ++j) {
                    const size_t v = i * columns + j;
                    for (int k = 0; k < 3; ++k)
                        worstHeight = std::max(worstHeight, std::fabs(disp[4 * v + k] - D[3 * v + k]));
                    for (int k = 0; k < 3; ++k)
                        worstNormal = std::max(worstNormal, std::fabs(sf[4 * v + k] - S[4 * v + k]));
                    worstFoam = std::max(worstFoam, std::fabs(sf[4 * v + 3] - S[4 * v + 3]));
                    maxHeight = std::max(maxHeight, std::fabs(D[3 * v + 2]));
                    // The cell's own value, as the queries see it.
                    const float u = (float(j) + 0.5f) / float(columns);
                    const float w = (float(i) + 0.5f) / float(rows);
                    float dx = 0, dy = 0;
                    gpu->GetFFT()->GetChoppinessDisplacement(u, w, dx, dy, false);
                    const float h = gpu->GetFFT()->GetHeight(u, w, false);
                    worstQuery = std::max({worstQuery, std::fabs(h - D[3 * v + 2]),
                                           std::fabs(dx - D[3 * v]), std::fabs(dy - D[3 * v + 1])});
                }
            }
            // A sea, not a flat field that would match anything.
            EXPECT_GT(maxHeight, 0.5f);
            EXPECT_LT(worstHeight, 1e-3f);
            EXPECT_LT(worstQuery, 1e-3f);
            EXPECT_LT(worstNormal, 1e-3f);
            EXPECT_LT(worstFoam, 1e-3f);
        }
    }
}

// What an application sees: the ocean's height queries on the plug-in answer as on the
// CPU back end, heights within 1 mm and normals within 1e-3 at Beaufort 6. The normals
// come from the plug-in's own slopes; differences of its heights one cell apart would be
// a few hundredths off.
TEST_F(OpenCLPlugin, OceanQueriesMatchTheCPU) {
    env->SimulateSeaState(6, 0.7);
    Configuration::Set("fft-force-cpu", "yes");
    std::unique_ptr<Ocean> cpu(Ocean::Create(env.get(), PIERSON_MOSKOWITZ, true, false));
    Configuration::Set("fft-force-cpu", "no");
    std::unique_ptr<Ocean> gpu(Ocean::Create(env.get(), PIERSON_MOSKOWITZ, true, false));
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(gpu, nullptr);
    ASSERT_STREQ(gpu->GetFFTName(), kOpenCLName);
    ASSERT_STRNE(cpu->GetFFTName(), kOpenCLName);
    const Vector3 down(0, 0, -1);
    for (double t : {1.5, 47.25}) {
        SCOPED_TRACE(t);
        cpu->UpdateSimulation(t);
        gpu->UpdateSimulation(t);
        float worstHeight = 0, highest = 0;
        double worstNormal = 0;
        for (int a = 0; a < 41; ++a) {
            for (int b = 0; b < 41; ++b) {
                const Vector3 p(-700.0 + 35.3 * a, -650.0 + 33.7 * b, 40);
                float hc = 0, hg = 0;
                Vector3 nc, ng;
                ASSERT_TRUE(cpu->GetHeight(p, down, hc, nc, false, false, true, true, nullptr, false));
                ASSERT_TRUE(gpu->GetHeight(p, down, hg, ng, false, false, true, true, nullptr, false));
                worstHeight = std::max(worstHeight, std::fabs(hc - hg));
                highest = std::max(highest, std::fabs(hc));
                worstNormal = std::max({worstNormal, std::fabs(nc.x - ng.x), std::fabs(nc.y - ng.y),
                                        std::fabs(nc.z - ng.z)});
            }
        }
        EXPECT_GT(highest, 0.5f);
        EXPECT_LT(worstHeight, 1e-3f);
        EXPECT_LT(worstNormal, 1e-3);
    }
}


// The library's own texture path: an OpenGL water model hands its two textures to the
// plug-in at set-up, and after an update and a draw preparation they hold the plug-in's
// fields, which are the CPU back end's.
TEST_F(OpenCLPlugin, TheWaterModelsTexturesHoldThePluginsFields) {
    ASSERT_NE(SharedContext(), nullptr);
    Environment glEnv;
    ASSERT_EQ(glEnv.Initialize(FLAT_Z_UP, OPENGL_CORE_3, loader.get(), nullptr, false), INIT_OK);
    Configuration::Set("fft-use-sqrt-approximation", "no");
    Configuration::Set("fft-grid-dimension-x", "64");
    Configuration::Set("fft-grid-dimension-y", "64");
    for (Environment* e : {env.get(), &glEnv}) e->SimulateSeaState(6, 1.1);
    auto cpu = MakeModel(true);
    Configuration::Set("fft-force-cpu", "no");
    FFTWaterModelOpenGL gpu(&glEnv, PIERSON_MOSKOWITZ, QUALITY_LOW);
    WaterModelInitializationParams params;
    ASSERT_TRUE(gpu.Initialize(params, nullptr));
    ASSERT_STREQ(gpu.GetFFTName(), kOpenCLName);

    ASSERT_TRUE(cpu->UpdateSimulation(4.5, nullptr));
    ASSERT_TRUE(gpu.UpdateSimulation(4.5, nullptr));
    // The step of every draw preparation that asks the back end to upload.
    ASSERT_TRUE(gpu.FFTWaterModel::PrepShaders(4.5, nullptr));
    const std::vector<float> disp = ReadTexture(gpu.GetDisplacementTexture(), 64, 64);
    const std::vector<float> sf = ReadTexture(gpu.GetSlopeFoamTexture(), 64, 64);
    const float* D = cpu->GetDisplacementBuffer();
    const float* S = cpu->GetSlopeFoamBuffer();
    float worstDisplacement = 0, worstNormal = 0, highest = 0;
    for (size_t v = 0; v < 64 * 64; ++v) {
        for (int k = 0; k < 3; ++k) {
            worstDisplacement = std::max(worstDisplacement, std::fabs(disp[4 * v + k] - D[3 * v + k]));
            worstNormal = std::max(worstNormal, std::fabs(sf[4 * v + k] - S[4 * v + k]));
        }
        highest = std::max(highest, std::fabs(D[3 * v + 2]));
    }
    EXPECT_GT(highest, 0.5f);
    EXPECT_LT(worstDisplacement, 1e-3f);
    EXPECT_LT(worstNormal, 1e-3f);
    EXPECT_EQ(TakeGLError(), 0u);
}

// The textures are checked before they are taken, and an upload leaves the
// application's texture binding and unpack state as it found them: a row length or a
// bound unpack buffer of the application's would otherwise misplace the data.
TEST_F(OpenCLPlugin, TextureOutputKeepsTheApplicationsState) {
    ASSERT_NE(SharedContext(), nullptr);
    Configuration::Set("fft-grid-dimension-x", "32");
    Configuration::Set("fft-grid-dimension-y", "32");
    env->SimulateSeaState(6, 0.2);
    auto model = MakeModel(false);
    ASSERT_STREQ(model->GetFFTName(), kOpenCLName);
    FFT* fft = model->GetFFT();
    OutputTextures good(32, 32), wrongSize(32, 16);

    struct Reject {
        const char* name;
        GLuint displacement, slopeFoam;
    };
    const Reject rejects[] = {
        {"no displacement texture", 0, good.slopeFoam},
        {"no slope-foam texture", good.displacement, 0},
        {"a name that is no texture", good.displacement, 4242},
        {"a texture of the wrong size", wrongSize.displacement, good.slopeFoam},
    };
    for (const Reject& r : rejects) {
        SCOPED_TRACE(r.name);
        capture.Clear();
        EXPECT_FALSE(fft->SetOutputTextures(r.displacement, r.slopeFoam));
        EXPECT_TRUE(capture.Logged("IFFTOpenCL::SetOutputTextures failed."));
    }
    ASSERT_TRUE(fft->SetOutputTextures(good.displacement, good.slopeFoam));
    ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));

    auto glGenBuffers = GLProc<PFNGLGENBUFFERSPROC>("glGenBuffers");
    auto glBindBuffer = GLProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
    auto glBufferData = GLProc<PFNGLBUFFERDATAPROC>("glBufferData");
    auto glDeleteBuffers = GLProc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    GLuint unpack = 0;
    glGenBuffers(1, &unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 1 << 16, nullptr, GL_STREAM_DRAW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    const GLuint applications = wrongSize.slopeFoam;
    glBindTexture(GL_TEXTURE_2D, applications);

    fft->UploadTextures();

    GLint alignment = 0, rowLength = 0, skipRows = 0, texture = 0, buffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(rowLength, 7);
    EXPECT_EQ(skipRows, 2);
    EXPECT_EQ(GLuint(texture), applications);
    EXPECT_EQ(GLuint(buffer), unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glDeleteBuffers(1, &unpack);
    EXPECT_EQ(TakeGLError(), 0u);

    // The heights landed where the queries find them.
    const std::vector<float> disp = ReadTexture(good.displacement, 32, 32);
    float worst = 0, highest = 0;
    for (size_t i = 0; i < 32; ++i) {
        for (size_t j = 0; j < 32; ++j) {
            const float h = fft->GetHeight((float(j) + 0.5f) / 32, (float(i) + 0.5f) / 32, false);
            worst = std::max(worst, std::fabs(disp[4 * (i * 32 + j) + 2] - h));
            highest = std::max(highest, std::fabs(h));
        }
    }
    EXPECT_GT(highest, 0.5f);
    EXPECT_EQ(worst, 0.0f);
}

// Spray points come from the plug-in's own foam, where the CPU back end finds them.
TEST_F(OpenCLPlugin, SpraysMatchTheCPU) {
    Configuration::Set("fft-exact-normals", "no");
    Configuration::Set("fft-enable-spray", "yes");
    Configuration::Set("fft-spray-threshold", "0.35");
    Configuration::Set("fft-choppiness", "1.5");
    env->SimulateSeaState(7, 0.4);
    auto cpu = MakeModel(true);
    auto gpu = MakeModel(false);
    ASSERT_STREQ(gpu->GetFFTName(), kOpenCLName);
    cpu->EnableSpray(true);
    gpu->EnableSpray(true);
    ASSERT_TRUE(cpu->UpdateSimulation(9.0, nullptr));
    ASSERT_TRUE(gpu->UpdateSimulation(9.0, nullptr));
    std::vector<Vector3> expected, sprays;
    cpu->GetSprays(expected);
    gpu->GetSprays(sprays);
    ASSERT_GT(expected.size(), 10u);
    ASSERT_EQ(sprays.size(), expected.size());
    double worst = 0;
    for (size_t k = 0; k < sprays.size(); ++k) {
        const Vector3 d = sprays[k] - expected[k];
        worst = std::max({worst, std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    }
    EXPECT_LT(worst, 1e-3);

    gpu->EnableSpray(false);
    gpu->GetSprays(sprays);
    EXPECT_TRUE(sprays.empty());
}

// With the ICD loader but no OpenCL platform (the ctest entry points the loader at an
// empty vendor folder), the plug-in declines and the chain ends on the CPU.
TEST(NoOpenCLPlatform, TheChainEndsOnTheCPU) {
    ASSERT_NE(std::getenv("ZELMAR_TEST_NO_OPENCL"), nullptr)
        << "run through ctest (opencl_plugin_no_platform), which hides the OpenCL platforms";
    ASSERT_FALSE(ResourceFolder().empty());
    ResourceLoader loader(Slash(ResourceFolder()).c_str());
    Environment env;
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    MessageCapture capture;
    Configuration::Set("fft-force-cpu", "no");
    FFTWaterModel model(&env, PIERSON_MOSKOWITZ, QUALITY_LOW);
    WaterModelInitializationParams params;
    ASSERT_TRUE(model.Initialize(params, nullptr));
    EXPECT_FALSE(model.GetFFT()->TransformsEndToEnd());
    EXPECT_TRUE(capture.Logged("Using FFTCPU")) << ::testing::PrintToString(capture.Get());
    EXPECT_FALSE(capture.Logged("(INFO) Using FFTOpenCL."));
    EXPECT_TRUE(model.UpdateSimulation(1.0, nullptr));
}

// The application's view when the OpenCL back end cannot be had: an ocean on the CPU back
// end that answers, and nothing of the plug-in left loaded.
void ExpectAnOceanOnTheCPU(Environment& env, MessageCapture& capture) {
    std::unique_ptr<Ocean> ocean(
        Ocean::Create(&env, PIERSON_MOSKOWITZ, true, false, QUALITY_LOW));
    ASSERT_NE(ocean, nullptr);
    EXPECT_STREQ(ocean->GetFFTName(), "CPU-based FFTSS library");
    EXPECT_TRUE(capture.Logged("Using FFTCPU")) << ::testing::PrintToString(capture.Get());
    EXPECT_FALSE(capture.Logged("(INFO) Using FFTOpenCL."));
    EXPECT_FALSE(FFTOpenCL::Library().IsLoaded());
    EXPECT_EQ(FFTOpenCL::Library().GetOpenCount(), 0);
    ocean->UpdateSimulation(2.5);
    float height = 0;
    Vector3 normal;
    ASSERT_TRUE(ocean->GetHeight(Vector3(10, 20, 50), Vector3(0, 0, -1), height, normal, false));
    EXPECT_TRUE(std::isfinite(height));
    EXPECT_GT(normal.z, 0.5);
}

// A copy of the built plug-in installed as a machine would have it, with one of the libraries
// it needs missing: the library fails to load it, says why and where, and takes the CPU.
TEST(OpenCLPluginWithoutItsLibraries, TheChainFallsBackToTheCPU) {
    std::ifstream in(ZELMAR_OPENCL_PLUGIN, std::ios::binary);
    const std::string plugin((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(plugin.empty());
    // Renaming a dependency in place (same length, so nothing else moves) makes it one the
    // dynamic loader cannot find.
    const struct {
        std::string needed, missing;
    } cases[] = {{"libOpenCL.so.1", "libNoOpenCL.so"}, {"libclFFT.so.2", "libNoclFFT.so"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needed);
        ASSERT_EQ(c.needed.size(), c.missing.size());
        const std::string needed = c.needed + '\0';
        const size_t at = plugin.find(needed);
        ASSERT_NE(at, std::string::npos) << "the plug-in no longer needs " << c.needed;
        ASSERT_EQ(plugin.find(needed, at + 1), std::string::npos);
        std::string copy = plugin;
        copy.replace(at, c.missing.size(), c.missing);

        TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        dir.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
        const std::string path = dir.Write("linux/x64/libZelmarOpenCL.so", copy);
        ASSERT_FALSE(path.empty());
        ResourceLoader loader(Slash(dir.Path()).c_str());
        Environment env;
        ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
        MessageCapture capture;
        Configuration::Set("fft-force-cpu", "no");
        ExpectAnOceanOnTheCPU(env, capture);
        const std::vector<std::string>& messages = capture.Get();
        const size_t failed = size_t(std::find(messages.begin(), messages.end(),
                                               "(INFO) Failed to load the ZelmarOpenCL dll.") -
                                     messages.begin());
        ASSERT_LT(failed + 3, messages.size()) << ::testing::PrintToString(messages);
        // The loader's reason names the library that is missing.
        EXPECT_NE(messages[failed + 1].find(c.missing), std::string::npos) << messages[failed + 1];
        EXPECT_EQ(messages[failed + 2], "The DLL path we attempted to load was:");
        EXPECT_EQ(messages[failed + 3], path);
        Configuration::Clear();
        void* mapped = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_EQ(mapped, nullptr);
        if (mapped) dlclose(mapped);
    }
}

// Without the ICD loader (the ctest entry puts unloadable "libOpenCL.so" and
// "libOpenCL.so.1" first on the library path, which hides the machine's own), the library
// finds no OpenCL, never opens the plug-in, and the chain ends on the CPU.
TEST(NoOpenCLLoader, TheChainEndsOnTheCPU) {
    ASSERT_NE(std::getenv("ZELMAR_TEST_NO_OPENCL_LOADER"), nullptr)
        << "run through ctest (opencl_plugin_no_loader), which hides the OpenCL loader";
    // The plug-in itself cannot be loaded here, as on a machine without the loader.
    void* plugin = dlopen(ZELMAR_OPENCL_PLUGIN, RTLD_LAZY | RTLD_LOCAL);
    if (plugin) dlclose(plugin);
    ASSERT_EQ(plugin, nullptr) << "the OpenCL loader is not hidden";
    ASSERT_FALSE(ResourceFolder().empty());
    ResourceLoader loader(Slash(ResourceFolder()).c_str());
    Environment env;
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    MessageCapture capture;
    Configuration::Set("fft-force-cpu", "no");
    ExpectAnOceanOnTheCPU(env, capture);
    EXPECT_TRUE(capture.Logged("(INFO) OpenCL library not found; FFTOpenCL::LoadDLL fails."));
    EXPECT_FALSE(capture.Logged("(INFO) Failed to load the ZelmarOpenCL dll."));
    Configuration::Clear();
}

} // namespace
