// The ocean surface programs: the feature defines the settings produce, that every program
// of the family builds on every renderer and world, that the shaders and the library agree
// on every uniform name, and the values the container writes for the cases that matter.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/SurfaceContainerWorld.h"
#include "Support/TestSupport.h"
#include "Surface/EffectContainerOpenGL.h"
#include "Surface/MapContextsAndCamerasToFXContainersTemplate.h"
#include "Surface/ProjectedGrid.h"
#include "Surface/OceanLightingModelOpenGL.h"
#include "Surface/ProjectedGridOpenGL.h"
#include "Surface/SurfaceProgramTargetGL.h"
#include "Wakes/WakeManagerOpenGL.h"
#include "Waves/FFTWaterModelOpenGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// ---- Define text ------------------------------------------------------------------------

const char* const kDefaultTail =
    "#define DISPLACEMENT_DETAIL_FACTOR 0.500000\n"
    "#define MAX_KELVIN_WAKES 25\n"
    "#define KELVIN_WAKES\n"
    "#define DEFAULT_DEPTH 1000.00\n"
    "#define MAX_CIRCULAR_WAVES 25\n"
    "#define MAX_PROP_WASHES 25\n"
    "#define MAX_LEEWARD_DAMPENERS 5\n"
    "#define NUM_OCTAVES 3\n";

const std::vector<std::pair<const char*, const char*>> kEveryFeature = {
    {"ellipsoid-double-precision", "yes"}, {"ellipsoid-smooth-horizon", "yes"},
    {"high-altitude-effects", "yes"},      {"detail-displacement", "yes"},
    {"per-fragment-prop-wash", "yes"},     {"fresnel-approximation", "yes"},
    {"enable-specular-sparkle", "yes"},    {"enable-breaking-waves-map", "yes"},
    {"leeward-dampening", "yes"},          {"wake-propeller-backwash", "yes"},
    {"wake-kelvin-wakes", "yes"}};

const char* const kEveryFeatureText =
    "#define SMOOTH_HORIZON\n"
    "#define HIGHALT\n"
    "#define DISPLACEMENT_DETAIL\n"
    "#define PER_FRAGMENT_PROP_WASH\n"
    "#define FAST_FRESNEL\n"
    "#define SPARKLE\n"
    "#define DISPLACEMENT_DETAIL_FACTOR 0.500000\n"
    "#define BREAKING_WAVES_MAP\n"
    "#define BREAKING_WAVES\n"
    "#define HDR\n"
    "#define LEEWARD_DAMPENING\n"
    "#define MAX_KELVIN_WAKES 25\n"
    "#define KELVIN_WAKES\n"
    "#define DEFAULT_DEPTH 1000.00\n"
    "#define MAX_CIRCULAR_WAVES 25\n"
    "#define MAX_PROP_WASHES 25\n"
    "#define PROPELLER_WASH\n"
    "#define MAX_LEEWARD_DAMPENERS 5\n"
    "#define NUM_OCTAVES 3\n";

const char* const kLod = "#extension GL_ARB_shader_texture_lod: enable\n";
const char* const kDouble = " #extension GL_ARB_gpu_shader_fp64: enable\n#define DOUBLE_PRECISION\n";
const char* const kMesa = "Mesa";

struct DefineCase {
    const char* name;
    int renderer;
    bool hdr;
    bool breakingWaves;
    int octaves;
    const char* vendor;
    int textureUnits;
    std::vector<std::pair<const char*, const char*>> settings;
    std::string expected;
    bool doublePrecisionRefused;
};

std::vector<DefineCase> DefineCases() {
    const std::string tail = kDefaultTail;
    return {
        {"defaults, core", 1, false, false, 3, kMesa, 16, {}, tail, false},
        {"defaults, bindless", 4, false, false, 3, kMesa, 32, {}, tail, false},
        {"defaults, legacy has the lod extension first", 0, false, false, 3, kMesa, 16, {},
         kLod + tail, false},
        {"every feature, bindless", 4, true, true, 3, kMesa, 32, kEveryFeature,
         kDouble + std::string(kEveryFeatureText), false},
        {"every feature, legacy: no double precision", 0, true, true, 3, kMesa, 16,
         kEveryFeature, kLod + std::string(kEveryFeatureText), true},
        {"numbers and counts", 1, false, false, 5, kMesa, 16,
         {{"detail-displacement-intensity", "0.25"},
          {"shader-default-depth", "12.5"},
          {"max-wake-waves-opengl", "7"},
          {"max-circular-waves-opengl", "3"},
          {"max-prop-wash-opengl", "0"},
          {"wake-propeller-backwash", "yes"},
          {"max-leeward-dampeners-opengl", "2"}},
         "#define DISPLACEMENT_DETAIL_FACTOR 0.250000\n"
         "#define MAX_KELVIN_WAKES 7\n"
         "#define KELVIN_WAKES\n"
         "#define DEFAULT_DEPTH 12.50\n"
         "#define MAX_CIRCULAR_WAVES 3\n"
         "#define MAX_PROP_WASHES 0\n"
         "#define MAX_LEEWARD_DAMPENERS 2\n"
         "#define NUM_OCTAVES 5\n",
         false},
        {"no Kelvin wake array, no Kelvin wakes", 1, false, false, 3, kMesa, 16,
         {{"max-wake-waves-opengl", "0"}, {"wake-kelvin-wakes", "yes"}},
         "#define DISPLACEMENT_DETAIL_FACTOR 0.500000\n"
         "#define MAX_KELVIN_WAKES 0\n"
         "#define DEFAULT_DEPTH 1000.00\n"
         "#define MAX_CIRCULAR_WAVES 25\n"
         "#define MAX_PROP_WASHES 25\n"
         "#define MAX_LEEWARD_DAMPENERS 5\n"
         "#define NUM_OCTAVES 3\n",
         false},
    };
}

// The Kelvin wake line alone, for the vendor and texture-unit rules.
struct KelvinCase {
    const char* vendor;
    int textureUnits;
    bool disableOnAMD;
    bool kelvinSetting;
    bool expected;
};

TEST(SurfaceDefines, ExactTextPerRendererInTheCAndACommaDecimalLocale) {
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "locale " << locale
                                                            << " is not installed";
        char half[16];
        std::snprintf(half, sizeof half, "%.1f", 0.5);
        if (std::strcmp(locale, "C") != 0) {
            ASSERT_STREQ(half, "0,5");
        }
        for (const DefineCase& c : DefineCases()) {
            SCOPED_TRACE(c.name);
            SettingsStoreScope scope(true);
            scope.Set(c.settings);
            MessageCapture capture;
            EXPECT_EQ(EffectContainerOpenGL::SurfaceDefines(c.renderer, c.hdr, c.breakingWaves,
                                                            c.octaves, c.vendor,
                                                            c.textureUnits),
                      c.expected);
            EXPECT_EQ(capture.Logged("ellipsoid-double-precision needs GLSL 1.50; left out "
                                     "on the legacy renderer."),
                      c.doublePrecisionRefused)
                << Joined(capture.Get());
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(SurfaceDefines, KelvinWakesFollowTheVendorAndTheTextureUnits) {
    const KelvinCase cases[] = {
        {"Mesa", 16, false, true, true},
        {"Mesa", 16, false, false, false},
        {"Mesa", 9, false, true, true},
        {"Mesa", 8, false, true, false},
        {"Mesa", 0, false, true, false},
        {"ATI Technologies Inc.", 16, true, true, false},
        {"Advanced Micro Devices, Inc.", 16, true, true, false},
        {"Advanced Micro Devices, Inc.", 16, false, true, true},
        {nullptr, 16, true, true, true},
    };
    for (const KelvinCase& c : cases) {
        SCOPED_TRACE(std::string(c.vendor ? c.vendor : "(no vendor)") + " units " +
                     std::to_string(c.textureUnits));
        SettingsStoreScope scope(true);
        scope.Set({{"disable-kelvin-wakes-AMD", c.disableOnAMD ? "yes" : "no"},
                   {"wake-kelvin-wakes", c.kelvinSetting ? "yes" : "no"}});
        const std::string text =
            EffectContainerOpenGL::SurfaceDefines(1, false, false, 3, c.vendor, c.textureUnits);
        EXPECT_EQ(text.find("#define KELVIN_WAKES\n") != std::string::npos, c.expected) << text;
    }
}

// ---- The resource files -----------------------------------------------------------------

std::string ReadResource(const std::string& name) {
    std::ifstream file(std::string(ZELMAR_RESOURCES_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SurfaceShaderFiles, TheTwoCommonIncludesDifferOnlyInTheirWorldLine) {
    const std::string flat = ReadResource("projgrid-flat-common.glsl");
    const std::string ellipsoid = ReadResource("projgrid-ellipsoid-common.glsl");
    ASSERT_FALSE(flat.empty());
    ASSERT_FALSE(ellipsoid.empty());
    EXPECT_EQ(flat.substr(0, flat.find('\n')), "#define ZELM_FLAT_WORLD");
    EXPECT_EQ(ellipsoid.substr(0, ellipsoid.find('\n')), "#define ZELM_ELLIPSOID_WORLD");
    EXPECT_EQ(flat.substr(flat.find('\n')), ellipsoid.substr(ellipsoid.find('\n')));
    for (const char* file :
         {"projgrid-flat-common.glsl", "projgrid-ellipsoid-common.glsl", "projgrid-flat-fft.glsl",
          "projgrid-ellipsoid-fft.glsl", "projgrid-flat-fft-patch.glsl",
          "projgrid-ellipsoid-fft-patch.glsl", "ocean-frag-flat-fft.glsl",
          "ocean-frag-ellipsoid-fft.glsl", "user-functions.glsl", "user-vert-functions.glsl"}) {
        SCOPED_TRACE(file);
        const std::string text = ReadResource(file);
        EXPECT_FALSE(text.empty());
        // The preamble gives the version; a second one would not compile.
        EXPECT_EQ(text.find("#version"), std::string::npos);
    }
}

// ---- Builds and the interface -----------------------------------------------------------

// The names the other families of the surface programs write (water model, lighting model,
// wake manager), the wake arrays as their element patterns: what an active uniform may be.
// Whether those families really find them is checked through their own lookups below.
const char* const kOtherFamilies[] = {
    "zelm_displacementMap", "zelm_slopeFoamMap", "zelm_textureSize", "zelm_noiseAmplitude",
    "zelm_invNoiseDistance", "zelm_invDampingDistance", "zelm_textureLODBias", "zelm_time",
    "zelm_L", "zelm_lightColor", "zelm_ambientColor", "zelm_refractColor", "zelm_cubeMap",
    "zelm_shininess", "zelm_foamScale", "zelm_foamBlend", "zelm_hasEnvMap",
    "zelm_planarReflectionMap", "zelm_hasPlanarReflectionMap",
    "zelm_planarReflectionDisplacementScale", "zelm_lightFoamTex", "zelm_noiseTex",
    "zelm_washTex", "zelm_hullWakeTexture", "zelm_breakerTex", "zelm_displacementTexture",
    "zelm_doWakes", "zelm_washLength", "zelm_numPropWashes", "zelm_numCircularWaves",
    "zelm_numKelvinWakes", "zelm_numLeewardDampeners", "zelm_leewardDampeningStrength",
    "zelm_circularWaves[%d].amplitude", "zelm_circularWaves[%d].radius",
    "zelm_circularWaves[%d].k", "zelm_circularWaves[%d].halfWavelength",
    "zelm_circularWaves[%d].position", "zelm_wakes[%d].amplitude", "zelm_wakes[%d].position",
    "zelm_wakes[%d].shipPosition", "zelm_wakes[%d].foamAmount", "zelm_wakes[%d].hullWakeWidth",
    "zelm_wakes[%d].hullWakeLengthReciprocal", "zelm_washes[%d].propPosition",
    "zelm_washes[%d].washWidth", "zelm_washes[%d].deltaPos", "zelm_washes[%d].distFromSource",
    "zelm_washes[%d].washLength", "zelm_washes[%d].alphaStart", "zelm_washes[%d].alphaEnd",
    "zelm_leewardDampeners[%d].bowPos", "zelm_leewardDampeners[%d].sternPos",
    "zelm_leewardDampeners[%d].velocityDampening"};

// "zelm_wakes[12].position" -> "zelm_wakes[%d].position"; other names unchanged.
std::string AsPattern(const std::string& name) {
    const size_t open = name.find('[');
    const size_t close = name.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return name;
    std::string pattern = name.substr(0, open + 1) + "%d" + name.substr(close);
    // A plain array reports its first element as "name[0]".
    if (close + 1 == name.size()) pattern = name.substr(0, open);
    return pattern;
}

std::set<std::string> LibraryNames() {
    std::set<std::string> names;
    for (const EffectContainerOpenGL::Parameter& p : EffectContainerOpenGL::Parameters())
        names.insert(p.name);
    for (const char* n : kOtherFamilies) names.insert(n);
    return names;
}

struct Interface {
    std::set<std::string> uniforms;  // as patterns
    std::set<std::string> blocks;
    // Per location the other families look up (by their own code): found in some program.
    std::map<std::string, bool> othersFound;
};

template <class Locations>
struct Looked {
    int Locations::*location;
    const char* name;
};

const Looked<FFTShaderParamsLocations> kWaterLookups[] = {
    {&FFTShaderParamsLocations::displacementMap, "zelm_displacementMap"},
    {&FFTShaderParamsLocations::slopeFoamMap, "zelm_slopeFoamMap"},
    {&FFTShaderParamsLocations::textureSize, "zelm_textureSize"},
    {&FFTShaderParamsLocations::noiseAmplitude, "zelm_noiseAmplitude"},
    {&FFTShaderParamsLocations::invNoiseDistance, "zelm_invNoiseDistance"},
    {&FFTShaderParamsLocations::invDampingDistance, "zelm_invDampingDistance"},
    {&FFTShaderParamsLocations::textureLODBias, "zelm_textureLODBias"},
    {&FFTShaderParamsLocations::time, "zelm_time"}};
const Looked<LightingShaderParamsLocations> kLightingLookups[] = {
    {&LightingShaderParamsLocations::L, "zelm_L"},
    {&LightingShaderParamsLocations::lightColor, "zelm_lightColor"},
    {&LightingShaderParamsLocations::ambientColor, "zelm_ambientColor"},
    {&LightingShaderParamsLocations::refractColor, "zelm_refractColor"},
    {&LightingShaderParamsLocations::cubeMap, "zelm_cubeMap"},
    {&LightingShaderParamsLocations::planarReflectionMap, "zelm_planarReflectionMap"},
    {&LightingShaderParamsLocations::shininess, "zelm_shininess"},
    {&LightingShaderParamsLocations::foamScale, "zelm_foamScale"},
    {&LightingShaderParamsLocations::noiseTex, "zelm_noiseTex"},
    {&LightingShaderParamsLocations::hasEnvMap, "zelm_hasEnvMap"},
    {&LightingShaderParamsLocations::hasPlanarReflectionMap, "zelm_hasPlanarReflectionMap"},
    {&LightingShaderParamsLocations::planarReflectionDisplacementScale,
     "zelm_planarReflectionDisplacementScale"},
    {&LightingShaderParamsLocations::foamBlend, "zelm_foamBlend"},
    {&LightingShaderParamsLocations::washTex, "zelm_washTex"},
    {&LightingShaderParamsLocations::lightFoamTex, "zelm_lightFoamTex"},
    {&LightingShaderParamsLocations::breakerTex, "zelm_breakerTex"},
    {&LightingShaderParamsLocations::hullWakeTexture, "zelm_hullWakeTexture"}};
const Looked<WakeShaderParamLocations> kWakeLookups[] = {
    {&WakeShaderParamLocations::displacementTexture, "zelm_displacementTexture"},
    {&WakeShaderParamLocations::doWakes, "zelm_doWakes"},
    {&WakeShaderParamLocations::washLength, "zelm_washLength"},
    {&WakeShaderParamLocations::numPropWashes, "zelm_numPropWashes"},
    {&WakeShaderParamLocations::numCircularWaves, "zelm_numCircularWaves"},
    {&WakeShaderParamLocations::numKelvinWakes, "zelm_numKelvinWakes"},
    {&WakeShaderParamLocations::numLeewardDampeners, "zelm_numLeewardDampeners"},
    {&WakeShaderParamLocations::leewardDampeningStrength, "zelm_leewardDampeningStrength"}};

template <class Locations, size_t N>
void Mark(const Looked<Locations> (&table)[N], const Locations& found,
          std::map<std::string, bool>& seen) {
    for (const Looked<Locations>& l : table) seen[l.name] = seen[l.name] || found.*l.location != -1;
}

// Runs the other families' own lookups on the container's two programs.
void LookUpOtherFamilies(const Environment* env, const EffectContainerOpenGL& c,
                         std::map<std::string, bool>& seen) {
    FFTWaterModelOpenGL water(env, WaterModelTypes(0), OceanQuality(0));
    OceanLightingModelOpenGL lighting(env);
    WakeManagerOpenGL wakes(env, 1.0, {});
    const WakeManagerOpenGLContextFX wakeRecord(SurfaceProgramTarget(c, false),
                                                SurfaceProgramTarget(c, true), &wakes);
    for (bool patch : {false, true}) {
        const unsigned int program = patch ? c.GetProgramPatch() : c.GetProgram();
        FFTShaderParamsLocations w;
        water.LookUpLocations(w, program);
        Mark(kWaterLookups, w, seen);
        LightingShaderParamsLocations l;
        lighting.LookUpLocations(l, program);
        Mark(kLightingLookups, l, seen);
        Mark(kWakeLookups, patch ? wakeRecord.PatchLocations() : wakeRecord.MainLocations(),
             seen);
    }
}

Interface ActiveInterface(unsigned int program) {
    Interface result;
    auto getProgramiv = GLProc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    auto getActiveUniform = GLProc<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform");
    auto getBlockName = GLProc<PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC>("glGetActiveUniformBlockName");
    GLint count = 0;
    getProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        getActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type,
                         name);
        result.uniforms.insert(AsPattern(std::string(name, static_cast<size_t>(length))));
    }
    GLint blocks = 0;
    getProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        char name[256];
        GLsizei length = 0;
        getBlockName(program, static_cast<GLuint>(i), sizeof name, &length, name);
        result.blocks.insert(std::string(name, static_cast<size_t>(length)));
    }
    return result;
}

Stream* Immediate(const Environment* env) {
    return env->GetOpenGLDevice()->GetImmediateContext();
}

const char* WorldName(CoordinateSystem cs) {
    return IsGeocentric(cs) ? "ellipsoid" : "flat";
}

// One built container in a world of its own.
struct Built {
    GLTestWorld world;
    std::unique_ptr<ProjectedGrid> grid;
    std::unique_ptr<EffectContainerOpenGL> container;
    std::vector<std::string> messages;

    bool Open(Renderer r, CoordinateSystem cs, bool breakingWaves, bool hdr) {
        std::string error;
        if (!world.Open(r, cs, 8, 8, error)) {
            ADD_FAILURE() << "no GL world: " << error;
            return false;
        }
        world.Env()->SetHdr(hdr);
        grid.reset(new ProjectedGrid(breakingWaves));
        if (!grid->Initialize(world.Env(), WaterModelTypes(0), 16, 16)) {
            ADD_FAILURE() << "grid initialisation failed";
            return false;
        }
        MessageCapture capture;
        container.reset(new EffectContainerOpenGL(Immediate(world.Env()), world.Camera(),
                                                  grid.get(), {}, 0));
        messages = capture.Get();
        return true;
    }
    ~Built() {
        if (world.Context()) world.Context()->MakeCurrent();
        container.reset();
    }
};

struct BuildRow {
    Renderer renderer;
    CoordinateSystem cs;
    bool ubo;
    const char* features;  // null: the settings file's; else a named feature set
};

std::string RowName(const BuildRow& row) {
    return "renderer " + std::to_string(row.renderer) + ", " + WorldName(row.cs) +
           (row.ubo ? ", uniform buffers" : ", loose uniforms") +
           (row.features ? std::string(", ") + row.features : std::string());
}

// The second feature set turns on what the first leaves out: per-vertex wash, exact
// Fresnel, breakers without their map, the horizon without smoothing.
const std::vector<std::pair<const char*, const char*>> kOtherBranches = {
    {"ellipsoid-double-precision", "no"}, {"ellipsoid-smooth-horizon", "no"},
    {"high-altitude-effects", "yes"},     {"detail-displacement", "yes"},
    {"per-fragment-prop-wash", "no"},     {"fresnel-approximation", "no"},
    {"enable-specular-sparkle", "yes"},   {"enable-breaking-waves-map", "no"},
    {"leeward-dampening", "yes"},         {"wake-propeller-backwash", "yes"},
    {"wake-kelvin-wakes", "yes"}};

class SurfaceProgramsTest : public ::testing::Test {
protected:
    // Builds the row's container; adds its active interface to `seen`.
    void BuildAndCollect(const BuildRow& row, Interface& seen) {
        SCOPED_TRACE(RowName(row));
        SettingsStoreScope scope;
        scope.Set({{"use-uniform-buffer-objects", row.ubo ? "yes" : "no"}});
        const bool every = row.features != nullptr;
        if (every) scope.Set(std::strcmp(row.features, "every feature") == 0 ? kEveryFeature
                                                                             : kOtherBranches);
        Built built;
        ASSERT_TRUE(built.Open(row.renderer, row.cs, every, every));
        EffectContainerOpenGL& c = *built.container;
        const std::string log = Joined(built.messages);
        {
            SCOPED_TRACE("surface");
            EXPECT_NE(c.GetProgram(), 0u) << log;
        }
        {
            SCOPED_TRACE("patch");
            EXPECT_NE(c.GetProgramPatch(), 0u) << log;
        }
        if (!c.GetProgram() || !c.GetProgramPatch()) return;
        EXPECT_EQ(c.GetShaderParametersUBO() != nullptr, row.ubo);
        EXPECT_EQ(c.GetTextureHandlesUBO(), nullptr);  // no bindless textures on llvmpipe
        if (row.renderer >= OPENGL_CORE_1) {
            EXPECT_NE(c.vertexLoc(), -1);
            EXPECT_NE(c.vertexLocPatch(), -1);
        } else {
            EXPECT_EQ(c.vertexLoc(), -1);  // the legacy renderer uses the vertex pointer
        }
        if (every) {
            EXPECT_TRUE(c.GetBreakingWaves()) << "a breaking-wave uniform is missing";
        }
        if (row.renderer == OPENGL_LEGACY && every &&
            std::strcmp(row.features, "every feature") == 0) {
            EXPECT_EQ(c.GetDefines().find("DOUBLE_PRECISION"), std::string::npos);
        }
        LookUpOtherFamilies(built.world.Env(), c, seen.othersFound);
        for (unsigned int program : {c.GetProgram(), c.GetProgramPatch()}) {
            const Interface active = ActiveInterface(program);
            seen.uniforms.insert(active.uniforms.begin(), active.uniforms.end());
            seen.blocks.insert(active.blocks.begin(), active.blocks.end());
        }
        EXPECT_EQ(TakeGLError(), 0u);
    }
};

TEST_F(SurfaceProgramsTest, EveryProgramBuildsOnEveryRendererAndWorldAndAgreesWithTheLibrary) {
    std::vector<BuildRow> rows;
    for (Renderer r : {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_BINDLESS})
        for (CoordinateSystem cs : {FLAT_Z_UP, ELLIPSOID_Z_UP})
            for (bool ubo : {false, true}) rows.push_back({r, cs, ubo, nullptr});
    // One build per GLSL level with every feature on, and one with the other branches.
    for (Renderer r : {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_BINDLESS}) {
        rows.push_back({r, r == OPENGL_CORE_1 ? FLAT_Y_UP : ELLIPSOID_Z_UP, r != OPENGL_LEGACY,
                        "every feature"});
        rows.push_back({r, r == OPENGL_CORE_1 ? ELLIPSOID_Y_UP : FLAT_Z_UP, r == OPENGL_LEGACY,
                        "other branches"});
    }

    Interface seen;
    for (const BuildRow& row : rows) BuildAndCollect(row, seen);
    ASSERT_FALSE(HasFailure());

    const std::set<std::string> library = LibraryNames();
    for (const EffectContainerOpenGL::Parameter& p : EffectContainerOpenGL::Parameters()) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(seen.uniforms.count(p.name), 1u) << "looked up by the container, used by no program";
    }
    for (const auto& other : seen.othersFound) {
        SCOPED_TRACE(other.first);
        EXPECT_TRUE(other.second) << "looked up by its family, found in no program";
    }
    // The wake arrays' element names (looked up per index by the wake manager).
    for (const std::string& name : library) {
        if (name.find("%d") == std::string::npos) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(seen.uniforms.count(name), 1u) << "a wake array element no program has";
    }
    for (const std::string& name : seen.uniforms) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library.count(name), 1u) << "declared by the shaders, set by no one";
    }
    const std::set<std::string> blocks = {ZelmarUBODefs::ShaderParametersUBOName(),
                                          ZelmarUBODefs::WakeParametersUBOName()};
    EXPECT_EQ(seen.blocks, blocks);
}

// ---- Failures ---------------------------------------------------------------------------

// Serves the repository's resources, with some files replaced or edited.
class EditingLoader : public ResourceLoader {
public:
    EditingLoader() : ResourceLoader(ZELMAR_RESOURCES_DIR) {}
    std::map<std::string, std::pair<std::string, std::string>> edits;  // file -> (from, to)

    bool LoadResource(const char* name, char*& data, unsigned int& size,
                      bool nullTerminate) override {
        if (!ResourceLoader::LoadResource(name, data, size, nullTerminate)) return false;
        auto it = edits.find(name);
        if (it == edits.end()) return true;
        std::string text(data, nullTerminate && size > 0 ? size - 1 : size);
        ResourceLoader::FreeResource(data);
        for (size_t at = text.find(it->second.first); at != std::string::npos;
             at = text.find(it->second.first, at + it->second.second.size()))
            text.replace(at, it->second.first.size(), it->second.second);
        size = static_cast<unsigned int>(text.size() + (nullTerminate ? 1 : 0));
        data = static_cast<char*>(Allocator::sAllocator->alloc(size));
        std::memcpy(data, text.c_str(), size);
        return true;
    }
};

TEST(SurfaceProgramFailures, MissingOrBrokenFilesLeaveNoProgramsAndSayWhich) {
    struct Case {
        const char* name;
        const char* prefix;
        std::vector<std::pair<const char*, std::pair<std::string, std::string>>> edits;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"no such files", "missing-", {},
         {"One or more ProjectedGrid shaders failed to load/compile"}},
        {"fragment shader does not compile", nullptr,
         {{"ocean-frag-flat-fft.glsl", {"void main", "void main("}}},
         {"GLSL error detected in: ocean-frag-flat-fft.glsl",
          "One or more ProjectedGrid shaders failed to load/compile"}},
        {"patch shader does not compile", nullptr,
         {{"projgrid-flat-fft-patch.glsl", {"void main", "int main"}}},
         {"GLSL error detected in: projgrid-flat-fft-patch.glsl",
          "One or more ProjectedGrid patch shaders failed to load/compile"}},
        {"user shader does not compile", nullptr,
         {{"user-functions.glsl", {"void user_fragment", "void user_fragment("}}},
         {"GLSL error detected in: user-functions.glsl",
          "One or more ProjectedGrid user shaders failed to load/compile"}},
        {"grid program does not link", nullptr,
         {{"projgrid-flat-fft.glsl", {"user_vertex(rel);", "user_vertex(rel); zelm_missing();"}},
          {"projgrid-flat-common.glsl",
           {"// ---- Positions.", "void zelm_missing();\n// ---- Positions."}}},
         {"Failed to link shader program for OpenGL.",
          "Program for ProjectedGrid failed to compile/link"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStoreScope scope;
        if (c.prefix) scope.Set({{"shader-filename-prefix", c.prefix}});
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 8, 8, error)) << error;
        EditingLoader loader;
        for (const auto& e : c.edits) loader.edits[e.first] = e.second;
        world.Env()->SetResourceLoader(&loader);
        ProjectedGrid grid(false);
        ASSERT_TRUE(grid.Initialize(world.Env(), WaterModelTypes(0), 16, 16));
        MessageCapture capture;
        {
            EffectContainerOpenGL container(Immediate(world.Env()), world.Camera(), &grid, {}, 0);
            EXPECT_EQ(container.GetProgram(), 0u);
            EXPECT_EQ(container.GetProgramPatch(), 0u);
            EXPECT_FALSE(container.PrepShaders(true, world.Camera()));
        }
        for (const std::string& m : c.messages) EXPECT_TRUE(capture.Logged(m)) << m << "\n"
                                                                               << Joined(capture.Get());
        world.Env()->SetResourceLoader(world.Loader());
        EXPECT_EQ(TakeGLError(), 0u);
    }
}

// ---- Values -----------------------------------------------------------------------------

class SurfaceValuesTest : public ::testing::Test {
protected:
    void Open(CoordinateSystem cs, bool ubo, bool breakingWaves = false) {
        scope.reset(new SettingsStoreScope);
        scope->Set({{"use-uniform-buffer-objects", ubo ? "yes" : "no"}});
        ASSERT_TRUE(built.Open(OPENGL_CORE_1, cs, breakingWaves, false));
        ASSERT_NE(built.container->GetProgram(), 0u) << Joined(built.messages);
    }
    EffectContainerOpenGL& C() { return *built.container; }
    Environment& Env() { return *built.world.Env(); }

    // A uniform of `program` as GL holds it (loose uniforms) or as the staging copy holds
    // it (uniform buffers).
    std::vector<float> Floats(unsigned int program, const char* name, int count) {
        std::vector<float> v(static_cast<size_t>(count), -12345.0f);
        UBOGL* ubo = C().GetShaderParametersUBO();
        if (ubo) {
            const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, name);
            EXPECT_NE(offset, -1) << name;
            if (offset >= 0) std::memcpy(v.data(), ubo->StagingBuffer() + offset, 4 * v.size());
        } else {
            auto getUniformfv = GLProc<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
            const int location = OpenGLUtils::GetUniformLocation(program, name);
            EXPECT_NE(location, -1) << name;
            if (location >= 0) getUniformfv(program, location, v.data());
        }
        return v;
    }
    int Int(unsigned int program, const char* name) {
        UBOGL* ubo = C().GetShaderParametersUBO();
        int v = -12345;
        if (ubo) {
            const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, name);
            if (offset >= 0) std::memcpy(&v, ubo->StagingBuffer() + offset, 4);
        } else {
            auto getUniformiv = GLProc<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
            const int location = OpenGLUtils::GetUniformLocation(program, name);
            if (location >= 0) getUniformiv(program, location, &v);
        }
        return v;
    }
    void Prepare(bool aboveWater, bool patch) {
        auto useProgram = GLProc<PFNGLUSEPROGRAMPROC>("glUseProgram");
        useProgram(patch ? C().GetProgramPatch() : C().GetProgram());
        if (patch)
            EXPECT_TRUE(C().PrepPatchShader(Matrix4(), aboveWater, built.world.Camera()));
        else
            EXPECT_TRUE(C().PrepShaders(aboveWater, built.world.Camera()));
    }
    void TearDown() override {
        auto useProgram = GLProc<PFNGLUSEPROGRAMPROC>("glUseProgram");
        if (built.world.Context()) useProgram(0);
    }

    std::unique_ptr<SettingsStoreScope> scope;
    Built built;
};

TEST_F(SurfaceValuesTest, FlatPlanesForTheGridAndForAPatchLevelWithTheCamera) {
    for (bool ubo : {false, true}) {
        SCOPED_TRACE(ubo ? "uniform buffers" : "loose uniforms");
        built.container.reset();
        ASSERT_NO_FATAL_FAILURE(Open(FLAT_Y_UP, ubo));
        built.world.LookAt(Vector3(0, 20, 0), Vector3(0, 0, 100), Vector3(0, 1, 0));
        Env().SetSeaLevel(5.0);
        Prepare(true, false);
        EXPECT_EQ(Floats(C().GetProgram(), "zelm_plane", 4),
                  (std::vector<float>{0, 1, 0, 15.0f}));
        // Level with the camera the patch plane steps aside by 0.1.
        Env().SetSeaLevel(20.0);
        Prepare(true, true);
        EXPECT_EQ(Floats(C().GetProgramPatch(), "zelm_plane", 4),
                  (std::vector<float>{0, 1, 0, -20.1f}));
        Env().SetSeaLevel(5.0);
        Prepare(true, true);
        EXPECT_EQ(Floats(C().GetProgramPatch(), "zelm_plane", 4),
                  (std::vector<float>{0, 1, 0, -5.0f}));
    }
}

TEST_F(SurfaceValuesTest, GeocentricCameraJustAboveTheSeaGetsTheSmallestPlaneDistance) {
    ASSERT_NO_FATAL_FAILURE(Open(ELLIPSOID_Z_UP, false));
    const Vector3 sea = built.world.SeaPoint(), up = built.world.Up();
    struct Case {
        double height;
        double expected;
    };
    for (const Case& c : {Case{0.05, -0.1}, Case{50.0, 50.0}}) {
        SCOPED_TRACE(c.height);
        built.world.LookAt(sea + up * c.height, sea + built.world.Forward() * 100.0, up);
        Prepare(true, false);
        const std::vector<float> plane = Floats(C().GetProgram(), "zelm_plane", 4);
        EXPECT_NEAR(plane[3], c.expected, 0.02);
        EXPECT_NEAR(plane[0] * up.x + plane[1] * up.y + plane[2] * up.z, 1.0, 1e-4);
    }
}

TEST_F(SurfaceValuesTest, FogSingularProjectionAndUnderwater) {
    ASSERT_NO_FATAL_FAILURE(Open(FLAT_Z_UP, false));
    Env().SetVisibilityAbove(3912.0);
    Env().SetVisibilityBelow(39.12);
    Prepare(true, false);
    const unsigned int p = C().GetProgram();
    EXPECT_FLOAT_EQ(Floats(p, "zelm_fogDensity", 1)[0], 0.001f);
    EXPECT_EQ(Int(p, "zelm_underwater"), 0);
    Prepare(false, false);
    EXPECT_FLOAT_EQ(Floats(p, "zelm_fogDensity", 1)[0], 0.1f);
    EXPECT_FLOAT_EQ(Floats(p, "zelm_fogDensityBelow", 1)[0], 0.1f);
    EXPECT_EQ(Int(p, "zelm_underwater"), 1);

    const double zero[16] = {};
    built.world.Camera()->SetProjectionMatrix(zero);
    Prepare(true, false);
    std::vector<float> identity(16, 0.0f);
    for (int i = 0; i < 4; ++i) identity[static_cast<size_t>(5 * i)] = 1.0f;
    EXPECT_EQ(Floats(p, "zelm_invModelviewProj", 16), identity);
}

TEST_F(SurfaceValuesTest, TheDepthPassSeesItsFlagWithUniformBuffersAndWithout) {
    for (bool ubo : {true, false}) {
        SCOPED_TRACE(ubo ? "uniform buffers" : "loose uniforms");
        built.container.reset();
        ASSERT_NO_FATAL_FAILURE(Open(FLAT_Z_UP, ubo));
        Prepare(true, false);
        ASSERT_TRUE(C().Apply());
        C().SetShaderDepthOnly();
        const unsigned int p = C().GetProgram();
        if (!ubo) {
            EXPECT_EQ(Int(p, "zelm_depthOnly"), 1);
            continue;
        }
        // What the GPU holds for the depth pass, and what the next colour draw uploads.
        UBOGL* block = C().GetShaderParametersUBO();
        const int offset = OpenGLUtils::GetUniformOffsetInUBO(p, "zelm_depthOnly");
        ASSERT_GE(offset, 0);
        auto bindBuffer = GLProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
        auto getBufferSubData = GLProc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
        int onGPU = -1;
        bindBuffer(GL_UNIFORM_BUFFER, block->Handle());
        getBufferSubData(GL_UNIFORM_BUFFER, offset, 4, &onGPU);
        bindBuffer(GL_UNIFORM_BUFFER, 0);
        EXPECT_EQ(onGPU, 1);
        EXPECT_EQ(Int(p, "zelm_depthOnly"), 0);
        GLProc<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase")(GL_UNIFORM_BUFFER, 0, 0);
    }
}

TEST_F(SurfaceValuesTest, AProgramWithoutSurgeDepthTurnsBreakingWavesOff) {
    scope.reset(new SettingsStoreScope);
    scope->Set({{"use-uniform-buffer-objects", "no"}, {"enable-breaking-waves-map", "yes"}});
    std::string error;
    ASSERT_TRUE(built.world.Open(OPENGL_CORE_1, FLAT_Z_UP, 8, 8, error)) << error;
    EditingLoader loader;
    // The formula without the surge depth: the uniform is declared and never read.
    loader.edits["projgrid-flat-common.glsl"] = {
        "zelm_surgeDepth > 0.0 ? 1.0 - (deepest - depth) / zelm_surgeDepth : 1.0", "1.0"};
    built.world.Env()->SetResourceLoader(&loader);
    built.grid.reset(new ProjectedGrid(true));
    ASSERT_TRUE(built.grid->Initialize(built.world.Env(), WaterModelTypes(0), 16, 16));
    built.container.reset(new EffectContainerOpenGL(Immediate(&Env()), built.world.Camera(),
                                                    built.grid.get(), {}, 0));
    ASSERT_NE(C().GetProgram(), 0u);
    EXPECT_NE(C().GetDefines().find("#define BREAKING_WAVES\n"), std::string::npos);
    EXPECT_FALSE(C().GetBreakingWaves());
    EXPECT_EQ(C().GetPatchLocations().kexp, -1);
    EXPECT_EQ(C().GetPatchLocations().breakingWaveMap, -1);

    // A breaking-wave map is set, but the container binds the placeholder and says none.
    Env().SetBreakingWaveMap(1234, Matrix4());
    Prepare(true, false);
    EXPECT_EQ(Int(C().GetProgram(), "zelm_hasBreakingWaveMap"), 0);
    EXPECT_EQ(Floats(C().GetProgram(), "zelm_kexp", 1)[0], 0.0f);
    Env().SetBreakingWaveMap(0, Matrix4());
    built.world.Env()->SetResourceLoader(built.world.Loader());
    EXPECT_EQ(TakeGLError(), 0u);
}

// ---- User and application shaders ------------------------------------------------------

TEST(SurfaceUserShaders, UserFunctionsSeeTheUniformsOnlyWhenAskedAndGetTheApplicationsText) {
    struct Case {
        const char* name;
        bool uniformsInUserShaders;
        const char* userBody;
        const char* fragString;
        bool builds;
    };
    const Case cases[] = {
        {"the ocean's uniforms, asked for", true, "color.a *= zelm_transparency;", nullptr,
         true},
        {"the ocean's uniforms, not asked for", false, "color.a *= zelm_transparency;",
         nullptr, false},
        {"the application's fragment string", false, "color.a *= USER_ALPHA;",
         "#define USER_ALPHA 0.5\n", true},
        {"no application string", false, "color.a *= USER_ALPHA;", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStoreScope scope;
        scope.Set({{"gl-uniforms-available-in-usershaders", c.uniformsInUserShaders ? "yes" : "no"}});
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 8, 8, error)) << error;
        EditingLoader loader;
        loader.edits["user-functions.glsl"] = {"inout vec4 color, vec3 rel) {",
                                               std::string("inout vec4 color, vec3 rel) {\n    ") +
                                                   c.userBody};
        world.Env()->SetResourceLoader(&loader);
        if (c.fragString) world.Env()->SetUserDefinedFragString(c.fragString);
        ProjectedGrid grid(false);
        ASSERT_TRUE(grid.Initialize(world.Env(), WaterModelTypes(0), 16, 16));
        MessageCapture capture;
        {
            EffectContainerOpenGL container(Immediate(world.Env()), world.Camera(), &grid, {}, 0);
            EXPECT_EQ(container.IsValid(), c.builds) << Joined(capture.Get());
        }
        if (!c.builds) {
            EXPECT_TRUE(capture.Logged("One or more ProjectedGrid user shaders failed to load/compile"));
        }
        world.Env()->SetUserDefinedFragString(nullptr);
        world.Env()->SetResourceLoader(world.Loader());
        EXPECT_EQ(TakeGLError(), 0u);
    }
}

TEST(SurfaceUserShaders, TheGridsContainersAttachTheApplicationsShadersToBothPrograms) {
    SettingsStoreScope scope;
    GLTestWorld world;
    std::string error;
    ASSERT_TRUE(world.Open(OPENGL_BINDLESS, ELLIPSOID_Z_UP, 8, 8, error)) << error;
    unsigned int appShader = OpenGLUtils::CreateAndCompileShader(
        true, "#version 450\n", "", "float appHelper(float x) { return 2.0 * x; }\n", "app");
    ASSERT_NE(appShader, 0u);
    {
        ProjectedGridOpenGL grid(false, {appShader});
        ASSERT_TRUE(grid.Initialize(world.Env(), WaterModelTypes(0), 16, 16));
        MapContextsAndCamerasToFXContainersTemplate<Stream, EffectContainerOpenGL,
                                                    ProjectedGridOpenGL>
            containers(&grid);
        bool created = false;
        EffectContainerOpenGL* c = containers.GetEffectContainerOrCreateAndSetPointer(
            Immediate(world.Env()), world.Camera(), created);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(created);
        EXPECT_TRUE(c->IsValid());
        auto attached = GLProc<PFNGLGETATTACHEDSHADERSPROC>("glGetAttachedShaders");
        for (unsigned int program : {c->GetProgram(), c->GetProgramPatch()}) {
            GLuint names[16];
            GLsizei count = 0;
            attached(program, 16, &count, names);
            // Vertex, fragment, the two user shaders and the application's.
            EXPECT_EQ(count, 5);
            EXPECT_NE(std::find(names, names + count, appShader), names + count);
        }
        EXPECT_EQ(containers.GetEffectContainerOrCreateAndSetPointer(Immediate(world.Env()),
                                                                     world.Camera(), created),
                  c);
        EXPECT_FALSE(created);
    }
    OpenGLUtils::DeleteShader(0, appShader);
    EXPECT_EQ(TakeGLError(), 0u);
}

} // namespace
} // namespace ZelmarTest
