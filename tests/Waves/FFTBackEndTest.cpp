#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "PluginFolderFixture.h"
#include "Utils.h"
#include "Waves/DynamicLibrary.h"
#include "Waves/FFTCPU.h"
#include "Waves/FFTCUDA.h"
#include "Waves/FFTIPP.h"
#include "Waves/FFTOpenCL.h"

using namespace Zelmar;
namespace fs = std::filesystem;

namespace {

std::vector<std::string>* gEvents = nullptr;
void CollectEvent(const char* e) {
    if (gEvents) gEvents->push_back(e);
}

// Plug-in calls are reported into `events`; the process environment starts and ends
// without the variable the IPP back end may set.
class PluginFolder : public ZelmarTest::PluginFolderFixture {
protected:
    void SetUp() override {
        unsetenv("KMP_DUPLICATE_LIB_OK");
        PluginFolderFixture::SetUp();
        pluginPath = (fs::path(dir.Path()) / "linux" / "x64" / "libZelmarIPP.so").string();
        gEvents = &events;
    }

    void TearDown() override {
        PluginFolderFixture::TearDown();
        gEvents = nullptr;
        unsetenv("KMP_DUPLICATE_LIB_OK");
    }

    // Whether the installed plug-in is mapped into the process right now.
    bool PluginLoaded() const { return Loaded(pluginPath); }
    static bool Loaded(const std::string& path) {
        void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }

    void ObservePlugin() { Observe(pluginPath); }
    // Routes the loaded plug-in's call reports into `events`.
    static void Observe(const std::string& path) {
        void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        auto set = reinterpret_cast<void (*)(void (*)(const char*))>(
            dlsym(h, "ZelmarTestPluginSetObserver"));
        ASSERT_NE(set, nullptr);
        set(CollectEvent);
        dlclose(h);
    }

    // Index of the first message equal to `m`, or -1.
    int IndexOf(const std::string& m) const {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i] == m) return int(i);
        return -1;
    }

    std::string pluginPath;
    std::vector<std::string> events;
};

// A spectrum whose inverse transform is real: F[k,l] = conj(F[-k,-l]) (indices mod the
// grid), together with its first cols/2 + 1 columns for conjugate-exploiting back ends.
struct HermitianSpectrum {
    std::vector<ComplexNumber> full, half;
    HermitianSpectrum(unsigned cols, unsigned rows, std::mt19937& rng) {
        std::uniform_real_distribution<float> dist(-1, 1);
        std::vector<ComplexNumber> g(size_t(cols) * rows);
        for (auto& v : g) v = {dist(rng), dist(rng)};
        full.resize(g.size());
        for (unsigned k = 0; k < rows; ++k)
            for (unsigned l = 0; l < cols; ++l) {
                const ComplexNumber& a = g[size_t(k) * cols + l];
                const ComplexNumber& b = g[size_t((rows - k) % rows) * cols + (cols - l) % cols];
                full[size_t(k) * cols + l] = {(a.re + b.re) / 2, (a.im - b.im) / 2};
            }
        const unsigned w = cols / 2 + 1;
        for (unsigned k = 0; k < rows; ++k)
            for (unsigned l = 0; l < w; ++l) half.push_back(full[size_t(k) * cols + l]);
    }
};

} // namespace

TEST_F(PluginFolder, NullEnvironmentCreatesNothing) {
    EXPECT_EQ(FFT::Create(nullptr, false), nullptr);
    EXPECT_TRUE(Logged("Null environment received in FFT::Create"));
}

TEST_F(PluginFolder, WithoutPluginsTheChainEndsOnTheCPU) {
    std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
    ASSERT_NE(fft, nullptr);
    EXPECT_STREQ(fft->GetName(), "CPU-based FFTSS library");
    EXPECT_EQ(messages.back(), "Using FFTCPU");
    // The candidates are tried in order: CUDA, OpenCL, IPP. What each reports depends on
    // the vendor runtimes installed, but each names its own.
    auto firstMentioning = [&](const char* word) {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].find(word) != std::string::npos) return int(i);
        return -1;
    };
    const int cuda = firstMentioning("CUDA"), opencl = firstMentioning("OpenCL");
    EXPECT_GE(cuda, 0);
    EXPECT_GT(opencl, cuda);
    EXPECT_GT(firstMentioning("ZelmarIPP"), opencl);
    const int failed = IndexOf("(INFO) Failed to load the ZelmarIPP dll.");
    ASSERT_GE(failed, 0);
    ASSERT_LT(size_t(failed) + 3, messages.size());
    EXPECT_FALSE(messages[failed + 1].empty()); // the loader's reason
    EXPECT_EQ(messages[failed + 2], "The DLL path we attempted to load was:");
    EXPECT_EQ(messages[failed + 3], pluginPath);
    // No plug-in file: the process environment is left alone.
    EXPECT_EQ(getenv("KMP_DUPLICATE_LIB_OK"), nullptr);
    EXPECT_TRUE(fft->Setup(16, 8, 1, env.get(), false, nullptr));
}

TEST_F(PluginFolder, ChainPicksThePluginAndMatchesTheCPU) {
    Install(ZELMAR_TEST_IPP_GOOD);
    std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
    ASSERT_NE(fft, nullptr);
    EXPECT_STREQ(fft->GetName(), "Intel Integrated Performance Primitives");
    EXPECT_TRUE(fft->ExploitsConjugate());
    EXPECT_FALSE(fft->TransformsEndToEnd());
    EXPECT_EQ(messages.back(), "(INFO) Using FFTIPP.");
    EXPECT_STREQ(getenv("KMP_DUPLICATE_LIB_OK"), "TRUE");

    struct Grid { unsigned cols, rows; };
    const Grid grids[] = {{8, 4}, {16, 16}, {4, 32}};
    std::mt19937 rng(11);
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.cols) + "x" + std::to_string(g.rows));
        messages.clear();
        ASSERT_TRUE(fft->Setup(g.cols, g.rows, 2, env.get(), false, nullptr));
        EXPECT_TRUE(Logged("(INFO) ZelmarIPP dll successfully loaded."));
        // The reference: full double-precision spectra on the CPU.
        Configuration::Set("fft-cpu-precision", "double");
        FFTCPU cpu;
        ASSERT_TRUE(cpu.Setup(g.cols, g.rows, 2, env.get(), false, nullptr));

        HermitianSpectrum a(g.cols, g.rows, rng), b(g.cols, g.rows, rng);
        const size_t n = size_t(g.cols) * g.rows;
        std::vector<float> pa(n, 99), pb(n, 99), ca(n, -99), cb(n, -99);
        ComplexNumber* halfIn[] = {a.half.data(), b.half.data()};
        ComplexNumber* fullIn[] = {a.full.data(), b.full.data()};
        float* pluginOut[] = {pa.data(), pb.data()};
        float* cpuOut[] = {ca.data(), cb.data()};
        ASSERT_TRUE(fft->InverseTransform2D(halfIn, pluginOut, 2));
        ASSERT_TRUE(cpu.InverseTransform2D(fullIn, cpuOut, 2));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(pa[i], ca[i], 1e-5 * (1 + std::fabs(ca[i]))) << i;
            EXPECT_NEAR(pb[i], cb[i], 1e-5 * (1 + std::fabs(cb[i]))) << i;
        }
    }
}

TEST_F(PluginFolder, KeepsTheApplicationsDuplicateLibraryChoice) {
    Install(ZELMAR_TEST_IPP_GOOD);
    setenv("KMP_DUPLICATE_LIB_OK", "FALSE", 1);
    std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
    ASSERT_NE(fft, nullptr);
    EXPECT_STREQ(fft->GetName(), "Intel Integrated Performance Primitives");
    EXPECT_STREQ(getenv("KMP_DUPLICATE_LIB_OK"), "FALSE");
}

TEST_F(PluginFolder, DestructionReleasesDeletesThenUnloads) {
    Install(ZELMAR_TEST_IPP_GOOD);
    FFT* fft = FFT::Create(env.get(), false);
    ASSERT_NE(fft, nullptr);
    ASSERT_TRUE(PluginLoaded());
    ObservePlugin();
    ASSERT_TRUE(fft->Setup(8, 8, 1, env.get(), false, nullptr));
    delete fft;
    EXPECT_EQ(events, (std::vector<std::string>{"create", "setup", "release", "destroy"}));
    EXPECT_FALSE(PluginLoaded());
    EXPECT_EQ(FFTIPP::Library().GetOpenCount(), 0);
}

TEST_F(PluginFolder, TwoBackEndsShareOnePlugin) {
    Install(ZELMAR_TEST_IPP_GOOD);
    std::unique_ptr<FFT> first(FFT::Create(env.get(), false));
    std::unique_ptr<FFT> second(FFT::Create(env.get(), false));
    ASSERT_STREQ(second->GetName(), "Intel Integrated Performance Primitives");
    ASSERT_TRUE(first->Setup(4, 4, 1, env.get(), false, nullptr));
    ASSERT_TRUE(second->Setup(4, 4, 1, env.get(), false, nullptr));
    first.reset();
    ASSERT_TRUE(PluginLoaded());
    std::vector<ComplexNumber> spectrum(4 * 3, ComplexNumber{0, 0});
    spectrum[0] = {1, 0};
    std::vector<float> field(16, 0);
    ComplexNumber* in[] = {spectrum.data()};
    float* out[] = {field.data()};
    EXPECT_TRUE(second->InverseTransform2D(in, out, 1));
    EXPECT_FLOAT_EQ(field[0], 1);
    EXPECT_FLOAT_EQ(field[1], -1);
    second.reset();
    EXPECT_FALSE(PluginLoaded());
}

TEST_F(PluginFolder, SettingsSkipThePlugin) {
    struct Case { const char* key; const char* message; };
    const Case cases[] = {
        {"disable-ipp", "(INFO) FFTIPP explicitly disabled with disable-ipp setting."},
        {"fft-force-cpu", "(INFO) CPU-based FFT forced by fft-force-cpu setting."},
    };
    Install(ZELMAR_TEST_IPP_GOOD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        messages.clear();
        Configuration::Set(c.key, "yes");
        std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
        Configuration::Set(c.key, "no");
        ASSERT_NE(fft, nullptr);
        EXPECT_STREQ(fft->GetName(), "CPU-based FFTSS library");
        EXPECT_TRUE(Logged(c.message));
        // A disabled plug-in does not stay loaded behind the CPU back end.
        EXPECT_FALSE(PluginLoaded());
        EXPECT_EQ(FFTIPP::Library().GetOpenCount(), 0);
    }
    EXPECT_FALSE(Logged("(INFO) Using FFTIPP."));
}

TEST_F(PluginFolder, BrokenPluginsFailSetupAndLeaveTheCPUUsable) {
    struct Case { const char* plugin; const char* message; };
    const Case cases[] = {
        {ZELMAR_TEST_IPP_SETUPFAILS, "IFFTIPP::Setup failed."},
        {ZELMAR_TEST_IPP_NOENTRY, "No DLL interface present in FFTIPP::Setup"},
        {ZELMAR_TEST_IPP_NULLFACTORY, "No DLL interface present in FFTIPP::Setup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        Install(c.plugin);
        messages.clear();
        std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
        ASSERT_NE(fft, nullptr);
        ASSERT_STREQ(fft->GetName(), "Intel Integrated Performance Primitives");
        EXPECT_FALSE(fft->Setup(8, 8, 1, env.get(), false, nullptr));
        EXPECT_EQ(messages.back(), c.message);
        std::vector<ComplexNumber> spectrum(8 * 5);
        std::vector<float> field(64);
        ComplexNumber* in[] = {spectrum.data()};
        float* out[] = {field.data()};
        if (std::string(c.message) != "IFFTIPP::Setup failed.") {
            EXPECT_FALSE(fft->InverseTransform2D(in, out, 1));
            EXPECT_EQ(messages.back(), "No DLL interface present in FFTIPP::InverseTransform2D");
        }
        fft.reset();
        EXPECT_FALSE(PluginLoaded());
        FFTCPU cpu;
        EXPECT_TRUE(cpu.Setup(8, 8, 1, env.get(), false, nullptr));
    }
}

TEST_F(PluginFolder, PluginBackEndsRejectBadGrids) {
    Install(ZELMAR_TEST_IPP_GOOD);
    ASSERT_TRUE(FFTIPP::LoadDLL(loader.get()));
    FFTIPP ipp;
    EXPECT_FALSE(ipp.Setup(6, 8, 1, env.get(), false, nullptr));
    EXPECT_FALSE(ipp.Setup(8, 0, 1, env.get(), false, nullptr));
    EXPECT_TRUE(ipp.Setup(8, 2, 1, env.get(), false, nullptr));
}

TEST_F(PluginFolder, NullLoaderIsReported) {
    struct Case { bool (*load)(ResourceLoader*); const char* message; };
    const Case cases[] = {
        {FFTIPP::LoadDLL, "Null ResourceLoader passed into FFTIPP::LoadDLL."},
        {FFTOpenCL::LoadDLL, "Null ResourceLoader passed into FFTOpenCL::LoadDLL."},
        {FFTCUDA::LoadDLL, "Null ResourceLoader passed in to FFTCUDA::LoadDLL."},
    };
    for (const Case& c : cases) {
        messages.clear();
        EXPECT_FALSE(c.load(nullptr));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
    }
}

// The end-to-end back ends without a plug-in: every operation fails or answers neutrally,
// never calling through a null interface.
TEST_F(PluginFolder, EndToEndBackEndsWithoutPlugin) {
    EXPECT_FALSE(FFTOpenCL::LoadDLL(loader.get()));
    EXPECT_FALSE(FFTCUDA::LoadDLL(loader.get()));
    messages.clear();
    EXPECT_FALSE(FFTOpenCL::IsCompatible(SIMULATION_ONLY));
    EXPECT_FALSE(FFTCUDA::IsCompatible(SIMULATION_ONLY));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "No DLL interface present in FFTOpenCL::IsCompatible",
                            "FFTCUDA::IsCompatible failed because no DLL interface was present."}));
    Configuration::Set("disable-opencl", "yes");
    Configuration::Set("disable-cuda", "yes");
    messages.clear();
    EXPECT_FALSE(FFTOpenCL::IsCompatible(SIMULATION_ONLY));
    EXPECT_FALSE(FFTCUDA::IsCompatible(SIMULATION_ONLY));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "(INFO) OpenCL explicitly disabled with disable-opencl setting.",
                            "(INFO) CUDA explicitly disabled via disable-cuda setting."}));

    struct Case {
        std::unique_ptr<FFT> fft;
        const char* name;
        bool conjugate;
        const char* nullEnv;
        const char* setup;
        const char* transform;
        const char* textures;
    };
    Case cases[2];
    cases[0] = {std::unique_ptr<FFT>(new FFTOpenCL), "OpenCL clAMDFFT", false,
                "Null environment passed into FFTOpenCL::Setup",
                "No DLL interface present in FFTOpenCL::Setup",
                "No DLL interface present in FFTOpenCL::TransformEndToEnd",
                "No DLL interface present in FFTOpenCL::SetOutputTextures"};
    cases[1] = {std::unique_ptr<FFT>(new FFTCUDA), "NVidia CUDA CUFFT", true,
                "Null environment passed in to FFTCUDA::Setup",
                "No valid DLL interface present in FFTCUDA::Setup",
                "No DLL interface present in FFTCUDA::TransformEndToEnd",
                "No DLL interface present in FFTCUDA::SetOutputTextures for OpenGL"};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFT& fft = *c.fft;
        EXPECT_STREQ(fft.GetName(), c.name);
        EXPECT_EQ(fft.ExploitsConjugate(), c.conjugate);
        EXPECT_TRUE(fft.TransformsEndToEnd());
        messages.clear();
        EXPECT_FALSE(fft.Setup(8, 8, 5, nullptr, false, nullptr));
        EXPECT_EQ(messages.back(), c.nullEnv);
        EXPECT_FALSE(fft.Setup(8, 8, 5, env.get(), false, nullptr));
        EXPECT_EQ(messages.back(), c.setup);
        ComplexNumber h0[81] = {};
        EXPECT_FALSE(fft.TransformEndToEnd(h0, 1, 0.1f, 0.2f, 100, 0, true));
        EXPECT_EQ(messages.back(), c.transform);
        EXPECT_FALSE(fft.SetOutputTextures(1u, 2u));
        EXPECT_EQ(messages.back(), c.textures);
        EXPECT_FALSE(fft.InverseTransform2D(nullptr, nullptr, 1));
        EXPECT_TRUE(fft.UploadTextures());
        EXPECT_EQ(fft.GetHeight(0.5f, 0.5f, true), 0.0f);
        float dx = 7, dy = 7;
        fft.GetChoppinessDisplacement(0.5f, 0.5f, dx, dy, true);
        EXPECT_EQ(dx, 0.0f);
        EXPECT_EQ(dy, 0.0f);
        std::vector<Vector3> sprays(3);
        fft.GetSprays(sprays);
        EXPECT_TRUE(sprays.empty());
    }
}

// A working OpenCL plug-in: the chain takes it unless GPU back ends are skipped, and every
// operation reaches the plug-in with its arguments and brings the plug-in's answer back.
TEST_F(PluginFolder, EndToEndBackEndForwardsToItsPlugin) {
    const std::string path = Install(ZELMAR_TEST_OPENCL, "libZelmarOpenCL.so");
    {
        std::unique_ptr<FFT> skipped(FFT::Create(env.get(), true));
        ASSERT_NE(skipped, nullptr);
        EXPECT_STREQ(skipped->GetName(), "CPU-based FFTSS library");
    }
    EXPECT_FALSE(Loaded(path));

    std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
    ASSERT_NE(fft, nullptr);
    ASSERT_STREQ(fft->GetName(), "OpenCL clAMDFFT");
    EXPECT_EQ(messages.back(), "(INFO) Using FFTOpenCL.");
    ASSERT_TRUE(Loaded(path));
    Observe(path);

    Configuration::Set("fft-grid-size-x", "300");
    Configuration::Set("fft-grid-size-y", "500");
    messages.clear();
    ASSERT_TRUE(fft->Setup(16, 8, 5, env.get(), true, nullptr));
    EXPECT_EQ(messages, (std::vector<std::string>{"(INFO) ZelmarOpenCL DLL successfully loaded."}));
    ComplexNumber h0[] = {{0.5f, 0}};
    EXPECT_TRUE(fft->TransformEndToEnd(h0, 2, 0.5f, 0.25f, 100, 0, true));
    EXPECT_TRUE(fft->UploadTextures());
    EXPECT_TRUE(fft->SetOutputTextures(3u, 4u));
    fft->EnableSpray(false);
    EXPECT_EQ(events, (std::vector<std::string>{"create",
                                                "setup 16 8 5 loader grid 300 500 renderer 3",
                                                "transform 2 0.5 0.25 100 0 changed 0.5",
                                                "upload", "textures 3 4", "spray off"}));

    EXPECT_FLOAT_EQ(fft->GetHeight(0.25f, 0.5f, false), 5.25f);
    EXPECT_FLOAT_EQ(fft->GetHeight(0.25f, 0.5f, true), 105.25f);
    float dx = 0, dy = 0;
    fft->GetChoppinessDisplacement(0.25f, 0.5f, dx, dy, false);
    EXPECT_EQ(dx, -0.25f);
    EXPECT_EQ(dy, 0.5f);
    std::vector<Vector3> sprays;
    for (bool accelerated : {false, true}) {
        env->SetAcceleratedSprayFlag(accelerated);
        fft->GetSprays(sprays);
        ASSERT_EQ(sprays.size(), 1u);
        EXPECT_EQ(sprays[0].x, accelerated ? 1.0 : 0.0);
    }

    // The plug-in's refusals come back as failures, each with its message.
    messages.clear();
    EXPECT_FALSE(fft->TransformEndToEnd(h0, -1, 0, 0, 1, 0, false));
    EXPECT_EQ(messages.back(), "IFFTOpenCL::TransformEndToEnd failed.");
    EXPECT_FALSE(fft->SetOutputTextures(0u, 4u));
    EXPECT_EQ(messages.back(), "IFFTOpenCL::SetOutputTextures failed.");

    // A new Setup replaces the interface object: the old one is released and deleted first.
    events.clear();
    EXPECT_FALSE(fft->Setup(2, 8, 1, env.get(), false, nullptr));
    EXPECT_EQ(messages.back(), "IFFTOpenCL::Setup failed.");
    EXPECT_EQ(events, (std::vector<std::string>{"release", "destroy", "create",
                                                "setup 2 8 1 loader grid 300 500 renderer 3"}));

    events.clear();
    fft.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"release", "destroy"}));
    EXPECT_FALSE(Loaded(path));
    EXPECT_EQ(FFTOpenCL::Library().GetOpenCount(), 0);
}

// The slope spans follow the grid of the latest Setup. The stand-in's height is linear in
// u, so only the wrap at u = 0 (a jump of 1 over two cells) depends on the cell size.
TEST_F(PluginFolder, SlopeFollowsANewSetup) {
    Install(ZELMAR_TEST_OPENCL, "libZelmarOpenCL.so");
    Configuration::Set("fft-grid-size-x", "300");
    std::unique_ptr<FFT> fft(FFT::Create(env.get(), false));
    ASSERT_NE(fft, nullptr);
    ASSERT_STREQ(fft->GetName(), "OpenCL clAMDFFT");
    struct Case { unsigned cells; float slope; };
    const Case cases[] = {{16, -7.0f / 300}, {8, -3.0f / 300}, {16, -7.0f / 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        ASSERT_TRUE(fft->Setup(c.cells, 8, 5, env.get(), false, nullptr));
        float sx = 0, sy = 0;
        fft->GetSlope(0.0f, 0.5f, sx, sy, env.get(), false);
        EXPECT_NEAR(sx, c.slope, 1e-6);
    }
}

TEST(DynamicLibrary, CountsOnlySuccessfulOpens) {
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Open("/nonexistent/libNothing.so"));
    EXPECT_FALSE(lib);
    EXPECT_EQ(lib.GetOpenCount(), 0);
    EXPECT_STRNE(lib.GetErrorMessage(), "");
    EXPECT_EQ(lib.GetProcAddress("malloc"), nullptr);
    lib.Close(); // nothing open: must not reach dlclose
    EXPECT_FALSE(lib.Open(nullptr));

    ASSERT_TRUE(lib.Open(ZELMAR_TEST_IPP_GOOD));
    ASSERT_TRUE(lib.Open(ZELMAR_TEST_IPP_GOOD));
    EXPECT_EQ(lib.GetOpenCount(), 2);
    EXPECT_STREQ(lib.GetErrorMessage(), "");
    EXPECT_NE(lib.GetProcAddress("GetIFFTIPP"), nullptr);
    EXPECT_EQ(lib.GetProcAddress("NoSuchSymbol"), nullptr);
    EXPECT_FALSE(lib.Open("/nonexistent/libNothing.so")); // a failure keeps what is loaded
    EXPECT_EQ(lib.GetOpenCount(), 2);
    lib.Close();
    EXPECT_TRUE(lib);
    lib.Close();
    EXPECT_FALSE(lib);
    void* h = dlopen(ZELMAR_TEST_IPP_GOOD, RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(h, nullptr); // every loader reference we took was given back
    if (h) dlclose(h);
}

namespace {

// Exposes the plug-in settings block and a known height field for GetSlope.
class ProbeFFT : public FFT {
public:
    using FFT::FillPluginSettings;
    bool Setup(unsigned int x, unsigned int y, unsigned int, const Environment*, bool,
               void*) override {
        firstDimension = x;
        secondDimension = y;
        return true;
    }
    bool ExploitsConjugate() override { return false; }
    const char* GetName() override { return "probe"; }
    void GetSprays(std::vector<Vector3>&) override {}
    // Height 3u + 5v, periodic: the wrap shows up as a jump at the tile edge.
    float GetHeight(float u, float v, bool) override { return 3 * u + 5 * v; }
};

} // namespace

TEST_F(PluginFolder, PluginSettingsBlock) {
    Configuration::Set("fft-grid-size-x", "300");
    Configuration::Set("fft-grid-size-y", "500");
    Configuration::Set("fft-enable-spray", "yes");
    Configuration::Set("fft-spray-threshold", "0.5");
    Configuration::Set("fft-force-device-id", "3");
    Configuration::Set("fft-enable-sync", "no");
    env->SetWorldUnits(2.0);

    FFTPluginSettings s;
    ASSERT_TRUE(ProbeFFT::FillPluginSettings(s, *env, true, &s, true, "bad"));
    EXPECT_FLOAT_EQ(s.gridSizeX, 150);
    EXPECT_FLOAT_EQ(s.gridSizeY, 250);
    EXPECT_FLOAT_EQ(s.worldUnits, 2);
    EXPECT_TRUE(s.setupFlag);
    EXPECT_TRUE(s.enableSpray);
    EXPECT_EQ(s.forceDeviceId, 3);
    EXPECT_FLOAT_EQ(s.sprayThreshold, 0.5f);
    EXPECT_FLOAT_EQ(s.gravity, 9.81f);
    EXPECT_EQ(s.rendererKind, 3);
    EXPECT_FALSE(s.enableSync);
    EXPECT_TRUE(s.hasContext);

    // The CUDA-only fields stay zero for OpenCL.
    ASSERT_TRUE(ProbeFFT::FillPluginSettings(s, *env, false, &s, false, "bad"));
    EXPECT_EQ(s.forceDeviceId, 0);
    EXPECT_FALSE(s.hasContext);
    EXPECT_FALSE(s.enableSync);

    // The OpenGL renderers (kind 0) need a GL device; the others take the application's.
    struct Case { Renderer renderer; int kind; bool d3d9, d3d11; };
    const Case cases[] = {{DIRECTX_1, 1, true, false},
                          {DIRECTX_2, 1, true, false},
                          {DIRECTX_3, 2, false, true},
                          {SIMULATION_ONLY, 3, false, false}};
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.renderer));
        Environment other;
        ASSERT_EQ(other.Initialize(FLAT_Z_UP, c.renderer, loader.get(), &device, false), INIT_OK);
        ASSERT_TRUE(ProbeFFT::FillPluginSettings(s, other, false, nullptr, false, "bad"));
        EXPECT_EQ(s.rendererKind, c.kind);
        EXPECT_EQ(s.deviceD3D9, c.d3d9 ? static_cast<void*>(&device) : nullptr);
        EXPECT_EQ(s.deviceD3D11, c.d3d11 ? static_cast<void*>(&device) : nullptr);
    }

    Environment invalid;
    ASSERT_EQ(invalid.Initialize(FLAT_Z_UP, Renderer(9), loader.get(), &device, false), INIT_OK);
    messages.clear();
    EXPECT_FALSE(ProbeFFT::FillPluginSettings(s, invalid, false, nullptr, false,
                                              "Invalid renderer present in FFTOpenCL::Setup"));
    EXPECT_EQ(messages.back(), "Invalid renderer present in FFTOpenCL::Setup");
}

TEST_F(PluginFolder, SlopeByCentralDifferences) {
    Configuration::Set("fft-grid-size-x", "400");
    Configuration::Set("fft-grid-size-y", "200");
    env->SetWorldUnits(2.0);
    ProbeFFT fft;
    fft.Setup(8, 4, 1, env.get(), false, nullptr);
    float sx = 9, sy = 9;
    fft.GetSlope(0.5f, 0.5f, sx, sy, nullptr, false);
    EXPECT_EQ(sx, 9.0f); // no environment: nothing written
    // du = 1/8 over a span of 2·200/8 world units; dv = 1/4 over 2·100/4.
    fft.GetSlope(0.5f, 0.5f, sx, sy, env.get(), false);
    EXPECT_FLOAT_EQ(sx, 3 * (2.0f / 8) / (2 * 200.0f / 8));
    EXPECT_FLOAT_EQ(sy, 5 * (2.0f / 4) / (2 * 100.0f / 4));
    // At u = 0 the left sample wraps to u = 7/8.
    fft.GetSlope(0.0f, 0.5f, sx, sy, env.get(), false);
    EXPECT_FLOAT_EQ(sx, 3 * (1.0f / 8 - 7.0f / 8) / (2 * 200.0f / 8));
}
