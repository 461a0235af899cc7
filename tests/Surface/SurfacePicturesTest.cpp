// Pictures of the surface programs: the grid program draws a sea of a few periodic waves
// (written into the two wave textures here, standing in for the FFT) under a low sun, and
// the image is judged by what a viewer would see: the sky left alone above the horizon,
// moving water below it, a bright glint path toward the sun, a dark green-blue body seen
// from below, and thicker fog with lower visibility.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"
#include "Surface/EffectContainerOpenGL.h"
#include "Surface/ProjectedGrid.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

const int kWidth = 192;
const int kHeight = 128;
const int kTexels = 64;         // wave texture size
const float kTile = 64.0f;      // world units per wave tile
const int kGridResolution = 160;
const float kSky[3] = {0.55f, 0.70f, 0.85f};

struct Wave {
    int m, n;  // cycles over the tile along east and north
    float amplitude;
    float phase;
};
const Wave kWaves[] = {{0, 5, 0.35f, 0.0f}, {2, 7, 0.2f, 1.3f}, {-3, 8, 0.12f, 2.1f},
                       {5, 11, 0.06f, 0.4f}, {-9, 13, 0.04f, 5.0f}};

// Displacement (east, north, up) and slope-foam (unit normal, foam) of the waves at `time`.
void FillWaves(float time, std::vector<float>& displacement, std::vector<float>& slopeFoam) {
    displacement.assign(kTexels * kTexels * 3, 0.0f);
    slopeFoam.assign(kTexels * kTexels * 4, 0.0f);
    const float twoPi = 6.2831853f;
    for (int j = 0; j < kTexels; ++j)
        for (int i = 0; i < kTexels; ++i) {
            const float x = kTile * i / kTexels, y = kTile * j / kTexels;
            float h = 0, dx = 0, dy = 0, sx = 0, sy = 0, fold = 0;
            for (const Wave& w : kWaves) {
                const float kx = twoPi * w.m / kTile, ky = twoPi * w.n / kTile;
                const float k = std::sqrt(kx * kx + ky * ky);
                const float omega = std::sqrt(9.81f * k);
                const float a = kx * x + ky * y - omega * time + w.phase;
                h += w.amplitude * std::sin(a);
                dx -= w.amplitude * kx / k * std::cos(a);
                dy -= w.amplitude * ky / k * std::cos(a);
                sx += w.amplitude * kx * std::cos(a);
                sy += w.amplitude * ky * std::cos(a);
                fold += w.amplitude * k * std::sin(a);
            }
            const size_t v = static_cast<size_t>(j * kTexels + i);
            displacement[3 * v] = dx;
            displacement[3 * v + 1] = dy;
            displacement[3 * v + 2] = h;
            const float inv = 1.0f / std::sqrt(sx * sx + sy * sy + 1.0f);
            slopeFoam[4 * v] = -sx * inv;
            slopeFoam[4 * v + 1] = -sy * inv;
            slopeFoam[4 * v + 2] = inv;
            // Where the choppy surface folds on the crests.
            slopeFoam[4 * v + 3] = std::max(0.0f, fold - 0.35f) * 2.0f;
        }
}

GLuint MakeTexture(GLenum internal, int size, GLenum format, GLenum type, const void* data,
                   bool mipmaps) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), size, size, 0, format, type,
                 data);
    if (mipmaps) Zelmar::glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// A value-noise texture, the same on every run.
std::vector<unsigned char> Noise(int size, uint32_t seed) {
    std::vector<unsigned char> texels(static_cast<size_t>(size * size * 4));
    uint32_t s = seed;
    for (unsigned char& c : texels) {
        s = s * 1664525u + 1013904223u;
        c = static_cast<unsigned char>(s >> 24);
    }
    return texels;
}

double Luminance(const unsigned char* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

class SurfaceScene {
public:
    bool Open(std::string& error, CoordinateSystem cs = FLAT_Z_UP,
              const std::vector<std::pair<const char*, const char*>>& settings = {},
              bool breakingWaves = false) {
        scope.reset(new Settings);
        Configuration::Set("use-uniform-buffer-objects", "no");
        for (const auto& key : settings) Configuration::Set(key.first, key.second);
        if (!world.Open(OPENGL_CORE_1, cs, kWidth, kHeight, error)) return false;
        Environment* env = world.Env();
        grid.reset(new ProjectedGrid(breakingWaves));
        if (!grid->Initialize(env, WaterModelTypes(0), 16, 16)) {
            error = "grid initialisation failed";
            return false;
        }
        container.reset(new EffectContainerOpenGL(env->GetOpenGLDevice()->GetImmediateContext(),
                                                  world.Camera(), grid.get(), {}, 0));
        if (!container->GetProgram()) {
            error = "no surface program";
            return false;
        }
        const std::vector<unsigned char> noise = Noise(64, 7u);
        const std::vector<unsigned char> foam = Noise(64, 99u);
        const unsigned char neutral[4] = {128, 128, 255, 128};
        textures.displacement = MakeTexture(GL_RGBA32F, kTexels, GL_RGB, GL_FLOAT, nullptr, false);
        textures.slopeFoam = MakeTexture(GL_RGBA32F, kTexels, GL_RGBA, GL_FLOAT, nullptr, true);
        textures.noise = MakeTexture(GL_RGBA8, 64, GL_RGBA, GL_UNSIGNED_BYTE, noise.data(), true);
        textures.lightFoam = MakeTexture(GL_RGBA8, 64, GL_RGBA, GL_UNSIGNED_BYTE, foam.data(), true);
        textures.neutral = MakeTexture(GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, neutral, false);

        std::vector<float> vertices;
        for (int i = 0; i < kGridResolution; ++i)
            for (int j = 0; j < kGridResolution; ++j) {
                vertices.push_back(i / float(kGridResolution - 1) * 2 - 1);
                vertices.push_back(j / float(kGridResolution - 1) * 2 - 1);
            }
        indexCount = (kGridResolution - 1) * (2 * kGridResolution + 2);
        std::vector<unsigned> indices(static_cast<size_t>(indexCount));
        ProjectedGridUtils::initializeGridIndices(indices.data(), kGridResolution);
        Zelmar::glGenVertexArrays(1, &vao);
        Zelmar::glBindVertexArray(vao);
        Zelmar::glGenBuffers(1, &vbo);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, vbo);
        Zelmar::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4),
                             vertices.data(), GL_STATIC_DRAW);
        Zelmar::glGenBuffers(1, &ibo);
        Zelmar::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        Zelmar::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4),
                             indices.data(), GL_STATIC_DRAW);
        Zelmar::glVertexAttribPointer(static_cast<GLuint>(container->vertexLoc()), 2, GL_FLOAT,
                                      GL_FALSE, 8, nullptr);
        Zelmar::glEnableVertexAttribArray(static_cast<GLuint>(container->vertexLoc()));
        Zelmar::glBindVertexArray(0);

        const Vector3 up = world.Up(), forward = world.Forward();
        world.LookAt(world.SeaPoint() + up * 6.0, world.SeaPoint() + forward * 200.0 + up * 6.0,
                     up);
        world.Perspective(60.0, 0.5, 5000.0);
        Vector3 sun = forward * 0.96 + up * 0.28;
        sun.Normalize();
        env->SetDirectionalLight(sun, Vector3(1.0, 0.95, 0.85));
        env->SetAmbientLight(Vector3(0.35, 0.42, 0.5));
        env->SetFogColorAbove(Vector3(kSky[0], kSky[1], kSky[2]));
        env->SetFogColorBelow(Vector3(0.05, 0.2, 0.25));
        env->SetVisibilityAbove(4000.0);
        env->SetVisibilityBelow(60.0);
        // The grid's margin for displaced vertices follows the sea state's wave height.
        env->SimulateSeaState(5.0, 0.0);
        return true;
    }

    ~SurfaceScene() {
        if (!world.Context()) return;
        world.Context()->MakeCurrent();
        Zelmar::glUseProgram(0);
        Zelmar::glDeleteVertexArrays(1, &vao);
        Zelmar::glDeleteBuffers(1, &vbo);
        Zelmar::glDeleteBuffers(1, &ibo);
        const GLuint names[] = {textures.displacement, textures.slopeFoam, textures.noise,
                                textures.lightFoam, textures.neutral};
        glDeleteTextures(5, names);
        container.reset();
    }

    // Draws the grid at `time`, above or below the water, into the cleared framebuffer.
    std::vector<unsigned char> Draw(float time, bool aboveWater) {
        std::vector<float> displacement, slopeFoam;
        FillWaves(time, displacement, slopeFoam);
        glBindTexture(GL_TEXTURE_2D, textures.displacement);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTexels, kTexels, GL_RGB, GL_FLOAT,
                        displacement.data());
        glBindTexture(GL_TEXTURE_2D, textures.slopeFoam);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTexels, kTexels, GL_RGBA, GL_FLOAT,
                        slopeFoam.data());
        Zelmar::glGenerateMipmap(GL_TEXTURE_2D);

        world.Clear(kSky[0], kSky[1], kSky[2], 1.0f);
        const unsigned int program = container->GetProgram();
        Zelmar::glUseProgram(program);
        EXPECT_TRUE(container->PrepShaders(aboveWater, world.Camera()));
        SetOtherFamilies(program, time);
        if (circularWave) SetCircularWave(program, *circularWave);
        EXPECT_TRUE(container->Apply());
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        Zelmar::glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLE_STRIP, indexCount, GL_UNSIGNED_INT, nullptr);
        Zelmar::glBindVertexArray(0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        Zelmar::glUseProgram(0);
        for (int unit = 0; unit < 13; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(TakeGLError(), 0u);
        return world.ReadRGBA();
    }

    // One expanding ring, as the wake manager would write it: centre camera-relative in
    // the local frame, wavelength and radius in world units.
    struct Ring {
        Vector3 centre;
        float amplitude, radius, wavelength;
    };
    std::unique_ptr<Ring> circularWave;

    GLTestWorld world;
    std::unique_ptr<ProjectedGrid> grid;
    std::unique_ptr<EffectContainerOpenGL> container;

private:
    void SetCircularWave(unsigned int program, const Ring& r) {
        Zelmar::glUniform1i(OpenGLUtils::GetUniformLocation(program, "zelm_doWakes"), 1);
        Zelmar::glUniform1i(OpenGLUtils::GetUniformLocation(program, "zelm_numCircularWaves"),
                            1);
        Float(program, "zelm_circularWaves[0].amplitude", r.amplitude);
        Float(program, "zelm_circularWaves[0].radius", r.radius);
        Float(program, "zelm_circularWaves[0].k", 6.2831853f / r.wavelength);
        Float(program, "zelm_circularWaves[0].halfWavelength", 0.5f * r.wavelength);
        Vec3(program, "zelm_circularWaves[0].position", r.centre);
    }

    // Keeps the settings store open so the uniform-buffer switch survives the world's load.
    struct Settings {
        Settings() : loader(ZELMAR_RESOURCES_DIR) { Configuration::Initialize(&loader); }
        ~Settings() { Configuration::Destroy(); }
        ResourceLoader loader;
    };

    void Bind(unsigned int program, const char* sampler, GLuint texture, int unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        Zelmar::glUniform1i(OpenGLUtils::GetUniformLocation(program, sampler), unit);
    }
    void Float(unsigned int program, const char* name, float v) {
        Zelmar::glUniform1f(OpenGLUtils::GetUniformLocation(program, name), v);
    }
    void Vec3(unsigned int program, const char* name, const Vector3& v) {
        Zelmar::glUniform3f(OpenGLUtils::GetUniformLocation(program, name), float(v.x),
                            float(v.y), float(v.z));
    }

    // What the water model, the lighting model and the wake manager would set.
    void SetOtherFamilies(unsigned int program, float time) {
        const Environment* env = world.Env();
        Bind(program, "zelm_displacementMap", textures.displacement, 2);
        Bind(program, "zelm_slopeFoamMap", textures.slopeFoam, 3);
        Zelmar::glUniform2f(OpenGLUtils::GetUniformLocation(program, "zelm_textureSize"), kTile,
                            kTile);
        Float(program, "zelm_noiseAmplitude", 0.2f);
        Float(program, "zelm_invNoiseDistance", 1.0f / 800.0f);
        Float(program, "zelm_invDampingDistance", 1.0f / 3000.0f);
        Float(program, "zelm_textureLODBias", 0.0f);
        Float(program, "zelm_time", time);
        Vec3(program, "zelm_L", env->GetLightDirection());
        Vec3(program, "zelm_lightColor", env->GetLightColor());
        Vec3(program, "zelm_ambientColor", env->GetAmbientLight());
        Vec3(program, "zelm_refractColor", Vector3(0.0, 0.2, 0.3));
        Float(program, "zelm_shininess", 5.0f);
        Float(program, "zelm_foamScale", 16.0f);
        Float(program, "zelm_foamBlend", 0.5f);
        Zelmar::glUniform1i(OpenGLUtils::GetUniformLocation(program, "zelm_hasEnvMap"), 0);
        Zelmar::glUniform1i(OpenGLUtils::GetUniformLocation(program, "zelm_cubeMap"), 0);
        Bind(program, "zelm_breakerTex", textures.neutral, 1);
        Bind(program, "zelm_washTex", textures.neutral, 4);
        Bind(program, "zelm_planarReflectionMap", textures.neutral, 6);
        Bind(program, "zelm_noiseTex", textures.noise, 7);
        Bind(program, "zelm_displacementTexture", textures.neutral, 8);
        Bind(program, "zelm_lightFoamTex", textures.lightFoam, 9);
        Bind(program, "zelm_hullWakeTexture", textures.neutral, 12);
    }

    std::unique_ptr<Settings> scope;
    struct {
        GLuint displacement = 0, slopeFoam = 0, noise = 0, lightFoam = 0, neutral = 0;
    } textures;
    GLuint vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
};

// Rows from the bottom: the horizon is where the drawn water ends.
int HorizonRow(const std::vector<unsigned char>& rgba) {
    int highest = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = GLTestWorld::Pixel(rgba, kWidth, x, y);
            if (std::abs(p[0] - kSky[0] * 255) > 3 || std::abs(p[1] - kSky[1] * 255) > 3 ||
                std::abs(p[2] - kSky[2] * 255) > 3)
                highest = std::max(highest, y);
        }
    return highest;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / v.size();
}

TEST(SurfacePictures, ASeaUnderALowSunInEitherWorld) {
  for (CoordinateSystem cs : {FLAT_Z_UP, ELLIPSOID_Z_UP}) {
    SCOPED_TRACE(IsGeocentric(cs) ? "ellipsoid" : "flat");
    SurfaceScene scene;
    std::string error;
    ASSERT_TRUE(scene.Open(error, cs)) << error;
    const std::vector<unsigned char> image = scene.Draw(1.0f, true);
    EXPECT_FALSE(scene.world
                     .SaveScreenshot(IsGeocentric(cs) ? "surface-low-sun-ellipsoid"
                                                      : "surface-low-sun",
                                     error)
                     .empty())
        << error;

    // The camera looks level: the horizon sits near the middle, the sky above it untouched.
    const int horizon = HorizonRow(image);
    EXPECT_GT(horizon, kHeight / 2 - 12);
    EXPECT_LT(horizon, kHeight / 2 + 12);
    for (int y = horizon + 2; y < kHeight; ++y)
        for (int x = 0; x < kWidth; x += 7) {
            const unsigned char* p = GLTestWorld::Pixel(image, kWidth, x, y);
            ASSERT_NEAR(p[2], kSky[2] * 255, 1.5) << x << ", " << y;
        }

    // The water band near the camera: drawn, blue water (white only where a facet
    // reflects the sun), with the waves' variation.
    std::vector<double> near;
    int blue = 0;
    for (int y = 0; y < kHeight / 4; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = GLTestWorld::Pixel(image, kWidth, x, y);
            near.push_back(Luminance(p));
            blue += p[2] > p[0] + 10;
        }
    EXPECT_GT(blue, static_cast<int>(near.size()) * 9 / 10);
    const double mean = Mean(near);
    double variance = 0;
    for (double l : near) variance += (l - mean) * (l - mean);
    variance /= near.size();
    EXPECT_GT(std::sqrt(variance), 3.0) << "flat water";

    // The glint: the middle columns toward the sun are brighter than the sides, and over a
    // band of rows, not a single spot.
    int brighterRows = 0;
    for (int y = kHeight / 8; y < horizon - 2; ++y) {
        double middle = 0, sides = 0;
        for (int x = 0; x < kWidth; ++x) {
            const double l = Luminance(GLTestWorld::Pixel(image, kWidth, x, y));
            if (std::abs(x - kWidth / 2) < kWidth / 10)
                middle += l;
            else if (std::abs(x - kWidth / 2) > kWidth / 3)
                sides += l;
        }
        const double middleMean = middle / (2 * (kWidth / 10) - 1);
        const double sidesMean = sides / (kWidth - 2 * (kWidth / 3) - 2);
        if (middleMean > sidesMean + 8) ++brighterRows;
    }
    EXPECT_GT(brighterRows, (horizon - kHeight / 8) / 3) << "no glint path toward the sun";

    // Another time moves the waves.
    const std::vector<unsigned char> later = scene.Draw(1.7f, true);
    int changed = 0;
    for (int y = 0; y < horizon - 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            changed += std::abs(Luminance(GLTestWorld::Pixel(image, kWidth, x, y)) -
                                Luminance(GLTestWorld::Pixel(later, kWidth, x, y))) > 4;
    EXPECT_GT(changed, kWidth * horizon / 10);
  }
}

TEST(SurfacePictures, FromBelowTheSurfaceIsDarkWithABrightWindowOverhead) {
    SurfaceScene scene;
    std::string error;
    ASSERT_TRUE(scene.Open(error)) << error;
    const Vector3 up = scene.world.Up(), forward = scene.world.Forward();
    const Vector3 eye = scene.world.SeaPoint() - up * 4.0;
    // Looking up at 60 degrees: the window straight overhead is in the top of the frame.
    scene.world.LookAt(eye, eye + forward * 50.0 + up * 86.6, up);
    const std::vector<unsigned char> image = scene.Draw(1.0f, false);
    EXPECT_FALSE(scene.world.SaveScreenshot("surface-from-below", error).empty()) << error;

    std::vector<double> top, bottom;
    double red = 0, blue = 0, green = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = GLTestWorld::Pixel(image, kWidth, x, y);
            (y > kHeight * 3 / 4 ? top : bottom).push_back(Luminance(p));
            red += p[0];
            green += p[1];
            blue += p[2];
        }
    EXPECT_GT(Mean(top), Mean(bottom) + 10) << "no bright window overhead";
    EXPECT_GT(green, red * 1.5);
    EXPECT_GT(blue, red * 1.5);
}

TEST(SurfacePictures, LowerVisibilityFogsTheFarWaterTowardTheFogColour) {
    SurfaceScene scene;
    std::string error;
    ASSERT_TRUE(scene.Open(error)) << error;
    const std::vector<unsigned char> clear = scene.Draw(1.0f, true);
    scene.world.Env()->SetFogColorAbove(Vector3(0.9, 0.2, 0.2));
    scene.world.Env()->SetVisibilityAbove(60.0);
    const std::vector<unsigned char> foggy = scene.Draw(1.0f, true);
    EXPECT_FALSE(scene.world.SaveScreenshot("surface-fog", error).empty()) << error;
    // Just below the horizon the water takes the (red) fog colour.
    const int y = HorizonRow(clear) - 3;
    ASSERT_GT(y, 0);
    double redClear = 0, redFoggy = 0;
    for (int x = 0; x < kWidth; ++x) {
        redClear += GLTestWorld::Pixel(clear, kWidth, x, y)[0];
        redFoggy += GLTestWorld::Pixel(foggy, kWidth, x, y)[0];
    }
    EXPECT_GT(redFoggy / kWidth, 180.0);
    EXPECT_LT(redClear / kWidth, redFoggy / kWidth - 40.0);
}

double MeanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                      int x0, int x1, int y0, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += std::abs(Luminance(GLTestWorld::Pixel(a, kWidth, x, y)) -
                            Luminance(GLTestWorld::Pixel(b, kWidth, x, y)));
    return n ? sum / n : 0;
}

// The sea drawn with and without "ellipsoid-double-precision", the camera moved by `offset`
// (whole wave tiles, so the waves are the same).
std::vector<unsigned char> DrawAt(CoordinateSystem cs, bool doubles, const Vector3& offset,
                                  const char* screenshot) {
    SurfaceScene scene;
    std::string error;
    EXPECT_TRUE(scene.Open(error, cs, {{"ellipsoid-double-precision", doubles ? "yes" : "no"}}))
        << error;
    if (!scene.container) return {};
    EXPECT_EQ(scene.container->GetDefines().find("#define DOUBLE_PRECISION\n") !=
                  std::string::npos,
              doubles);
    const Vector3 up = scene.world.Up(), eye = scene.world.SeaPoint() + offset + up * 6.0;
    scene.world.LookAt(eye, eye + scene.world.Forward() * 200.0, up);
    const std::vector<unsigned char> image = scene.Draw(1.0f, true);
    if (screenshot) {
        EXPECT_FALSE(scene.world.SaveScreenshot(screenshot, error).empty()) << error;
    }
    return image;
}

TEST(SurfacePictures, DoublePrecisionKeepsTheWavesFarFromTheOrigin) {
    // Ten million units out (a whole number of tiles) single-precision positions are half
    // a unit apart: the waves break up. With doubles the sea is the one at the origin.
    const Vector3 far(1.0e7, 1.0e7, 0.0);
    const std::vector<unsigned char> origin = DrawAt(FLAT_Z_UP, false, Vector3(), nullptr);
    const std::vector<unsigned char> doubles =
        DrawAt(FLAT_Z_UP, true, far, "surface-far-double-precision");
    const std::vector<unsigned char> singles =
        DrawAt(FLAT_Z_UP, false, far, "surface-far-single-precision");
    ASSERT_FALSE(origin.empty() || doubles.empty() || singles.empty());
    const int horizon = HorizonRow(origin);
    EXPECT_LT(MeanDifference(origin, doubles, 0, kWidth, 0, horizon), 1.0);
    EXPECT_GT(MeanDifference(origin, singles, 0, kWidth, 0, horizon), 3.0);
}

TEST(SurfacePictures, DoublePrecisionDrawsTheSameGeocentricSea) {
    const std::vector<unsigned char> singles = DrawAt(ELLIPSOID_Z_UP, false, Vector3(), nullptr);
    const std::vector<unsigned char> doubles =
        DrawAt(ELLIPSOID_Z_UP, true, Vector3(), "surface-ellipsoid-double-precision");
    ASSERT_FALSE(singles.empty() || doubles.empty());
    EXPECT_EQ(HorizonRow(singles), HorizonRow(doubles));
    EXPECT_LT(MeanDifference(singles, doubles, 0, kWidth, 0, kHeight), 1.0);
}

TEST(SurfacePictures, ACircularWaveRipplesTheWaterAroundItsCentreOnly) {
    SurfaceScene scene;
    std::string error;
    ASSERT_TRUE(scene.Open(error)) << error;
    const std::vector<unsigned char> calm = scene.Draw(1.0f, true);
    // A ring of 4-unit waves 12 units out, centred 25 units ahead of the camera.
    scene.circularWave.reset(new SurfaceScene::Ring{
        scene.world.Forward() * 25.0 - scene.world.Up() * 6.0, 0.4f, 12.0f, 4.0f});
    const std::vector<unsigned char> rippled = scene.Draw(1.0f, true);
    EXPECT_FALSE(scene.world.SaveScreenshot("surface-circular-wave", error).empty()) << error;
    const int horizon = HorizonRow(calm);
    // Around the centre (the lower middle of the view) the water changes; far off toward
    // the horizon it stays as it was.
    EXPECT_GT(MeanDifference(calm, rippled, kWidth / 4, 3 * kWidth / 4, kHeight / 8, horizon - 8),
              3.0);
    EXPECT_LT(MeanDifference(calm, rippled, 0, kWidth, horizon - 3, horizon), 0.5);
}

TEST(SurfacePictures, EveryFeatureOnStillDrawsAFiniteSeaInEitherWorld) {
    const std::vector<std::pair<const char*, const char*>> everything = {
        {"ellipsoid-smooth-horizon", "yes"}, {"high-altitude-effects", "yes"},
        {"detail-displacement", "yes"},      {"per-fragment-prop-wash", "yes"},
        {"fresnel-approximation", "yes"},    {"enable-specular-sparkle", "yes"},
        {"enable-breaking-waves-map", "yes"}, {"leeward-dampening", "yes"},
        {"wake-propeller-backwash", "yes"},  {"ellipsoid-double-precision", "yes"}};
    for (CoordinateSystem cs : {FLAT_Z_UP, ELLIPSOID_Z_UP}) {
        SCOPED_TRACE(IsGeocentric(cs) ? "ellipsoid" : "flat");
        SurfaceScene scene;
        std::string error;
        ASSERT_TRUE(scene.Open(error, cs, everything, true)) << error;
        ASSERT_TRUE(scene.container->GetBreakingWaves());
        scene.circularWave.reset(new SurfaceScene::Ring{
            scene.world.Forward() * 25.0 - scene.world.Up() * 6.0, 0.4f, 12.0f, 4.0f});
        const std::vector<unsigned char> image = scene.Draw(1.0f, true);
        EXPECT_FALSE(scene.world
                         .SaveScreenshot(IsGeocentric(cs) ? "surface-every-feature-ellipsoid"
                                                          : "surface-every-feature",
                                         error)
                         .empty())
            << error;
        const int horizon = HorizonRow(image);
        EXPECT_GT(horizon, kHeight / 2 - 12);
        EXPECT_LT(horizon, kHeight / 2 + 12);
        // An undefined value (a NaN from a feature's arithmetic) shows as black or as a hole.
        int black = 0, holes = 0;
        for (int y = 0; y < horizon - 4; ++y)
            for (int x = 2; x < kWidth - 2; ++x) {
                const unsigned char* p = GLTestWorld::Pixel(image, kWidth, x, y);
                black += p[0] + p[1] + p[2] < 6;
                holes += std::abs(p[2] - kSky[2] * 255) < 2 && std::abs(p[0] - kSky[0] * 255) < 2;
            }
        EXPECT_EQ(black, 0);
        EXPECT_LT(holes, kWidth);
    }
}

} // namespace
} // namespace ZelmarTest
