#include "EffectContainerOpenGL.h"

#include <cmath>
#include <cstring>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Core/ResourceFileNames.h"
#include "Core/ZelmarCommon.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/OpenGLUtils.h"
#include "Device/SamplerUniformFunctionGL.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Environment.h"
#include "Matrix3.h"
#include "Surface/ProjectedGridOpenGL.h"
#include "Surface/ShaderContainerGL.h"
#include "Utils.h"
#include "Vector3.h"
#include "Waves/WaterModel.h"

namespace Zelmar {

namespace {

const char* const kFlatCommon = "projgrid-flat-common.glsl";
const char* const kEllipsoidCommon = "projgrid-ellipsoid-common.glsl";
const char* const kNamePrefix = "ProjectedGridOpenGL::";
const char* const kDoublePrecisionKey = "ellipsoid-double-precision";
const char* const kUserFunctionsLine = "#define ZELM_USER_FUNCTIONS\n";

// Light falls to 2 % (e^-3.912) over the visibility distance.
const double kFogExtinction = 3.912;

using P = ShaderParamsLocations;

void AppendIf(std::string& text, const char* key, bool fallback, const char* line) {
    bool on = fallback;
    Configuration::GetBoolValue(key, on);
    if (on) text += line;
}

int IntSetting(const char* key, int fallback) {
    int value = fallback;
    Configuration::GetIntValue(key, value);
    return value;
}

bool KelvinWakesOn(const char* vendor, int maxTextureImageUnits) {
    bool on = true;
    Configuration::GetBoolValue("wake-kelvin-wakes", on);
    bool disableOnAMD = false;
    Configuration::GetBoolValue("disable-kelvin-wakes-AMD", disableOnAMD);
    if (disableOnAMD && vendor &&
        (std::strstr(vendor, "ATI") || std::strstr(vendor, "Advanced Micro Devices, Inc.")))
        on = false;
    // The wake texture does not fit next to the others with so few units.
    if (maxTextureImageUnits <= 8) on = false;
    return on;
}

} // namespace

const std::vector<EffectContainerOpenGL::Parameter>& EffectContainerOpenGL::Parameters() {
    static const std::vector<Parameter> table = {
        {"zelm_invModelviewProj", &P::invModelviewProj, false, false},
        {"zelm_plane", &P::plane, false, false},
        {"zelm_radii", &P::radii, false, false},
        {"zelm_oneOverRadii", &P::oneOverRadii, false, false},
        {"zelm_basis", &P::basis, false, false},
        {"zelm_invBasis", &P::invBasis, false, false},
        {"zelm_north", &P::north, false, false},
        {"zelm_northPole", &P::northPole, false, false},
        {"zelm_east", &P::east, false, false},
        {"zelm_cameraPos", &P::cameraPos, false, false},
        {"zelm_gridScale", &P::gridScale, false, false},
        {"zelm_fogColor", &P::fogColor, false, false},
        {"zelm_fogDensity", &P::fogDensity, false, false},
        {"zelm_fogDensityBelow", &P::fogDensityBelow, false, false},
        {"zelm_cubeMapMatrix", &P::cubeMapMatrix, false, false},
        {"zelm_planarReflectionMapMatrix", &P::planarReflectionMapMatrix, false, false},
        {"zelm_floorPlanePoint", &P::floorPlanePoint, false, false},
        {"zelm_floorPlaneNormal", &P::floorPlaneNormal, false, false},
        {"zelm_planarHeight", &P::planarHeight, false, false},
        {"zelm_planarAdjust", &P::planarAdjust, false, false},
        {"zelm_modelMatrix", &P::modelMatrix, false, false},
        {"zelm_referenceLocation", &P::referenceLocation, false, false},
        {"zelm_hasHeightMap", &P::hasHeightMap, false, false},
        {"zelm_heightMap", &P::heightMap, true, false},
        {"zelm_heightMapMatrix", &P::heightMapMatrix, false, false},
        {"zelm_hasUserHeightMap", &P::hasUserHeightMap, false, false},
        {"zelm_heightMapRangeOffset", &P::heightMapRangeOffset, false, false},
        {"zelm_hasDepthMap", &P::hasDepthMap, false, false},
        {"zelm_depthMap", &P::depthMap, true, false},
        {"zelm_hasBreakingWaveMap", &P::hasBreakingWaveMap, false, true},
        {"zelm_breakingWaveMap", &P::breakingWaveMap, true, true},
        {"zelm_breakingWaveMapMatrix", &P::breakingWaveMapMatrix, false, true},
        {"zelm_kexp", &P::kexp, false, true},
        {"zelm_breakerWavelength", &P::breakerWavelength, false, true},
        {"zelm_breakerWavelengthVariance", &P::breakerWavelengthVariance, false, true},
        {"zelm_breakerDirection", &P::breakerDirection, false, true},
        {"zelm_breakerAmplitude", &P::breakerAmplitude, false, true},
        {"zelm_breakerPhaseConstant", &P::breakerPhaseConstant, false, true},
        {"zelm_breakerDepthFalloff", &P::breakerDepthFalloff, false, true},
        {"zelm_surgeDepth", &P::surgeDepth, false, true},
        {"zelm_steepnessVariance", &P::steepnessVariance, false, true},
        {"zelm_seaLevel", &P::seaLevel, false, false},
        {"zelm_planarReflectionBlend", &P::planarReflectionBlend, false, false},
        {"zelm_modelview", &P::modelview, false, false},
        {"zelm_projection", &P::projection, false, false},
        {"zelm_depthOffset", &P::depthOffset, false, false},
        {"zelm_depthOnly", &P::depthOnly, false, false},
        {"zelm_windDir", &P::windDir, false, false},
        {"zelm_underwater", &P::underwater, false, false},
        {"zelm_doubleRefractionColor", &P::doubleRefractionColor, false, false},
        {"zelm_doubleRefractionIntensity", &P::doubleRefractionIntensity, false, false},
        {"zelm_oneOverGamma", &P::oneOverGamma, false, false},
        {"zelm_sunIntensity", &P::sunIntensity, false, false},
        {"zelm_invZoom", &P::invZoom, false, false},
        {"zelm_zNearFar", &P::zNearFar, false, false},
        {"zelm_reflectivityScale", &P::reflectivityScale, false, false},
        {"zelm_transparency", &P::transparency, false, false},
    };
    return table;
}

std::string EffectContainerOpenGL::SurfaceDefines(int renderer, bool hdr, bool breakingWaves,
                                                  int detailOctaves, const char* vendor,
                                                  int maxTextureImageUnits) {
    std::string text;
    if (renderer == OPENGL_LEGACY) text += "#extension GL_ARB_shader_texture_lod: enable\n";
    bool doublePrecision = false;
    Configuration::GetBoolValue(kDoublePrecisionKey, doublePrecision);
    if (doublePrecision && renderer <= OPENGL_LEGACY) {
        // GLSL 1.20 has no dvec3: the program would not compile at all.
        Utils::DebugMsg("ellipsoid-double-precision needs GLSL 1.50; left out on the legacy "
                        "renderer.");
    } else if (doublePrecision) {
        text += " #extension GL_ARB_gpu_shader_fp64: enable\n#define DOUBLE_PRECISION\n";
    }
    AppendIf(text, "ellipsoid-smooth-horizon", false, "#define SMOOTH_HORIZON\n");
    AppendIf(text, "high-altitude-effects", false, "#define HIGHALT\n");
    AppendIf(text, "detail-displacement", false, "#define DISPLACEMENT_DETAIL\n");
    AppendIf(text, "per-fragment-prop-wash", false, "#define PER_FRAGMENT_PROP_WASH\n");
    AppendIf(text, "fresnel-approximation", false, "#define FAST_FRESNEL\n");
    AppendIf(text, "enable-specular-sparkle", false, "#define SPARKLE\n");
    float detailIntensity = 0.5f;
    Configuration::GetFloatValue("detail-displacement-intensity", detailIntensity);
    text += OpenGLUtils::FormatDefine("#define DISPLACEMENT_DETAIL_FACTOR %f\n",
                                      static_cast<double>(detailIntensity));
    AppendIf(text, "enable-breaking-waves-map", false, "#define BREAKING_WAVES_MAP\n");
    if (breakingWaves) text += "#define BREAKING_WAVES\n";
    if (hdr) text += "#define HDR\n";
    AppendIf(text, "leeward-dampening", false, "#define LEEWARD_DAMPENING\n");

    // The array sizes use the wake manager's keys and defaults, so the uploaded counts fit.
    const int maxKelvinWakes = IntSetting("max-wake-waves-opengl", 25);
    text += OpenGLUtils::FormatDefine("#define MAX_KELVIN_WAKES %d\n", maxKelvinWakes);
    if (maxKelvinWakes > 0 && KelvinWakesOn(vendor, maxTextureImageUnits))
        text += "#define KELVIN_WAKES\n";
    double defaultDepth = 1000.0;
    Configuration::GetDoubleValue("shader-default-depth", defaultDepth);
    text += OpenGLUtils::FormatDefine("#define DEFAULT_DEPTH %.2f\n", defaultDepth);
    text += OpenGLUtils::FormatDefine("#define MAX_CIRCULAR_WAVES %d\n",
                                      IntSetting("max-circular-waves-opengl", 25));
    const int maxPropWashes = IntSetting("max-prop-wash-opengl", 25);
    text += OpenGLUtils::FormatDefine("#define MAX_PROP_WASHES %d\n", maxPropWashes);
    bool propellerWash = false;
    Configuration::GetBoolValue("wake-propeller-backwash", propellerWash);
    if (maxPropWashes > 0 && propellerWash) text += "#define PROPELLER_WASH\n";
    text += OpenGLUtils::FormatDefine("#define MAX_LEEWARD_DAMPENERS %d\n",
                                      IntSetting("max-leeward-dampeners-opengl", 5));
    text += OpenGLUtils::FormatDefine("#define NUM_OCTAVES %d\n", detailOctaves);
    return text;
}

const char* EffectContainerOpenGL::CommonInclude(const Environment* env) {
    return env && env->IsGeocentric() ? kEllipsoidCommon : kFlatCommon;
}

EffectContainerOpenGL::EffectContainerOpenGL(Stream* context, const Camera* camera,
                                             const ProjectedGrid* grid,
                                             const std::vector<unsigned int>& userShaders,
                                             unsigned int placeholderTexture)
    : context(context),
      camera(camera),
      grid(grid),
      breakingWaves(grid && grid->GetBreakingWaves()),
      userShaders(userShaders),
      placeholderTexture(placeholderTexture) {
    Configuration::GetBoolValue(kDoublePrecisionKey, doublePrecision);
    SetupShaders();
}

EffectContainerOpenGL::EffectContainerOpenGL(Stream* context, const Camera* camera,
                                             const ProjectedGridOpenGL* grid)
    : EffectContainerOpenGL(context, camera, grid,
                            grid ? grid->GetUserShaders() : std::vector<unsigned int>(),
                            grid ? grid->GetPlaceholderTexture() : 0) {}

EffectContainerOpenGL::~EffectContainerOpenGL() {
    DeleteShaders();
    DeleteUBOs();
}

const Environment* EffectContainerOpenGL::Env() const {
    return grid ? grid->GetEnvironment() : nullptr;
}

unsigned char* EffectContainerOpenGL::Staging() const {
    return shaderParametersUBO ? shaderParametersUBO->StagingBuffer() : nullptr;
}

bool EffectContainerOpenGL::ProgramUniforms() const {
    const Environment* env = Env();
    const BindlessCapsGL* caps = env ? env->GetBindlessCaps() : nullptr;
    return caps && caps->useProgramUniforms;
}

unsigned int EffectContainerOpenGL::GetProgram() const {
    return shaders ? shaders->GetProgram() : 0;
}

unsigned int EffectContainerOpenGL::GetProgramPatch() const {
    return shaders ? shaders->GetPatchProgram() : 0;
}

unsigned int EffectContainerOpenGL::LoadShader(const char* file, bool vertex, bool user) {
    const Environment* env = Env();
    if (!env) return 0;
    // User shaders may get the common include too; they must not define its helpers again.
    return OpenGLUtils::LoadShader(env, file, vertex, user, CommonInclude(env),
                                   user ? defines + kUserFunctionsLine : defines);
}

bool EffectContainerOpenGL::SetupShaders() {
    const Environment* env = Env();
    if (!env) return false;
    vertexArraysAvailable = OpenGLExtensionManager::HasExtension("GL_ARB_vertex_array_object");
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const int renderer = static_cast<int>(env->GetRenderer());
    // Without the dvec3 declaration the double setter would hit a float uniform.
    if (renderer <= OPENGL_LEGACY) doublePrecision = false;
    defines = SurfaceDefines(renderer, env->GetHdr(), breakingWaves,
                             grid->GetDetailOctaves(),
                             reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                             caps ? caps->maxTextureImageUnits : 0);

    struct Loaded {
        unsigned int names[6] = {0, 0, 0, 0, 0, 0};
        ~Loaded() {
            for (unsigned int& name : names) OpenGLUtils::DeleteShader(0, name);
        }
    } loaded;
    unsigned int& vs = loaded.names[0];
    unsigned int& fs = loaded.names[1];
    unsigned int& patchVs = loaded.names[2];
    unsigned int& patchFs = loaded.names[3];
    unsigned int& userFs = loaded.names[4];
    unsigned int& userVs = loaded.names[5];
    vs = LoadShader(Utils::GetWaterShaderFileName(env, true, false, false).c_str(), true, false);
    fs = LoadShader(Utils::GetWaterShaderFileName(env, true, true, false).c_str(), false, false);
    patchVs =
        LoadShader(Utils::GetWaterShaderFileName(env, true, false, true).c_str(), true, false);
    patchFs =
        LoadShader(Utils::GetWaterShaderFileName(env, true, true, true).c_str(), false, false);
    if (!vs || !fs) {
        Utils::DebugMsg("One or more ProjectedGrid shaders failed to load/compile");
        return false;
    }
    if (!patchVs || !patchFs) {
        Utils::DebugMsg("One or more ProjectedGrid patch shaders failed to load/compile");
        return false;
    }
    userFs = LoadShader(Utils::GetUserShaderFileName().c_str(), false, true);
    userVs = LoadShader(Utils::GetUserVertShaderFileName().c_str(), true, true);
    if (!userFs || !userVs) {
        Utils::DebugMsg("One or more ProjectedGrid user shaders failed to load/compile");
        return false;
    }

    bool nameObjects = false;
    Configuration::GetBoolValue("enable-renderer-object-names", nameObjects);
    shaders.reset(new ShaderContainerGL(vs, fs, patchVs, patchFs, userFs, userVs, userShaders,
                                        nameObjects, kNamePrefix));
    for (unsigned int& name : loaded.names) name = 0;  // the container owns them now
    const char* failure = nullptr;
    if (!shaders->GetProgram())
        failure = "Program for ProjectedGrid failed to compile/link";
    else if (!shaders->GetPatchProgram())
        failure = "Patch Program for ProjectedGrid failed to compile/link";
    if (failure) {
        Utils::DebugMsg(failure);
        DeleteShaders();
        return false;
    }

    const unsigned int program = GetProgram();
    const unsigned int patchProgram = GetProgramPatch();
    _QueryUniforms(program, false);
    _QueryUniforms(patchProgram, true);
    SetUpUBOsAndBindings();
    return true;
}

void EffectContainerOpenGL::_QueryUniforms(const unsigned int& program, bool patch) {
    if (program == 0) return;
    const Environment* env = Env();
    const BindlessCapsGL* caps = env ? env->GetBindlessCaps() : nullptr;
    const bool ubo = caps && caps->useUBOs;
    const SamplerUniformFunctionGL samplers(caps);
    GetUniformLocations(patch ? patchLocations : gridLocations, program,
                        ubo ? &OpenGLUtils::GetUniformOffsetInUBO
                            : static_cast<Lookup>(&OpenGLUtils::GetUniformLocation),
                        samplers);
}

void EffectContainerOpenGL::GetUniformLocations(ShaderParamsLocations& locations,
                                                unsigned int program, Lookup lookup,
                                                const SamplerUniformFunctionGL& samplers) {
    for (const Parameter& p : Parameters()) {
        int& location = locations.*p.location;
        if (p.breakingWave && !breakingWaves)
            location = -1;
        else
            location = p.sampler ? samplers(program, p.name) : lookup(program, p.name);
    }
    // Without any one of these the breakers cannot be drawn: none are set, the map neither.
    const int required[] = {locations.kexp,
                            locations.breakerWavelength,
                            locations.breakerWavelengthVariance,
                            locations.breakerDirection,
                            locations.breakerAmplitude,
                            locations.breakerPhaseConstant,
                            locations.surgeDepth,
                            locations.steepnessVariance};
    if (breakingWaves) {
        for (int location : required)
            if (location == -1) breakingWaves = false;
    }
    const Environment* env = Env();
    locations.vertex = env && env->GetRenderer() >= OPENGL_CORE_1 && glGetAttribLocation
                           ? glGetAttribLocation(program, "vertex")
                           : -1;
}

void EffectContainerOpenGL::SetUpUBOsAndBindings() {
    const Environment* env = Env();
    const BindlessCapsGL* caps = env ? env->GetBindlessCaps() : nullptr;
    if (!caps || !caps->useUBOs) return;
    const OpenGLDevice* device = env->GetOpenGLDevice();
    const unsigned int program = GetProgram();
    const unsigned int patchProgram = GetProgramPatch();
    const std::string& parameters = ZelmarUBODefs::ShaderParametersUBOName();
    shaderParametersUBO.reset(new UBOGL(
        parameters, static_cast<int>(OpenGLUtils::GetUBOSize(parameters, program, patchProgram)),
        GL_DYNAMIC_DRAW, true, caps->useBindlessUBOs, device));
    shaderParametersUBO->SetBinding(program, patchProgram,
                                    ZelmarUBODefs::ShaderParametersBinding());
    if (caps->useBindlessTextures) {
        const std::string& handles = ZelmarUBODefs::TexturesHandlesUBOName();
        textureHandlesUBO.reset(new UBOGL(
            handles, static_cast<int>(OpenGLUtils::GetUBOSize(handles, program, patchProgram)),
            GL_STATIC_DRAW, true, caps->useBindlessUBOs, device));
        textureHandlesUBO->SetBinding(program, patchProgram,
                                      ZelmarUBODefs::TextureHandlesBinding());
    }
}

void EffectContainerOpenGL::DeleteUBOs() {
    shaderParametersUBO.reset();
    textureHandlesUBO.reset();
}

void EffectContainerOpenGL::DeleteShaders() {
    shaders.reset();
}

bool EffectContainerOpenGL::PrepShaders(bool aboveWater, const Camera* cam) {
    const unsigned int program = GetProgram();
    if (!Env() || !program) return false;
    Utils::ClearGLErrors(context);
    // The depth pass copies of the last frame are free again.
    if (shaderParametersUBO) shaderParametersUBO->ResetMirrorStagingBuffers();
    prepShader(gridLocations, program, false, nullptr, aboveWater, cam);
    Utils::PrintGLErrors(__FILE__, __LINE__, context);
    return true;
}

bool EffectContainerOpenGL::PrepPatchShader(const Matrix4& modelMatrix, bool aboveWater,
                                            const Camera* cam) {
    const unsigned int program = GetProgramPatch();
    if (Env() && program) prepShader(patchLocations, program, true, &modelMatrix, aboveWater, cam);
    return true;
}

void EffectContainerOpenGL::prepShader(const ShaderParamsLocations& loc, unsigned int program,
                                       bool patch, const Matrix4* modelMatrix, bool aboveWater,
                                       const Camera* cam) {
    const Environment* env = Env();
    if (!env || !cam) return;
    unsigned char* staging = Staging();
    const bool pu = ProgramUniforms();
    Stream* s = context;
    float m16[16];
    float m9[9];

    // 1. Camera position.
    const double* cp = cam->GetCameraPosition();
    const Vector3 position(cp[0], cp[1], cp[2]);
    if (doublePrecision)
        OpenGLUniforms::SetUniformVec3d(env, program, loc.cameraPos, cp[0], cp[1], cp[2], staging,
                                        pu, s);
    else
        OpenGLUniforms::SetUniformVec3(env, program, loc.cameraPos, float(cp[0]), float(cp[1]),
                                       float(cp[2]), staging, pu, s);

    // 2. The grid works relative to the camera; a flat patch in absolute coordinates.
    const CoordinateSystem cs = cam->GetCoordinateSystem();
    Matrix4 view(cam->GetCameraMatrix());
    if (!(patch && !IsGeocentric(cs))) view.elem[3][0] = view.elem[3][1] = view.elem[3][2] = 0;
    const Matrix4 projection(cam->GetProjectionMatrix());
    const Matrix4 mvp = view * projection;

    // 3. The patch's placement.
    if (patch && modelMatrix) {
        OpenGLUniforms::ToFloats(*modelMatrix, m16);
        OpenGLUniforms::SetUniformMat4(env, program, loc.modelMatrix, m16, staging, pu, s);
    }

    // 4, 5. Projections.
    Matrix4 inverse;
    if (!mvp.Inverse(inverse)) inverse = Matrix4();
    OpenGLUniforms::ToFloats(inverse, m16);
    OpenGLUniforms::SetUniformMat4(env, program, loc.invModelviewProj, m16, staging, pu, s);
    OpenGLUniforms::ToFloats(view, m16);
    OpenGLUniforms::SetUniformMat4(env, program, loc.modelview, m16, staging, pu, s);
    OpenGLUniforms::ToFloats(projection, m16);
    OpenGLUniforms::SetUniformMat4(env, program, loc.projection, m16, staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.depthOffset, grid->GetDepthOffset(),
                                    staging, pu, s);
    OpenGLUniforms::SetUniformVec2(env, program, loc.zNearFar, float(grid->GetNearClip()),
                                   float(grid->GetFarClip()), staging, pu, s);

    // 6. Reflection maps' matrices.
    OpenGLUniforms::ToFloats(env->GetEnvironmentMapMatrix(), m9);
    OpenGLUniforms::SetUniformMat3(env, program, loc.cubeMapMatrix, m9, staging, pu, s);
    OpenGLUniforms::ToFloats(env->GetPlanarReflectionMapMatrix(), m9);
    OpenGLUniforms::SetUniformMat3(env, program, loc.planarReflectionMapMatrix, m9, staging, pu,
                                   s);

    // 7, 8. Grid placement and the local frame.
    OpenGLUniforms::ToFloats(grid->GetGridMatrix(env->GetMaximumWaveHeight(), cam), m16);
    OpenGLUniforms::SetUniformMat4(env, program, loc.gridScale, m16, staging, pu, s);
    Matrix3 basis, inverseBasis;
    grid->GetBasisMatrices(basis, inverseBasis, cam);
    OpenGLUniforms::ToFloats(basis, m9);
    OpenGLUniforms::SetUniformMat3(env, program, loc.basis, m9, staging, pu, s);
    OpenGLUniforms::ToFloats(inverseBasis, m9);
    OpenGLUniforms::SetUniformMat3(env, program, loc.invBasis, m9, staging, pu, s);

    // 9. The colour pass; SetShaderDepthOnly switches the depth pass.
    OpenGLUniforms::SetUniformInt(env, program, loc.depthOnly, 0, staging, pu, s);

    // 10. Wind.
    double speed = 0, direction = 0, fetch = 0;
    env->GetWind(position, speed, direction, fetch);
    OpenGLUniforms::SetUniformVec3(env, program, loc.windDir, float(-std::sin(direction)),
                                   float(-std::cos(direction)), 0.0f, staging, pu, s);

    // 11, 12. Colour.
    const double* dr = grid->GetDoubleRefractionColor();
    OpenGLUniforms::SetUniformVec3(env, program, loc.doubleRefractionColor, float(dr[0]),
                                   float(dr[1]), float(dr[2]), staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.doubleRefractionIntensity,
                                    grid->GetDoubleRefractionIntensity(), staging, pu, s);
    const float exponent = grid->GetColorSpaceExponent();
    OpenGLUniforms::SetUniformFloat(env, program, loc.oneOverGamma,
                                    exponent != 0 ? 1.0f / exponent : 1.0f, staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.sunIntensity, env->GetSunIntensity(),
                                    staging, pu, s);
    const float zoom = env->GetZoomFactor();
    OpenGLUniforms::SetUniformFloat(env, program, loc.invZoom, zoom != 0 ? 1.0f / zoom : 1.0f,
                                    staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.reflectivityScale,
                                    grid->GetReflectionScale(), staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.transparency, env->GetTransparency(),
                                    staging, pu, s);

    // 13. Maps.
    prepHeightMap(loc, program, patch, cam);
    prepDepthMap(loc, program, patch);
    prepBreakingWavesMap(loc, program, patch);

    // 14. Sea floor.
    Vector3 floorPoint, floorNormal;
    if (!grid->GetFloorPlane(floorPoint, floorNormal, cam)) floorPoint = floorNormal = Vector3();
    OpenGLUniforms::SetUniformVec3(env, program, loc.floorPlanePoint, float(floorPoint.x),
                                   float(floorPoint.y), float(floorPoint.z), staging, pu, s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.floorPlaneNormal, float(floorNormal.x),
                                   float(floorNormal.y), float(floorNormal.z), staging, pu, s);

    // 15. Fog of the medium the camera is in.
    const Vector3& fogColor = aboveWater ? env->GetFogColorAbove() : env->GetFogColorBelow();
    const double visibility = aboveWater ? env->GetVisibilityAbove() : env->GetVisibilityBelow();
    OpenGLUniforms::SetUniformInt(env, program, loc.underwater, aboveWater ? 0 : 1, staging, pu,
                                  s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.fogColor, float(fogColor.x),
                                   float(fogColor.y), float(fogColor.z), staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.fogDensity,
                                    float(kFogExtinction / visibility), staging, pu, s);
    const double seaLevel = env->GetSeaLevel();
    OpenGLUniforms::SetUniformFloat(env, program, loc.seaLevel, float(seaLevel), staging, pu, s);
    double below = env->GetVisibilityBelow();
    double separate = 0;
    if (env->GetBelowWaterFogVisibility(separate)) below = separate;
    OpenGLUniforms::SetUniformFloat(env, program, loc.fogDensityBelow,
                                    float(kFogExtinction / below), staging, pu, s);

    // 16. Planar reflection.
    OpenGLUniforms::SetUniformFloat(env, program, loc.planarHeight, grid->GetPlanarHeight(),
                                    staging, pu, s);
    OpenGLUniforms::SetUniformFloat(env, program, loc.planarReflectionBlend,
                                    grid->GetPlanarReflectionBlend(), staging, pu, s);

    // 17. Breaking waves.
    if (breakingWaves) {
        const BreakingWavesParameters& bw = env->GetBreakingWavesParameters();
        const WaterModel* model = grid->GetWaterModel();
        const Vector3 d = model ? model->GetBreakingWaveDirection(env, cam) : bw.direction;
        OpenGLUniforms::SetUniformFloat(env, program, loc.kexp, bw.kexp, staging, pu, s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.breakerWavelength, bw.wavelength,
                                        staging, pu, s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.breakerWavelengthVariance,
                                        bw.wavelengthVariance, staging, pu, s);
        OpenGLUniforms::SetUniformVec3(env, program, loc.breakerDirection, float(d.x),
                                       float(d.y), float(d.z), staging, pu, s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.breakerAmplitude, bw.amplitude,
                                        staging, pu, s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.breakerPhaseConstant,
                                        bw.phaseConstant, staging, pu, s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.surgeDepth, bw.surgeDepth, staging, pu,
                                        s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.steepnessVariance,
                                        bw.steepnessVariance, staging, pu, s);
        OpenGLUniforms::SetUniformFloat(env, program, loc.breakerDepthFalloff, bw.depthFalloff,
                                        staging, pu, s);
    }

    // 18. The shape of the sea.
    if (cs == FLAT_Y_UP || cs == FLAT_Z_UP) {
        if (loc.plane == -1) return;
        const Vector3 n = cs == FLAT_Y_UP ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
        const double h = position.Dot(n);
        double w;
        if (!patch) {
            w = h - seaLevel;
        } else {
            // A patch exactly at the camera's height would be seen edge-on.
            const double level =
                static_cast<double>(static_cast<float>(seaLevel)) == h ? seaLevel + 0.1 : seaLevel;
            w = -level;
        }
        OpenGLUniforms::SetUniformVec4(env, program, loc.plane, float(n.x), float(n.y),
                                       float(n.z), float(w), staging, pu, s);
        return;
    }
    if (!IsGeocentric(cs)) return;

    const double* gridRadii = grid->GetEllipsoidRadii();
    const Vector3 r(gridRadii[0] + seaLevel, gridRadii[1] + seaLevel, gridRadii[2] + seaLevel);
    Vector3 axis, north, east;
    grid->ComputeDirections(position, axis, north, east);
    const double* pole = grid->GetPolarAxis();
    const Vector3 northPole = patch ? axis : Vector3(pole[0], pole[1], pole[2]);
    OpenGLUniforms::SetUniformVec3(env, program, loc.northPole, float(northPole.x),
                                   float(northPole.y), float(northPole.z), staging, pu, s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.north, float(north.x), float(north.y),
                                   float(north.z), staging, pu, s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.east, float(east.x), float(east.y),
                                   float(east.z), staging, pu, s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.radii, float(r.x), float(r.y), float(r.z),
                                   staging, pu, s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.oneOverRadii, float(1.0 / r.x),
                                   float(1.0 / r.y), float(1.0 / r.z), staging, pu, s);
    Vector3 hit;
    Vector3 down = -position;
    down.Normalize();
    if (loc.plane != -1 && grid->IntersectEllipsoid(position, down, hit, 0.0)) {
        Vector3 n(hit.x / (r.x * r.x), hit.y / (r.y * r.y), hit.z / (r.z * r.z));
        n.Normalize();
        double d = (position - hit).Length();
        // Right at the surface the sign of the distance must still tell the side.
        if (d <= 0.1) d = aboveWater ? -0.1 : 0.1;
        if (hit.Length() > position.Length()) d = -d;
        OpenGLUniforms::SetUniformVec4(env, program, loc.plane, float(n.x), float(n.y),
                                       float(n.z), float(d), staging, pu, s);
    }
    OpenGLUniforms::SetUniformFloat(env, program, loc.planarAdjust, grid->GetPlanarAdjust(),
                                    staging, pu, s);
    OpenGLUniforms::SetUniformVec3(env, program, loc.referenceLocation,
                                   float(std::fmod(cp[0] + 50000.0, 100000.0)),
                                   float(std::fmod(cp[1] + 50000.0, 100000.0)),
                                   float(std::fmod(cp[2] + 50000.0, 100000.0)), staging, pu, s);
}

void EffectContainerOpenGL::BindMap(unsigned int texture, unsigned int unit, int location,
                                    unsigned int program, bool clamp) {
    const Environment* env = Env();
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool pu = ProgramUniforms();
    if (!caps || !caps->useBindlessTextures) {
        OpenGLUtils::SetupTexture(texture, unit, program, location, env, pu, context);
        // Texture state is not recorded: on a deferred stream the application's wrap stays.
        if (clamp && context->isImmediate())
            OpenGLUtils::SetTextureWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    } else if (textureHandlesUBO) {
        textureHandlesUBO->SetTextureAddress(location, texture, context);
    } else {
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(env, program, location, texture, pu,
                                                              context);
    }
}

void EffectContainerOpenGL::prepHeightMap(const ShaderParamsLocations& loc, unsigned int program,
                                          bool patch, const Camera* cam) {
    const Environment* env = Env();
    unsigned char* staging = Staging();
    const bool pu = ProgramUniforms();
    Matrix4 matrix;
    const unsigned int texture = static_cast<unsigned int>(env->GetHeightMapAndMatrix(matrix, cam));
    float scale = 1, offset = 0;
    env->GetHeightMapRange(scale, offset);
    float m16[16];
    BindMap(texture ? texture : placeholderTexture, GL_TEXTURE5, loc.heightMap, program, !patch);
    if (texture) {
        OpenGLUniforms::SetUniformInt(env, program, loc.hasHeightMap, 1, staging, pu, context);
        OpenGLUniforms::SetUniformVec2(env, program, loc.heightMapRangeOffset, scale, offset,
                                       staging, pu, context);
        OpenGLUniforms::ToFloats(matrix, m16);
    } else {
        OpenGLUniforms::SetUniformInt(env, program, loc.hasHeightMap, 0, staging, pu, context);
        OpenGLUniforms::ToFloats(Matrix4(), m16);
    }
    OpenGLUniforms::SetUniformMat4(env, program, loc.heightMapMatrix, m16, staging, pu, context);
    const bool user = env->GetUserHeightCallback() != nullptr;
    OpenGLUniforms::SetUniformInt(env, program, loc.hasUserHeightMap, user ? 1 : 0, staging, pu,
                                  context);
    if (user)
        OpenGLUniforms::SetUniformVec2(env, program, loc.heightMapRangeOffset, scale, offset,
                                       staging, pu, context);
}

void EffectContainerOpenGL::prepDepthMap(const ShaderParamsLocations& loc, unsigned int program,
                                         bool patch) {
    const Environment* env = Env();
    const unsigned int texture = env->GetDepthMap();
    BindMap(texture ? texture : placeholderTexture, GL_TEXTURE11, loc.depthMap, program, !patch);
    OpenGLUniforms::SetUniformInt(env, program, loc.hasDepthMap, texture ? 1 : 0, Staging(),
                                  ProgramUniforms(), context);
}

void EffectContainerOpenGL::prepBreakingWavesMap(const ShaderParamsLocations& loc,
                                                 unsigned int program, bool patch) {
    const Environment* env = Env();
    const unsigned int texture = breakingWaves ? env->GetBreakingWaveMap() : 0;
    BindMap(texture ? texture : placeholderTexture, GL_TEXTURE10, loc.breakingWaveMap, program,
            !patch);
    float m16[16];
    OpenGLUniforms::ToFloats(texture ? env->GetBreakingWaveMapMatrix() : Matrix4(), m16);
    OpenGLUniforms::SetUniformInt(env, program, loc.hasBreakingWaveMap, texture ? 1 : 0,
                                  Staging(), ProgramUniforms(), context);
    OpenGLUniforms::SetUniformMat4(env, program, loc.breakingWaveMapMatrix, m16, Staging(),
                                   ProgramUniforms(), context);
}

bool EffectContainerOpenGL::SetPatchMatrix(const Matrix4& m) {
    const Environment* env = Env();
    if (!env) return true;
    float m16[16];
    OpenGLUniforms::ToFloats(m, m16);
    OpenGLUniforms::SetUniformMat4(env, GetProgramPatch(), patchLocations.modelMatrix, m16,
                                   Staging(), ProgramUniforms(), context);
    return true;
}

void EffectContainerOpenGL::SetShaderDepthOnly() {
    const Environment* env = Env();
    if (!env) return;
    if (!shaderParametersUBO || !Staging()) {
        OpenGLUniforms::SetUniformInt(env, GetProgram(), gridLocations.depthOnly, 1, nullptr,
                                      ProgramUniforms(), context);
        return;
    }
    // Apply has uploaded the block already, and a deferred stream uploads from the staging
    // copy only when it plays: the depth pass gets a copy of its own with the flag set.
    unsigned char* copy = shaderParametersUBO->GetNextMirrorStagingBuffer();
    std::memcpy(copy, Staging(), static_cast<size_t>(shaderParametersUBO->Size()));
    OpenGLUniforms::SetUniformInt(env, GetProgram(), gridLocations.depthOnly, 1, copy,
                                  ProgramUniforms(), context);
    shaderParametersUBO->SyncToGPUMirrorBuffer(context, copy);
}

bool EffectContainerOpenGL::Apply() {
    const Environment* env = Env();
    if (!env) return true;
    if (shaderParametersUBO) shaderParametersUBO->SyncToGPU(context);
    ZelmarUBOUtils::BindUBOs(shaderParametersUBO.get(), textureHandlesUBO.get(),
                             env->GetBindlessCaps(), context);
    Utils::PrintGLErrors(__FILE__, __LINE__, context);
    return true;
}

} // namespace Zelmar
