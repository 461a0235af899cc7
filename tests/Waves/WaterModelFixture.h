#pragma once
// A simulation-only environment and directly driven FFT water models for the wave tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/TestSupport.h"
#include "Waves/FFTWaterModel.h"

namespace Zelmar {
namespace testing_support {

/// Exposes the model's tables for inspection.
class InspectableModel : public FFTWaterModel {
public:
    using FFTWaterModel::FFTWaterModel;
    using FFTWaterModel::ComputeHT;
    /// Spectrum-table entry e (rows of Ny + 1).
    H0Precalc Precalc(size_t e) const { return PrecalcEntry(e / (ny + 1), e % (ny + 1)); }
    /// A transformed field, Nx rows of Ny values (empty when the field is not made).
    std::vector<float> Field(int which) const {
        std::vector<float> out;
        if (!fieldOut[which]) return out;
        const size_t pitch = FieldPitch(which), stride = FieldStride(which);
        for (size_t r = 0; r < nx; ++r)
            for (size_t c = 0; c < ny; ++c) out.push_back(fieldOut[which][r * pitch + c * stride]);
        return out;
    }
    std::vector<float> HeightField() const { return Field(HEIGHT); }
    std::vector<float> DisplacementFieldX() const { return Field(DISP_X); }
    std::vector<float> DisplacementFieldY() const { return Field(DISP_Y); }
    /// The spectra in the model's own full layout ("fft-cpu-precision" double).
    const ComplexNumber* HeightSpectrum() const { return spectra[HEIGHT].Get(); }
    const ComplexNumber* DisplacementSpectrumX() const { return spectra[DISP_X].Get(); }
    const ComplexNumber* DisplacementSpectrumY() const { return spectra[DISP_Y].Get(); }
    const ComplexNumber* SlopeSpectrumX() const { return spectra[SLOPE_X].Get(); }
    bool IsConfused() const { return confused; }
    /// Puts `backEnd` (owned from now on) in place of the model's back end.
    void ReplaceFFT(FFT* backEnd) {
        delete fft;
        fft = backEnd;
        endToEnd = backEnd && backEnd->TransformsEndToEnd();
    }
};

class WaterModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration::Clear();
        // Cheap planning: these tests are about values, not speed.
        Configuration::Set("fft-cpu-planning", "estimate");
        Configuration::Set("fft-force-cpu", "yes");
        Configuration::Set("fft-use-sqrt-approximation", "no");
    }
    void TearDown() override { Configuration::Clear(); }

    /// A model on a small grid (32 × 32 over 256 × 256 m unless set otherwise), initialised.
    std::unique_ptr<InspectableModel> Make(WaterModelTypes type = PIERSON_MOSKOWITZ,
                                           OceanQuality quality = QUALITY_LOW) {
        SetDefault("fft-grid-dimension-x", "32");
        SetDefault("fft-grid-dimension-y", "32");
        SetDefault("fft-grid-size-x", "256");
        SetDefault("fft-grid-size-y", "256");
        auto model = std::make_unique<InspectableModel>(&env, type, quality);
        WaterModelInitializationParams params;
        EXPECT_TRUE(model->Initialize(params, nullptr));
        return model;
    }

    void SetDefault(const char* key, const char* value) {
        if (!Configuration::GetConfigEntry(key)) Configuration::Set(key, value);
    }

    void SetWind(double speed, double direction, double fetch = 0) {
        env.ClearWindFetches();
        WindFetch f;
        f.SetWind(speed, direction);
        if (fetch > 0) f.SetFetchLength(fetch);
        env.AddWindFetch(f);
    }

    bool Logged(const std::string& m) const { return capture.Logged(m); }

    ZelmarTest::MessageCapture capture;
    std::vector<std::string>& messages = capture.Messages();
    ResourceLoader loader{ZELMAR_RESOURCES_DIR};
    Environment env;
};

} // namespace testing_support
} // namespace Zelmar
