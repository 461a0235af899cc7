#include "Surface/OceanLightingModel.h"

#include "Core/Configuration.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

bool OceanLightingModel::Initialize(const ProjectedGrid* owner) {
    grid = owner;
    double colour[3] = {0.0, 0.2, 0.3};
    Configuration::GetDoubleValue("refract-color-red", colour[0]);
    Configuration::GetDoubleValue("refract-color-blue", colour[2]);
    Configuration::GetDoubleValue("refract-color-green", colour[1]);
    double noEnv[3] = {colour[0], colour[1], colour[2]};
    Configuration::GetDoubleValue("refract-color-no-env-red", noEnv[0]);
    Configuration::GetDoubleValue("refract-color-no-env-blue", noEnv[2]);
    Configuration::GetDoubleValue("refract-color-no-env-green", noEnv[1]);
    for (int i = 0; i < 3; ++i) {
        if (colour[i] < 0 || noEnv[i] < 0) {
            Utils::DebugMsg("Negative refraction color value specified.");
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        refractionColor[i] = colour[i];
        refractionColorNoEnvMap[i] = noEnv[i];
    }
    return ReadConfigSettings();
}

bool OceanLightingModel::ReadConfigSettings() {
    const Renderer renderer = environment ? environment->GetRenderer() : SIMULATION_ONLY;
    double shine;
    if (renderer > OPENGL_BINDLESS && renderer != SIMULATION_ONLY) {
        shine = 80.0;
        Configuration::GetDoubleValue("shininess-directx", shine);
    } else {
        shine = 5.0;
        Configuration::GetDoubleValue("shininess-opengl", shine);
    }
    if (shine < 0) {
        Utils::DebugMsg("Negative shininess specified.");
        return false;
    }
    shininess = shine;

    float scale = 16.0f;
    Configuration::GetFloatValue("foam-scale", scale);
    if (scale < 0) {
        Utils::DebugMsg("Negative foam-scale specified.");
        return false;
    }
    const double units = environment ? environment->GetWorldUnits() : 1.0;
    foamScale = static_cast<float>(scale / units);

    float blend = 0.5f;
    Configuration::GetFloatValue("foam-blend", blend);
    if (blend < 0) {
        Utils::DebugMsg("Negative foam-blend specified.");
        return false;
    }
    foamBlend = blend;

    Configuration::GetFloatValue("prop-wash-lod-bias", propWashLodBias);
    Configuration::GetBoolValue("hi-res-foam", highResolutionFoam);
    return true;
}

const double* OceanLightingModel::GetRefractionColor() const {
    if (overrideSet) return refractionColorOverride;
    if (environment && environment->GetEnvironmentMap() != 0) return refractionColor;
    return refractionColorNoEnvMap;
}

void OceanLightingModel::SetRefractionColorOverride(double r, double g, double b) {
    refractionColorOverride[0] = r;
    refractionColorOverride[1] = g;
    refractionColorOverride[2] = b;
    overrideSet = true;
}

} // namespace Zelmar
