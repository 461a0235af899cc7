// Stand-in for the OpenCL plug-in, built only for the tests. It computes nothing: every
// call is reported to an observer the test installs, with its arguments, and the answers
// are simple functions of the arguments, so the tests can see that the library forwards
// each operation and passes each answer back. Setup fails for a row length of 2, the
// transform for a negative time and the texture hand-over for texture 0.

#include <cstdio>
#include <vector>

#include "FFTPlugin.h"

namespace {

void (*gObserver)(const char*) = nullptr;

void Notify(const char* event) {
    if (gObserver) gObserver(event);
}

class TestOpenCL : public Zelmar::IFFTOpenCL {
public:
    TestOpenCL() { Notify("create"); }
    ~TestOpenCL() override { Notify("destroy"); }

    void Release() override { Notify("release"); }

    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               Zelmar::ResourceLoader* loader, Zelmar::FFTPluginSettings* settings) override {
        char event[160];
        snprintf(event, sizeof event, "setup %u %u %u %s grid %g %g renderer %d",
                 rowLength, rowCount, count, loader ? "loader" : "no-loader",
                 settings ? double(settings->gridSizeX) : -1.0,
                 settings ? double(settings->gridSizeY) : -1.0,
                 settings ? settings->rendererKind : -1);
        Notify(event);
        return rowLength != 2;
    }

    bool TransformEndToEnd(Zelmar::ComplexNumber* h0, float time, float timeStep,
                           float choppiness, float depth, float loopingPeriod,
                           bool spectrumChanged) override {
        char event[160];
        snprintf(event, sizeof event, "transform %g %g %g %g %g %s %g", double(time),
                 double(timeStep), double(choppiness), double(depth), double(loopingPeriod),
                 spectrumChanged ? "changed" : "same", h0 ? double(h0[0].re) : -1.0);
        Notify(event);
        return time >= 0;
    }

    void UploadTextures() override { Notify("upload"); }

    bool SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) override {
        char event[64];
        snprintf(event, sizeof event, "textures %u %u", displacement, slopeFoam);
        Notify(event);
        return displacement != 0;
    }

    float GetHeight(float x, float y, bool interpolate) override {
        return x + 10 * y + (interpolate ? 100 : 0);
    }

    void GetChoppinessDisplacement(float x, float y, float& dx, float& dy,
                                   bool interpolate) override {
        dx = -x;
        dy = interpolate ? -y : y;
    }

    void GetSprays(std::vector<Zelmar::Vector3>& sprays, bool flag) override {
        sprays.clear();
        sprays.push_back(Zelmar::Vector3(flag ? 1 : 0, 2, 3));
    }

    void EnableSpray(bool enable) override { Notify(enable ? "spray on" : "spray off"); }
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void ZelmarTestPluginSetObserver(void (*observer)(const char*)) {
    gObserver = observer;
}

__attribute__((visibility("default"))) bool IsCompatibleOpenCL(Zelmar::Renderer renderer) {
    return renderer != Zelmar::DIRECTX_3;
}

__attribute__((visibility("default"))) Zelmar::IFFTOpenCL* GetIFFTOpenCL(Zelmar::Allocator*) {
    return new TestOpenCL();
}

} // extern "C"
