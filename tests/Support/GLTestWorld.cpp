#include "Support/GLTestWorld.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Camera.h"
#include "Environment.h"
#include "PngWriter.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"

#ifndef ZELMAR_RESOURCES_DIR
#error "ZELMAR_RESOURCES_DIR must name the build's resources folder"
#endif
#ifndef ZELMAR_TEST_SCREENSHOT_DIR
#error "ZELMAR_TEST_SCREENSHOT_DIR must name the screenshot folder"
#endif

namespace ZelmarTest {

namespace {

// The framebuffer entry points, fetched for the tests themselves so the world does not
// depend on the library's own table being right.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    static const FramebufferCalls& Get() {
        static const FramebufferCalls calls = Load();
        return calls;
    }
    bool Complete() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
               deleteRenderbuffers && bindRenderbuffer && renderbufferStorage &&
               framebufferRenderbuffer && checkFramebufferStatus;
    }

private:
    static FramebufferCalls Load() {
        FramebufferCalls c;
        c.genFramebuffers = GLProc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        c.deleteFramebuffers = GLProc<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
        c.bindFramebuffer = GLProc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        c.genRenderbuffers = GLProc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
        c.deleteRenderbuffers = GLProc<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
        c.bindRenderbuffer = GLProc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
        c.renderbufferStorage = GLProc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
        c.framebufferRenderbuffer =
            GLProc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
        c.checkFramebufferStatus =
            GLProc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
        return c;
    }
};

// Equatorial radius of the WGS-84 ellipsoid, metres.
constexpr double kEquatorRadius = 6378137.0;

} // namespace

GLTestWorld::GLTestWorld() = default;

GLTestWorld::~GLTestWorld() { Close(); }

bool GLTestWorld::Open(Zelmar::Renderer renderer, Zelmar::CoordinateSystem cs, int w, int h,
                       std::string& error) {
    Close();
    if (w <= 0 || h <= 0) {
        error = "the framebuffer needs a positive size";
        return false;
    }
    context = GLTestContext::Shared(GLTestContext::ProfileFor(renderer), error);
    if (!context) return false;
    TakeGLError();

    loader = std::make_unique<Zelmar::ResourceLoader>(ZELMAR_RESOURCES_DIR);
    env = std::make_unique<Zelmar::Environment>();
    const Zelmar::InitializationResult result =
        env->Initialize(cs, renderer, loader.get(), nullptr, false);
    if (result != Zelmar::INIT_OK || !env->GetDefaultCamera()) {
        error = "Environment::Initialize gave " + std::to_string(static_cast<int>(result));
        Close();
        return false;
    }
    // The build's resources hold the OpenCL plug-in too; drawing tests want the CPU sea,
    // which every machine has. A test that wants a plug-in sets the key back.
    env->SetConfigOption("fft-force-cpu", "yes");

    const FramebufferCalls& gl = FramebufferCalls::Get();
    if (!gl.Complete()) {
        error = "the context lacks the framebuffer entry points";
        Close();
        return false;
    }
    width = w;
    height = h;
    gl.genRenderbuffers(1, &colour);
    gl.bindRenderbuffer(GL_RENDERBUFFER, colour);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl.genRenderbuffers(1, &depth);
    gl.bindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || TakeGLError() != GL_NO_ERROR) {
        error = "the test framebuffer is incomplete (status " + std::to_string(status) + ")";
        Close();
        return false;
    }
    glViewport(0, 0, w, h);
    Camera()->SetViewport(0, 0, w, h);

    seaPoint = env->IsGeocentric() ? Zelmar::Vector3(kEquatorRadius / env->GetWorldUnits(), 0, 0)
                                   : Zelmar::Vector3(0, 0, 0);
    Zelmar::Vector3 right;
    env->GetUpRightInVectors(seaPoint, up, right, forward);
    LookAt(seaPoint + up * 20.0, seaPoint + forward * 100.0, up);
    Perspective(60.0, 1.0, 10000.0);
    return true;
}

void GLTestWorld::Close() {
    if (!context) return;
    context->MakeCurrent();
    const FramebufferCalls& gl = FramebufferCalls::Get();
    if (framebuffer) {
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &framebuffer);
    }
    if (colour) gl.deleteRenderbuffers(1, &colour);
    if (depth) gl.deleteRenderbuffers(1, &depth);
    framebuffer = colour = depth = 0;
    width = height = 0;
    env.reset();
    loader.reset();
    context = nullptr;
}

Zelmar::Camera* GLTestWorld::Camera() const { return env ? env->GetDefaultCamera() : nullptr; }

void GLTestWorld::LookAt(const Zelmar::Vector3& eye, const Zelmar::Vector3& target,
                         const Zelmar::Vector3& upHint) {
    Zelmar::Vector3 f = target - eye;
    f.Normalize();
    Zelmar::Vector3 s = f.Cross(upHint);
    s.Normalize();
    const Zelmar::Vector3 u = s.Cross(f);
    // Column-major, as glLoadMatrixd takes it: rows of the rotation are s, u, -f.
    const double m[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0,
                          -s.Dot(eye), -u.Dot(eye), f.Dot(eye), 1};
    Camera()->SetCameraMatrix(m);
}

void GLTestWorld::Perspective(double fovYDegrees, double nearZ, double farZ) {
    const double aspect = static_cast<double>(width) / height;
    const double f = 1.0 / std::tan(fovYDegrees * 3.14159265358979323846 / 360.0);
    const double m[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0,
                          0, 0, (farZ + nearZ) / (nearZ - farZ), -1,
                          0, 0, 2 * farZ * nearZ / (nearZ - farZ), 0};
    Camera()->SetProjectionMatrix(m);
}

void GLTestWorld::Bind() const {
    FramebufferCalls::Get().bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
}

void GLTestWorld::Clear(float r, float g, float b, float a) const {
    Bind();
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<unsigned char> GLTestWorld::ReadRGBA() const {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    if (!framebuffer) return {};
    const FramebufferCalls& gl = FramebufferCalls::Get();
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

std::string GLTestWorld::ScreenshotDir() {
    static const std::string dir = [] {
        std::error_code ignored;
        std::filesystem::create_directories(ZELMAR_TEST_SCREENSHOT_DIR, ignored);
        return std::string(ZELMAR_TEST_SCREENSHOT_DIR);
    }();
    return dir;
}

std::string GLTestWorld::SaveScreenshot(const std::string& name, std::string& error) const {
    if (!framebuffer) {
        error = "the world is not open";
        return {};
    }
    const std::vector<unsigned char> pixels = ReadRGBA();
    const std::string path = ScreenshotDir() + "/" + name + ".png";
    if (!ZelmarTools::WritePNG(path, width, height, 4, pixels.data(), true, error)) return {};
    std::printf("screenshot: %s\n", path.c_str());
    std::fflush(stdout);
    return path;
}

bool GLTestWorld::ToPixel(const Zelmar::Vector3& p, double& px, double& py) const {
    const Zelmar::Camera* camera = Camera();
    if (!camera) return false;
    // The matrices are OpenGL's column-major arrays.
    const double* v = camera->GetCameraMatrix();
    const double* pr = camera->GetProjectionMatrix();
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = v[r] * p.x + v[4 + r] * p.y + v[8 + r] * p.z + v[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    if (clip[3] <= 0) return false;
    px = (clip[0] / clip[3] * 0.5 + 0.5) * width;
    py = (clip[1] / clip[3] * 0.5 + 0.5) * height;
    return true;
}

} // namespace ZelmarTest
