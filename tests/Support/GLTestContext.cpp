#include "Support/GLTestContext.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace ZelmarTest {

namespace {

// Context creation that the server refuses raises an X error; note it instead of exiting.
int gXErrors = 0;
int CountXError(Display*, XErrorEvent*) {
    ++gXErrors;
    return 0;
}

} // namespace

struct GLTestContext::Impl {
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXPbuffer pbuffer = 0;
    Window window = 0;
    Colormap colormap = 0;
    GLXDrawable drawable = 0;

    ~Impl() {
        if (display) {
            if (context && glXGetCurrentContext() == context)
                glXMakeContextCurrent(display, None, None, nullptr);
            if (context) glXDestroyContext(display, context);
            if (pbuffer) glXDestroyPbuffer(display, pbuffer);
            if (window) XDestroyWindow(display, window);
            if (colormap) XFreeColormap(display, colormap);
            XCloseDisplay(display);
        }
    }
};

GLTestContext::Profile GLTestContext::ProfileFor(Zelmar::Renderer renderer) {
    if (renderer <= Zelmar::OPENGL_LEGACY) return Profile::Compatibility;
    if (renderer >= Zelmar::OPENGL_BINDLESS) return Profile::Core45;
    return Profile::Core32;
}

const char* GLTestContext::ProfileName(Profile profile) {
    switch (profile) {
    case Profile::Compatibility: return "compatibility";
    case Profile::Core32: return "3.2 core";
    case Profile::Core45: return "4.5 core";
    }
    return "?";
}

GLTestContext::GLTestContext(Profile profile, std::unique_ptr<Impl> impl)
    : profile(profile), impl(std::move(impl)) {}

GLTestContext::~GLTestContext() = default;

std::unique_ptr<GLTestContext> GLTestContext::Create(Profile profile, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display) {
        error = "cannot open the X display (is DISPLAY set? run under xvfb-run)";
        return nullptr;
    }
    Display* dpy = impl->display;

    const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT | GLX_WINDOW_BIT,
                                    GLX_RENDER_TYPE,   GLX_RGBA_BIT,
                                    GLX_RED_SIZE,      8,
                                    GLX_GREEN_SIZE,    8,
                                    GLX_BLUE_SIZE,     8,
                                    GLX_DEPTH_SIZE,    24,
                                    None};
    int configCount = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(dpy, DefaultScreen(dpy), configAttributes, &configCount);
    if (!configs || configCount == 0) {
        if (configs) XFree(configs);
        error = "no GLX frame-buffer configuration with pbuffer and window support";
        return nullptr;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);

    auto createContextAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!createContextAttribs) {
        error = "glXCreateContextAttribsARB is not available";
        return nullptr;
    }
    int major = 2, minor = 1, mask = GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB;
    if (profile == Profile::Core32) major = 3, minor = 2, mask = GLX_CONTEXT_CORE_PROFILE_BIT_ARB;
    if (profile == Profile::Core45) major = 4, minor = 5, mask = GLX_CONTEXT_CORE_PROFILE_BIT_ARB;
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, major,
                                     GLX_CONTEXT_MINOR_VERSION_ARB, minor,
                                     GLX_CONTEXT_PROFILE_MASK_ARB,  mask,
                                     None};
    XSync(dpy, False);
    gXErrors = 0;
    auto previousHandler = XSetErrorHandler(&CountXError);
    impl->context = createContextAttribs(dpy, config, nullptr, True, contextAttributes);
    XSync(dpy, False);
    if (impl->context && gXErrors == 0) {
        const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, None};
        impl->pbuffer = glXCreatePbuffer(dpy, config, pbufferAttributes);
        XSync(dpy, False);
        if (gXErrors != 0) impl->pbuffer = 0;
    }
    XSetErrorHandler(previousHandler);
    if (!impl->context || gXErrors != 0) {
        error = std::string("the X server refused a ") + ProfileName(profile) + " GL context";
        return nullptr;
    }

    impl->drawable = impl->pbuffer;
    if (!impl->drawable) {
        // No pbuffers on this server: a small unmapped window serves as the drawable.
        XVisualInfo* visual = glXGetVisualFromFBConfig(dpy, config);
        if (!visual) {
            error = "no X visual for the GLX configuration";
            return nullptr;
        }
        const Window root = RootWindow(dpy, visual->screen);
        XSetWindowAttributes attributes = {};
        impl->colormap = XCreateColormap(dpy, root, visual->visual, AllocNone);
        attributes.colormap = impl->colormap;
        impl->window = XCreateWindow(dpy, root, 0, 0, 64, 64, 0, visual->depth, InputOutput,
                                     visual->visual, CWColormap, &attributes);
        XFree(visual);
        impl->drawable = impl->window;
    }

    std::unique_ptr<GLTestContext> result(new GLTestContext(profile, std::move(impl)));
    if (!result->MakeCurrent()) {
        error = "glXMakeContextCurrent failed";
        return nullptr;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "the new context reports no GL_VERSION";
        return nullptr;
    }
    // A server may hand back another profile than the one asked for; the renderers'
    // tests would then run on the wrong kind of context without noticing.
    const std::string got = DescribeCurrentContext();
    const bool core = got.find(" core") != std::string::npos;
    int gotMajor = 0, gotMinor = 0;
    std::sscanf(got.c_str(), "%d.%d", &gotMajor, &gotMinor);
    const bool fits = profile == Profile::Compatibility
                          ? !core
                          : core && gotMajor * 10 + gotMinor >= major * 10 + minor;
    if (!fits) {
        error = std::string("asked for a ") + ProfileName(profile) + " GL context, got " + got;
        return nullptr;
    }
    return result;
}

GLTestContext* GLTestContext::Shared(Profile profile, std::string& error) {
    static std::mutex mutex;
    // Kept until the process ends: closing the last display unloads the GL driver, whose
    // remaining allocations could then no longer be attributed (and suppressed) by the
    // leak checker.
    static auto* contexts = new std::map<Profile, std::unique_ptr<GLTestContext>>;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<GLTestContext>& slot = (*contexts)[profile];
    if (!slot) slot = Create(profile, error);
    if (!slot) return nullptr;
    if (!slot->MakeCurrent()) {
        error = "glXMakeContextCurrent failed";
        return nullptr;
    }
    return slot.get();
}

bool GLTestContext::MakeCurrent() const {
    return glXMakeContextCurrent(impl->display, impl->drawable, impl->drawable, impl->context);
}

void GLTestContext::ReleaseCurrent() const {
    glXMakeContextCurrent(impl->display, None, None, nullptr);
}

const void* GLTestContext::Handle() const { return impl->context; }

void* GetGLProc(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

std::string DescribeCurrentContext() {
    GLint major = 0, minor = 0, mask = 0;
    TakeGLError();
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (TakeGLError() != GL_NO_ERROR || major == 0) {
        // Before 3.0 the version only comes as text, and every context is compatible.
        const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return "no current context";
        return std::to_string(major) + "." + std::to_string(minor) + " compatibility";
    }
    if (major * 10 + minor >= 32) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        TakeGLError();
    }
    const bool core = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    return std::to_string(major) + "." + std::to_string(minor) + (core ? " core" : " compatibility");
}

unsigned int TakeGLError() {
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

} // namespace ZelmarTest
