#include "FFTEndToEndPlugin.h"

#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

template <class Interface>
bool FFTEndToEndPlugin<Interface>::Setup(unsigned int rowLength, unsigned int rowCount,
                                         unsigned int count, const Environment* env, bool flag,
                                         void* context) {
    StoreSetup(rowLength, rowCount, count, env);
    iface.Reset();
    if (!env) {
        Utils::DebugMsg(traits.nullEnvironment);
        return false;
    }
    if (!CheckDimensions(rowLength, rowCount, traits.setupName)) return false;
    if (!iface.Create(GetFactory(), traits.noInterface, traits.loaded)) return false;
    if (!FillPluginSettings(settings, *env, flag, context, traits.cudaSettings,
                            traits.invalidRenderer))
        return false;
    if (iface->Setup(rowLength, rowCount, count, env->GetResourceLoader(), &settings))
        return true;
    if (traits.setupFailed) Utils::DebugMsg(traits.setupFailed);
    return false;
}

template <class Interface>
bool FFTEndToEndPlugin<Interface>::TransformEndToEnd(ComplexNumber* h0, float time,
                                                     float timeStep, float choppiness,
                                                     float depth, float loopingPeriod,
                                                     bool spectrumChanged) {
    if (!iface) {
        Utils::DebugMsg(traits.noTransformInterface);
        return false;
    }
    if (!iface->TransformEndToEnd(h0, time, timeStep, choppiness, depth, loopingPeriod,
                                  spectrumChanged)) {
        Utils::DebugMsg(traits.transformFailed);
        return false;
    }
    return true;
}

template <class Interface>
bool FFTEndToEndPlugin<Interface>::UploadTextures() {
    if (iface) iface->UploadTextures();
    return true;
}

template <class Interface>
float FFTEndToEndPlugin<Interface>::GetHeight(float u, float v, bool interpolate) {
    return iface ? iface->GetHeight(u, v, interpolate) : 0.0f;
}

template <class Interface>
void FFTEndToEndPlugin<Interface>::GetChoppinessDisplacement(float u, float v, float& dx,
                                                             float& dy, bool interpolate) {
    if (iface) {
        iface->GetChoppinessDisplacement(u, v, dx, dy, interpolate);
    } else {
        dx = 0;
        dy = 0;
    }
}

template <class Interface>
void FFTEndToEndPlugin<Interface>::GetSprays(std::vector<Vector3>& sprays) {
    if (!iface || !environment) {
        sprays.clear();
        return;
    }
    iface->GetSprays(sprays, environment->GetAcceleratedSprayFlag());
}

template <class Interface>
void FFTEndToEndPlugin<Interface>::EnableSpray(bool enable) {
    if (iface) iface->EnableSpray(enable);
}

template <class Interface>
bool FFTEndToEndPlugin<Interface>::SetOutputTextures(unsigned int displacement,
                                                     unsigned int slopeFoam) {
    if (!iface) {
        Utils::DebugMsg(traits.noTexturesInterface);
        return false;
    }
    if (!iface->SetOutputTextures(displacement, slopeFoam)) {
        Utils::DebugMsg(traits.texturesFailed);
        return false;
    }
    return true;
}

template class FFTEndToEndPlugin<IFFTOpenCL>;
template class FFTEndToEndPlugin<IFFTCUDA>;

} // namespace Zelmar
