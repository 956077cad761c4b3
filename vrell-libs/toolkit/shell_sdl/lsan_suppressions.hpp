#pragma once
// For test programs built with LeakSanitizer: allocations the window
// system's libraries keep for the life of the process (SDL's D-Bus
// connection, the GL driver's caches, GLib's type system and the
// accessibility bridge's registrations) are not leaks of this code. The GL
// drivers are pinned in memory so that what they keep can be named when
// the window system unloads them. Include in exactly one source file of a
// test program.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libX11.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:_dri.so\n"
         "leak:libLLVM\n"
         "leak:libglapi.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libatk-bridge-2.0.so\n";
}

namespace vrell::tk::testing_detail {
inline const bool gl_drivers_pinned = [] {
  for (const char* lib : {"libEGL_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                          "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  return true;
}();
}  // namespace vrell::tk::testing_detail
