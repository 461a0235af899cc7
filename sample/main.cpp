// zelmar-opengl-sample: an application that owns its window, camera and GL context and
// uses the library through its public headers only. It draws the ocean, a water patch of
// its own shaded with the ocean's patch program, and a sky box the ocean reflects; the
// keyboard turns and lifts the camera and changes the sky.

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Zelmar.h"

#include "MatrixUtils.h"
#include "PngWriter.h"
#include "SampleOptions.h"
#include "SkyBox.h"

using namespace Zelmar;

namespace {

ResourceLoader* resourceLoader = nullptr;
Environment* environment = nullptr;
Ocean* ocean = nullptr;
SkyBox* skyBox = nullptr;

double yaw = 6.2831853;
double pitch = 0;
double roll = 0;
double y = 10.0;

const int gridResolution = 50;
GLuint vboID = 0, idxID = 0;
int nIndices = 0;
int cubeMapIndex = 0;

SampleOptions options;
int framesDrawn = 0;
size_t keysFed = 0;
bool leaving = false;
int exitStatus = 0;
uint64_t processStartMillis = 0;
uint64_t firstFrameDoneMillis = 0;

// ftime is gone from glibc's headers; the monotonic clock gives the same milliseconds and
// does not jump when the wall clock is set.
uint64_t NowMillis() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

bool InitZelmar() {
    resourceLoader = new ResourceLoader(options.resources.c_str(), false);
    environment = new Environment;
    if (environment->Initialize(FLAT_Y_UP, OPENGL_LEGACY, resourceLoader, nullptr, false) !=
        INIT_OK) {
        std::printf("Failed to initialize Zelmar.\n");
        return false;
    }
    WindFetch fetch;
    fetch.SetWind(10, 0);
    environment->AddWindFetch(fetch, false);

    ocean = Ocean::Create(environment, JONSWAP, false, false, QUALITY_LOW);
    if (ocean) std::printf("Using FFT Technique: %s\n", ocean->GetFFTName());
    return ocean != nullptr;
}

void InitPatch() {
    const int n = gridResolution;
    std::vector<float> vertices(static_cast<size_t>(n) * n * 4);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            float* v = &vertices[(static_cast<size_t>(j) * n + i) * 4];
            v[0] = static_cast<float>(j - 25);
            v[1] = 0.0f;
            v[2] = static_cast<float>(-(i + 25));
            v[3] = 1.0f;
        }
    }
    // One strip over the row pairs, joined by repeating the first and last index of each.
    std::vector<GLuint> indices;
    indices.reserve(static_cast<size_t>(2 * (n - 1) * (n + 1)));
    for (int r = 0; r < n - 1; ++r) {
        indices.push_back(static_cast<GLuint>(r * n));
        for (int k = 0; k < n; ++k) {
            indices.push_back(static_cast<GLuint>(r * n + k));
            indices.push_back(static_cast<GLuint>((r + 1) * n + k));
        }
        indices.push_back(static_cast<GLuint>((r + 1) * n + n - 1));
    }
    nIndices = static_cast<int>(indices.size());

    glGenBuffers(1, &vboID);
    glBindBuffer(GL_ARRAY_BUFFER, vboID);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &idxID);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, idxID);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void nextCubeMap() {
    cubeMapIndex = cubeMapIndex % 9 + 1;
    const std::string directory = options.media + "0" + std::to_string(cubeMapIndex) + "/";
    skyBox->SetCubeMap(directory.c_str());
}

void Resize(int width, int height) { glViewport(0, 0, width, height); }

void GrabMatrices(double* mvp) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double proj[16], view[16];
    BuildPerspProjMat(proj, 30, AspectRatio(viewport[2], viewport[3]), 10, 100000);
    BuildIdentityMat(view);
    EulerMatrix(view, yaw, pitch, roll);
    Multiply(mvp, view, proj); // rotation only: the sky box's matrix
    Translate(view, 0, -y, -20);
    if (environment) {
        environment->SetCameraMatrix(view);
        environment->SetProjectionMatrix(proj);
    }
}

bool WriteScreenshot() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    std::string error;
    if (!ZelmarTools::WritePNG(options.screenshot, width, height, 3, rgb.data(), true, error)) {
        std::printf("%s\n", error.c_str());
        return false;
    }
    std::printf("Screenshot: %s\n", options.screenshot.c_str());
    return true;
}

void Leave(int status) {
    leaving = true;
    exitStatus = status;
    glutLeaveMainLoop();
}

void Keyboard(unsigned char key, int, int) {
    switch (key) {
    case kEscapeKey:
        // Leaving the loop rather than exit(0) lets the window-close callback free
        // everything with the context still current; the status is 0 either way.
        Leave(0);
        return;
    case 'a': case 'A': pitch -= 0.01; break;
    case 'd': case 'D': pitch += 0.01; break;
    case 'e': case 'E': yaw -= 0.01; break;
    case 'q': case 'Q': yaw += 0.01; break;
    case 's': case 'S': roll -= 0.01; break;
    case 'w': case 'W': roll += 0.01; break;
    case 'f': case 'F': y -= 10; break;
    case 'r': case 'R': y += 10; break;
    case 'c': case 'C': nextCubeMap(); break;
    default: break;
    }
    glutPostRedisplay();
}

double FrameTime() {
    static uint64_t startMillis = 0;
    if (options.step > 0) return framesDrawn * options.step;
    const uint64_t now = NowMillis();
    if (framesDrawn == 0) startMillis = now;
    return static_cast<double>(now - startMillis) * 0.001;
}

void DrawOceanAndPatch(double t) {
    ocean->SetDepth(5.0f, Vector3(0, 1, 0), nullptr);
    environment->SetSeaLevel(-1.0);
    ocean->UpdateSimulation(t, nullptr);
    // The whole sea first; the patch is the application's own water drawn with the
    // ocean's program on top of it.
    ocean->Draw(t);

    glBindBuffer(GL_ARRAY_BUFFER, vboID);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, idxID);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    glDepthFunc(GL_LEQUAL);

    double model[16];
    BuildIdentityMat(model);
    Translate(model, 0, -1, -10);

    ocean->SetPatchShader(t, 16, 0, false, model, false, nullptr, nullptr);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDrawElements(GL_TRIANGLE_STRIP, nIndices, GL_UNSIGNED_INT, nullptr);
    ocean->UnsetPatchShader(0.0, nullptr, false, nullptr, nullptr);

    if (ocean->SetPatchShader(t, 16, 0, false, model, true, nullptr, nullptr)) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glDrawElements(GL_TRIANGLE_STRIP, nIndices, GL_UNSIGNED_INT, nullptr);
    }
    ocean->UnsetPatchShader(0.0, nullptr, true, nullptr, nullptr);
}

void DrawFrame() {
    if (leaving) return;
    if (keysFed < options.keys.size()) {
        Keyboard(static_cast<unsigned char>(options.keys[keysFed++]), 0, 0);
        if (leaving) return;
    }
    double mvp[16];
    GrabMatrices(mvp);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT); // the sky box covers the colour buffer

    if (environment) {
        environment->SetDirectionalLight(Vector3(0, 0.7071067811865475, 0.7071067811865475),
                                         Vector3(1, 1, 1));
        environment->SetAmbientLight(
            Vector3(1.5 * 67 / 255.0, 1.5 * 102 / 255.0, 1.5 * 104 / 255.0));
        environment->SetEnvironmentMap(skyBox ? skyBox->GetCubeMap() : 0);
        environment->SetEnvironmentMapMatrix(Matrix3::Identity);
        if (ocean) DrawOceanAndPatch(FrameTime());
    }
    if (skyBox) skyBox->Draw(mvp);

    ++framesDrawn;
    const bool last = options.frames > 0 && framesDrawn >= options.frames;
    if (last && !options.screenshot.empty() && !WriteScreenshot()) exitStatus = 1;
    glutSwapBuffers();
    if (framesDrawn == 1) {
        glFinish();
        firstFrameDoneMillis = NowMillis();
        std::printf("First frame after %llu ms\n",
                    static_cast<unsigned long long>(firstFrameDoneMillis - processStartMillis));
    }
    if (last) {
        Leave(exitStatus);
        return;
    }
    glutPostRedisplay();
}

void Destroy() {
    delete ocean;
    ocean = nullptr;
    delete environment;
    environment = nullptr;
    delete resourceLoader;
    resourceLoader = nullptr;
    delete skyBox;
    skyBox = nullptr;
    if (vboID) glDeleteBuffers(1, &vboID);
    if (idxID) glDeleteBuffers(1, &idxID);
    vboID = idxID = 0;
}

void ReportRate() {
    if (framesDrawn < 2) return;
    const double seconds = static_cast<double>(NowMillis() - firstFrameDoneMillis) * 0.001;
    if (seconds <= 0) return;
    std::printf("%d frames after the first in %.2f s: %.1f frames/s\n", framesDrawn - 1, seconds,
                (framesDrawn - 1) / seconds);
}

// freeglut cannot open a window without an X display; a virtual one under xvfb-run gives
// the same pictures. Returns only when that is impossible.
int RunHeadless(char** argv) {
    const char* const guard = "ZELMAR_SAMPLE_HEADLESS";
    if (std::getenv(guard)) {
        std::printf("No X display could be opened, even under xvfb-run.\n");
        return 1;
    }
    setenv(guard, "1", 1);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        std::printf("No X display, and the sample cannot find its own program file.\n");
        return 1;
    }
    self[n] = '\0';
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1024x768x24 -noreset"), self};
    for (char** a = argv + 1; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    std::fflush(stdout);
    execvp("xvfb-run", args.data());
    std::printf("No X display, and xvfb-run could not be started (scripts/install-deps.sh "
                "installs it).\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    processStartMillis = NowMillis();
    std::string error;
    if (!ParseSampleOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "zelmar-opengl-sample: %s\n%s", error.c_str(), SampleUsage());
        return 2;
    }
    if (options.help) {
        std::printf("%s", SampleUsage());
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return RunHeadless(argv);
    // Without a display of its own nobody could close the window.
    if (std::getenv("ZELMAR_SAMPLE_HEADLESS") && options.frames == 0) options.frames = 60;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(800, 600);
    glutCreateWindow("Zelmar OpenGL Sample");
    glewInit();

    if (!InitZelmar()) {
        Destroy();
        return 1;
    }
    InitPatch();
    skyBox = new SkyBox();
    skyBox->Create();
    nextCubeMap();

    glutDisplayFunc(DrawFrame);
    glutReshapeFunc(Resize);
    glutKeyboardFunc(Keyboard);
    glutCloseFunc(Destroy);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutMainLoop();
    ReportRate();
    std::fflush(stdout);
    return exitStatus;
}
