/*
 * Builds a desktop OpenGL context through EGL and a framebuffer to draw into, with no window
 * involved. Create works in a fixed order: display, API, config, context, optional pbuffer, make
 * current, GL functions, framebuffer. Impl takes hold of each handle as soon as it exists, so an
 * early return lets its destructor undo what was made so far. Finish acts on whichever context is
 * current, so MakeCurrent has to come first if another was used in between.
 */
#include "platform/render/gl/OffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstring>

namespace vz::render {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Matches whole words in a space-separated list: looking for EGL_A in "EGL_AB EGL_A" skips the
// first hit, as B follows it, and takes the second. A null list, which EGL returns where the query
// is not supported, counts as having nothing.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

template <class F>
bool Load(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
    return f != nullptr;
}

}  // namespace

// The start values mean nothing made yet; the destructor tests them to free just what exists.
struct OffscreenContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // only where surfaceless contexts are not supported
    GLuint framebuffer = 0;
    // Colour at 0, depth at 1; generated together, so a non-zero first name stands for both.
    GLuint renderbuffers[2] = {0, 0};

    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLVIEWPORTPROC viewport = nullptr;
    PFNGLFINISHPROC finish = nullptr;

    // Stops at the first missing function and leaves the rest null. Nothing calls them then, as
    // the destructor guards each delete with a name that is still 0.
    bool LoadFunctions() {
        return Load(genFramebuffers, "glGenFramebuffers") &&
               Load(deleteFramebuffers, "glDeleteFramebuffers") &&
               Load(bindFramebuffer, "glBindFramebuffer") &&
               Load(genRenderbuffers, "glGenRenderbuffers") &&
               Load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
               Load(bindRenderbuffer, "glBindRenderbuffer") &&
               Load(renderbufferStorage, "glRenderbufferStorage") &&
               Load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               Load(checkFramebufferStatus, "glCheckFramebufferStatus") &&
               Load(viewport, "glViewport") && Load(finish, "glFinish");
    }

    bool Current() { return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE; }

    // GL objects can be deleted just while their context is current, so that comes first. If it
    // cannot be made current, they are left to go with the context.
    ~Impl() {
        if (context != EGL_NO_CONTEXT && Current()) {
            if (framebuffer) deleteFramebuffers(1, &framebuffer);
            if (renderbuffers[0]) deleteRenderbuffers(2, renderbuffers);
        }
        if (display != EGL_NO_DISPLAY) {
            // A context still current would merely be marked for destruction, so it is released
            // first. Afterwards the thread has no current context, even if another one was current
            // before.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
            if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
            // The display is shared by every context of the process: never terminated here.
        }
    }
};

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl, int width, int height)
    : impl_(std::move(impl)), width_(width), height_(height) {}

// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
OffscreenContext::~OffscreenContext() = default;

std::unique_ptr<OffscreenContext> OffscreenContext::Create(int width, int height,
                                                           std::string* error) {
    if (width < 1 || height < 1) {
        SetError(error, "offscreen context: size must be at least 1 x 1");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();

    // Mesa's surfaceless platform needs neither X nor a GPU; elsewhere the default display.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        if (auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                eglGetProcAddress("eglGetPlatformDisplayEXT")))
            impl->display =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    EGLint major = 0, minor = 0;
    // The default display is also the fallback when the surfaceless one was found but fails to
    // initialise.
    if (impl->display == EGL_NO_DISPLAY || !eglInitialize(impl->display, &major, &minor)) {
        impl->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (impl->display == EGL_NO_DISPLAY || !eglInitialize(impl->display, &major, &minor)) {
            // Keeps the destructor from making calls on a display that was not initialised.
            impl->display = EGL_NO_DISPLAY;
            SetError(error, "offscreen context: no EGL display");
            return nullptr;
        }
    }
    // eglCreateContext makes a context for the API bound on this thread, which is OpenGL ES by
    // default.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        SetError(error, "offscreen context: EGL has no desktop OpenGL");
        return nullptr;
    }

    // The pbuffer bit is asked for even if no surface is made later, so one config serves both
    // cases.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(impl->display, configAttributes, &config, 1, &configCount) ||
        configCount < 1) {
        SetError(error, "offscreen context: no EGL config for OpenGL");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (impl->context == EGL_NO_CONTEXT) {
        SetError(error, "offscreen context: no OpenGL 3.3 core context");
        return nullptr;
    }
    // Without surfaceless contexts a 1 x 1 pbuffer stands in; drawing still goes to the FBO.
    if (!HasExtension(eglQueryString(impl->display, EGL_EXTENSIONS),
                      "EGL_KHR_surfaceless_context")) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        impl->surface = eglCreatePbufferSurface(impl->display, config, pbufferAttributes);
        if (impl->surface == EGL_NO_SURFACE) {
            SetError(error, "offscreen context: no pbuffer surface");
            return nullptr;
        }
    }
    if (!impl->Current()) {
        SetError(error, "offscreen context: cannot make the context current");
        return nullptr;
    }
    if (!impl->LoadFunctions()) {
        SetError(error, "offscreen context: framebuffer functions missing");
        return nullptr;
    }

    impl->genFramebuffers(1, &impl->framebuffer);
    impl->bindFramebuffer(GL_FRAMEBUFFER, impl->framebuffer);
    impl->genRenderbuffers(2, impl->renderbuffers);
    impl->bindRenderbuffer(GL_RENDERBUFFER, impl->renderbuffers[0]);
    impl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    impl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  impl->renderbuffers[0]);
    impl->bindRenderbuffer(GL_RENDERBUFFER, impl->renderbuffers[1]);
    impl->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    impl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  impl->renderbuffers[1]);
    // Also catches a size the driver refused: its renderbuffer has no storage, so the framebuffer
    // is incomplete.
    if (impl->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        SetError(error, "offscreen context: framebuffer incomplete");
        return nullptr;
    }
    // A context's first viewport takes the size of its surface, 1 x 1 or nothing here, so the
    // framebuffer's size is set by hand.
    impl->viewport(0, 0, width, height);
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl), width, height));
}

bool OffscreenContext::MakeCurrent() {
    if (!impl_->Current()) return false;
    // Other code may have bound another framebuffer; the viewport is left as it was.
    impl_->bindFramebuffer(GL_FRAMEBUFFER, impl_->framebuffer);
    return true;
}

void OffscreenContext::Finish() { impl_->finish(); }

}  // namespace vz::render
