#pragma once
// The GL test world every drawing test uses: a real context of the renderer's profile (the
// process's shared one), an environment initialised on it with the build's resources folder
// (the repository's Resources, the generated textures and the built plug-ins; the world's
// oceans run the CPU FFT: "fft-force-cpu" is set), the environment's default
// camera looking over the sea, and an application framebuffer (RGBA8 colour + 24-bit depth)
// of the asked size that is bound, cleared and read back on request. Screenshots go to one
// folder under the build tree, printed as they are written.
//
//   GLTestWorld world;
//   std::string error;
//   ASSERT_TRUE(world.Open(Zelmar::OPENGL_CORE_1, Zelmar::FLAT_Z_UP, 64, 64, error)) << error;
//   world.Clear(0, 0, 0, 1);   // binds the framebuffer and its viewport
//   ... draw with world.Env() and world.Camera() ...
//   std::vector<unsigned char> pixels = world.ReadRGBA();
//   world.SaveScreenshot("surface-core1");
//
// Link zelmar_test_support (see tests/support.cmake) and include "Support/GLTestWorld.h".

#include <memory>
#include <string>
#include <vector>

#include "Conventions.h"
#include "Vector3.h"

namespace Zelmar {
class Camera;
class Environment;
class ResourceLoader;
} // namespace Zelmar

namespace ZelmarTest {

class GLTestContext;

class GLTestWorld {
public:
    GLTestWorld();
    /// Closes the world (see Close).
    ~GLTestWorld();
    GLTestWorld(const GLTestWorld&) = delete;
    GLTestWorld& operator=(const GLTestWorld&) = delete;

    /// Makes the renderer's shared context current, initialises an environment for
    /// (renderer, coordinate system), points the default camera from 20 units above the
    /// sea towards a point 100 units ahead with a 60-degree perspective, and makes a
    /// framebuffer of width x height pixels (bound afterwards). Closes an earlier world
    /// first. Returns false with `error` set when any step fails.
    bool Open(Zelmar::Renderer renderer, Zelmar::CoordinateSystem cs, int width, int height,
              std::string& error);
    /// Deletes the framebuffer and the environment with the world's context current and
    /// binds the default framebuffer; nothing when not open.
    void Close();

    GLTestContext* Context() const { return context; }
    Zelmar::Environment* Env() const { return env.get(); }
    Zelmar::ResourceLoader* Loader() const { return loader.get(); }
    /// The environment's default camera.
    Zelmar::Camera* Camera() const;

    /// View of the default camera, world units.
    void LookAt(const Zelmar::Vector3& eye, const Zelmar::Vector3& target,
                const Zelmar::Vector3& up);
    /// Projection of the default camera for the framebuffer's aspect; the field of view is
    /// vertical, in degrees; near and far in world units.
    void Perspective(double fovYDegrees, double nearZ, double farZ);
    /// Where the default camera sees the world point `p`, in framebuffer pixels (x from the
    /// left, y from the bottom); false behind the camera.
    bool ToPixel(const Zelmar::Vector3& p, double& px, double& py) const;
    /// A point on the sea surface below the default view (the origin in flat worlds, on the
    /// equator in geocentric ones) and its local up and forward (north) vectors.
    Zelmar::Vector3 SeaPoint() const { return seaPoint; }
    Zelmar::Vector3 Up() const { return up; }
    Zelmar::Vector3 Forward() const { return forward; }

    /// The framebuffer's GL name, width and height.
    unsigned int Framebuffer() const { return framebuffer; }
    int Width() const { return width; }
    int Height() const { return height; }
    /// Binds the framebuffer and sets the viewport to all of it.
    void Bind() const;
    /// Binds, then clears colour to (r, g, b, a) and depth to 1.
    void Clear(float r, float g, float b, float a) const;
    /// The colour attachment as RGBA8, rows from the bottom up (as GL returns them).
    /// Leaves the framebuffer binding and the pack alignment as they were.
    std::vector<unsigned char> ReadRGBA() const;
    /// One pixel of ReadRGBA's image, x from the left, y from the bottom.
    static const unsigned char* Pixel(const std::vector<unsigned char>& rgba, int width, int x,
                                      int y) {
        return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    }

    /// Writes the framebuffer as <ScreenshotDir()>/<name>.png and prints the path; returns
    /// the path, or an empty string with `error` set.
    std::string SaveScreenshot(const std::string& name, std::string& error) const;
    /// The screenshot folder under the build tree (created on first use).
    static std::string ScreenshotDir();

private:
    GLTestContext* context = nullptr;
    std::unique_ptr<Zelmar::ResourceLoader> loader;
    std::unique_ptr<Zelmar::Environment> env;
    unsigned int framebuffer = 0;
    unsigned int colour = 0;
    unsigned int depth = 0;
    int width = 0;
    int height = 0;
    Zelmar::Vector3 seaPoint, up, forward;
};

} // namespace ZelmarTest
