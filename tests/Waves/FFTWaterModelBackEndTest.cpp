// The water model on the back-end chain: fallbacks when Setup fails, and the same sea from
// a back end that takes only half the spectrum.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Core/Configuration.h"
#include "PluginFolderFixture.h"
#include "Waves/FFTIPP.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;

namespace {

class ModelBackEnd : public ZelmarTest::PluginFolderFixture {
protected:
    void SetUp() override {
        PluginFolderFixture::SetUp();
        Configuration::Set("fft-grid-dimension-x", "32");
        Configuration::Set("fft-grid-dimension-y", "32");
        Configuration::Set("fft-grid-size-x", "256");
        Configuration::Set("fft-grid-size-y", "256");
        Configuration::Set("fft-use-sqrt-approximation", "no");
    }
};

TEST_F(ModelBackEnd, FailedSetupFallsBackToIPPThenCPU) {
    Install(ZELMAR_TEST_IPP_SETUPFAILS);
    auto model = std::make_unique<FFTWaterModel>(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
    WaterModelInitializationParams params;
    ASSERT_TRUE(model->Initialize(params, nullptr));
    EXPECT_TRUE(Logged("FFT::Setup failed; falling back to the IPP implementation."));
    EXPECT_TRUE(Logged("IPP setup also failed (did you move Zelmar's DLL out of the resources "
                       "folder or are you using DLL's from a different version of Zelmar?) "
                       "Falling back to the CPU FFT."));
    EXPECT_STREQ(model->GetFFTName(), "CPU-based FFTSS library");
    EXPECT_EQ(model->GetSpectrumWidth(), 17u);  // the CPU takes half spectra too
    EXPECT_TRUE(model->UpdateSimulation(1.0, nullptr));
}

// No back end can be set up (here: the CPU back end gets no buffers and no plug-in is
// installed): each step of the fallback is reported in turn, Initialize fails and the model
// holds no back end, nor anything allocated for one.
TEST_F(ModelBackEnd, NothingSetsUpAndInitializeFails) {
    ZelmarTest::CountingAllocator counting;
    {
        FFTWaterModel model(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
        counting.refuseFrom = 32 * 32 * 16;  // the CPU back end's double complex buffers
        messages.clear();
        WaterModelInitializationParams params;
        EXPECT_FALSE(model.Initialize(params, nullptr));
        const char* const steps[] = {
            "Using FFTCPU",
            "Unable to allocate memory for FFTCPU input buffer.",
            "FFT::Setup failed; falling back to the IPP implementation.",
            "No DLL interface present in FFTIPP::Setup",
            "IPP setup also failed (did you move Zelmar's DLL out of the resources folder or "
            "are you using DLL's from a different version of Zelmar?) Falling back to the CPU "
            "FFT.",
            "Unable to allocate memory for FFTCPU input buffer.",
            "The CPU FFT failed to set up, there's nothing more we can do.",
        };
        size_t at = 0;
        for (const char* step : steps) {
            while (at < messages.size() && messages[at] != step) ++at;
            ASSERT_LT(at, messages.size()) << "missing, or out of order: " << step;
        }
        EXPECT_EQ(at + 1, messages.size());
        EXPECT_EQ(model.GetFFT(), nullptr);
        EXPECT_STREQ(model.GetFFTName(), "No FFT found");
        EXPECT_FALSE(model.UpdateSimulation(1.0, nullptr));
        EXPECT_EQ(FFTIPP::Library().GetOpenCount(), 0);
    }
    EXPECT_EQ(counting.Outstanding(), 0);
}

// The IPP stand-in takes Ny/2 + 1 columns of each spectrum; one swell still gives the
// analytic field, equal to the CPU back end's.
TEST_F(ModelBackEnd, HalfSpectrumBackEndGivesTheSameSea) {
    env->AddSwell(256.0f / 5, 1.5f, float(std::atan2(3.0, 4.0)), 1.0f, false);
    Configuration::Set("fft-force-cpu", "yes");
    FFTWaterModel cpu(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
    WaterModelInitializationParams params;
    ASSERT_TRUE(cpu.Initialize(params, nullptr));
    Configuration::Set("fft-force-cpu", "no");
    Install(ZELMAR_TEST_IPP_GOOD);
    FFTWaterModel ipp(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
    ASSERT_TRUE(ipp.Initialize(params, nullptr));
    ASSERT_STREQ(ipp.GetFFTName(), "Intel Integrated Performance Primitives");
    EXPECT_EQ(ipp.GetSpectrumWidth(), 17u);

    ASSERT_TRUE(cpu.UpdateSimulation(5.5, nullptr));
    ASSERT_TRUE(ipp.UpdateSimulation(5.5, nullptr));
    const double A = 1.5 / std::sqrt(3.141592653589793), L = 256, twoPi = 6.283185307179586;
    const double kx = 3 * twoPi / L, ky = 4 * twoPi / L, k = std::hypot(kx, ky);
    const double omega = std::sqrt(9.81 * k * std::tanh(k * 1000));
    for (size_t v = 0; v < 32 * 32; ++v) {
        const double x = double(v % 32) * L / 32, y = double(v / 32) * L / 32;
        const double expected = A * std::cos(kx * x + ky * y - omega * 5.5 + 1.0);
        for (size_t c = 0; c < 3; ++c)
            ASSERT_NEAR(ipp.GetDisplacementBuffer()[3 * v + c], cpu.GetDisplacementBuffer()[3 * v + c],
                        1e-5);
        ASSERT_NEAR(ipp.GetDisplacementBuffer()[3 * v + 2], expected, 2e-5 * A);
        for (size_t c = 0; c < 3; ++c)
            ASSERT_NEAR(ipp.GetSlopeFoamBuffer()[4 * v + c], cpu.GetSlopeFoamBuffer()[4 * v + c],
                        1e-5);
    }
}

// A fallback to IPP that could not load the plug-in itself must not borrow the one another
// ocean's back end loaded: it would unload it under that back end when it goes.
TEST_F(ModelBackEnd, FallbackNeverBorrowsAnotherOceansPlugin) {
    Install(ZELMAR_TEST_IPP_GOOD);
    WaterModelInitializationParams params;
    auto first = std::make_unique<FFTWaterModel>(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
    ASSERT_TRUE(first->Initialize(params, nullptr));
    ASSERT_STREQ(first->GetFFTName(), "Intel Integrated Performance Primitives");

    // A second resources folder with only the OpenCL stand-in, which refuses rows of 2.
    ZelmarTest::TempDir other;
    other.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
    other.Copy(ZELMAR_TEST_OPENCL, "linux/x64/libZelmarOpenCL.so");
    ResourceLoader otherLoader(other.Path().c_str());
    Environment otherEnv;
    ASSERT_EQ(otherEnv.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &otherLoader, nullptr, false),
              INIT_OK);
    Configuration::Set("fft-grid-dimension-y", "2");
    {
        FFTWaterModel second(&otherEnv, PIERSON_MOSKOWITZ, QUALITY_LOW);
        ASSERT_TRUE(second.Initialize(params, nullptr));
        EXPECT_TRUE(Logged("IFFTOpenCL::Setup failed."));
        EXPECT_TRUE(Logged("No DLL interface present in FFTIPP::Setup"));
        EXPECT_STREQ(second.GetFFTName(), "CPU-based FFTSS library");
    }
    EXPECT_EQ(FFTIPP::Library().GetOpenCount(), 1);
    if (!FFTIPP::Library()) {
        first.release();  // its interface went with the plug-in: deleting it would crash
        FAIL() << "the first ocean's plug-in was unloaded";
    }
    EXPECT_TRUE(first->UpdateSimulation(1.0, nullptr));
}

} // namespace
