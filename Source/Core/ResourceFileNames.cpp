#include "ResourceFileNames.h"

#include "Configuration.h"
#include "Environment.h"

namespace Zelmar {
namespace Utils {

namespace {

std::string Prefix() {
    const char* prefix = "";
    Configuration::GetStringValue("shader-filename-prefix", prefix);
    return prefix;
}

bool UsesGLSL(const Environment* env) { return !env || env->IsOpenGL(); }

bool IsFlat(const Environment* env) { return !env || !env->IsGeocentric(); }

std::string Extension(const Environment* env) { return UsesGLSL(env) ? ".glsl" : ".fx"; }

std::string FamilyName(const Environment* env, const char* family, bool fragment) {
    return Prefix() + family + (fragment ? "-frag" : "") + Extension(env);
}

} // namespace

std::string GetUserShaderFileName() {
    const char* name = "user-functions.glsl";
    Configuration::GetStringValue("user-shader-functions-filename", name);
    return name;
}

std::string GetUserVertShaderFileName() {
    const char* name = "user-vert-functions.glsl";
    Configuration::GetStringValue("user-vert-shader-functions-filename", name);
    return name;
}

std::string GetParticleShaderFileName(const Environment* env, bool fragment) {
    return FamilyName(env, "particle", fragment);
}

std::string GetDecalShaderFileName(const Environment* env, bool fragment) {
    return FamilyName(env, "decal", fragment);
}

std::string GetGodRayShaderFileName(const Environment* env, bool fragment) {
    return FamilyName(env, "godrays", fragment);
}

std::string GetWaterShaderFileName(const Environment* env, bool systemSpecific, bool fragment,
                                   bool patch) {
    const std::string world = IsFlat(env) ? "flat-" : "ellipsoid-";
    std::string name = Prefix();
    if (UsesGLSL(env)) {
        name += fragment ? "ocean-frag-" : "projgrid-";
        if (!fragment || systemSpecific) name += world;
        name += "fft";
        if (patch && !fragment) name += "-patch";
        return name + ".glsl";
    }
    return name + world + "fft" + (patch ? "-patch" : "") + ".fx";
}

std::string GetDLLSuffix() { return std::string(); }

const void* GetDX9Macros(const void*) { return nullptr; }

} // namespace Utils
} // namespace Zelmar
