/*
 * Builds a GLES 3 context that needs no window and a renderbuffer-backed framebuffer to draw into.
 * Creation runs strictly in order: display, API, config, context, optional pixel buffer, make
 * current, then GL objects. Each handle goes into the implementation struct as soon as it exists,
 * so a failure at a later step returns an error text and that struct's destructor releases what
 * was made so far.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>

#include "vrell-libs/toolkit/render_gles/tests/offscreen.hpp"

namespace vrell::tk {

// Each handle starts at its null value, which lets the destructor tell how far creation got.
struct OffscreenGl::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  GLuint fbo = 0, colour = 0;

  ~Impl() {
    if (display == EGL_NO_DISPLAY) return;
    if (context != EGL_NO_CONTEXT) {
      // GL objects can be deleted only while their context is current. The context is released
      // again before it is destroyed, because EGL postpones destroying a context that is still
      // current.
      eglMakeCurrent(display, surface, surface, context);
      if (fbo) glDeleteFramebuffers(1, &fbo);
      if (colour) glDeleteRenderbuffers(1, &colour);
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    // The display stays initialised: EGL displays are shared by the whole
    // process, and terminating one unloads the driver under other users.
  }
};

namespace {

// Matches whole space-separated names only: "EGL_KHR_image" is not found inside
// "EGL_KHR_image_base", as the character after the match is '_'. A null list, which EGL returns
// when a query fails, counts as having no extensions.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// Returns a display that is already initialised, or EGL_NO_DISPLAY. A surfaceless display that
// exists but fails to initialise still falls through to the default one.
EGLDisplay open_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
      EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  return EGL_NO_DISPLAY;
}

}  // namespace

OffscreenGl::OffscreenGl(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type; unique_ptr cannot delete it from the header's
// forward declaration.
OffscreenGl::~OffscreenGl() = default;

std::expected<std::unique_ptr<OffscreenGl>, std::string> OffscreenGl::create(std::uint32_t width_px,
                                                                            std::uint32_t height_px) {
  auto impl = std::make_unique<Impl>();
  impl->display = open_display();
  if (impl->display == EGL_NO_DISPLAY) return std::unexpected("no EGL display is available");
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::unexpected("EGL cannot bind OpenGL ES");
  const bool surfaceless = has_extension(eglQueryString(impl->display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  // A surface type of 0 sets no required bits, so configs without pixel buffer support match too.
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                   EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                   EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(impl->display, config_attribs, &config, 1, &count) || count < 1)
    return std::unexpected("EGL offers no OpenGL ES 3 configuration");
  const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, context_attribs);
  if (impl->context == EGL_NO_CONTEXT) return std::unexpected("EGL could not create an OpenGL ES 3 context");
  if (!surfaceless) {
    // One pixel is enough: this surface only serves to make the context current, while drawing
    // goes to the framebuffer object.
    const EGLint pbuffer_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    impl->surface = eglCreatePbufferSurface(impl->display, config, pbuffer_attribs);
    if (impl->surface == EGL_NO_SURFACE) return std::unexpected("EGL could not create a pixel buffer");
  }
  if (!eglMakeCurrent(impl->display, impl->surface, impl->surface, impl->context))
    return std::unexpected("EGL could not make the context current");
  glGenFramebuffers(1, &impl->fbo);
  glGenRenderbuffers(1, &impl->colour);
  glBindRenderbuffer(GL_RENDERBUFFER, impl->colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width_px), static_cast<GLsizei>(height_px));
  glBindFramebuffer(GL_FRAMEBUFFER, impl->fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, impl->colour);
  // A zero width or height also ends here, since an attachment without area is incomplete.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return std::unexpected("the off-screen framebuffer is incomplete");
  return std::unique_ptr<OffscreenGl>(new OffscreenGl(std::move(impl)));
}

// Needed after other code has bound another framebuffer or context.
void OffscreenGl::bind() const {
  eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context);
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
}

}  // namespace vrell::tk
