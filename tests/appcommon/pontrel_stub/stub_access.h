// Reaching the control record of a test printer controller plug-in that the
// loader has loaded.
#pragma once

#include "stub_control.h"

#include <dlfcn.h>

#include <string>

// The control record of the loaded stub in the bundle at `bundle` (named
// `name`); null when that stub is not loaded.
inline StubControl* loadedStubControl(const std::string& bundle, const std::string& name) {
    const std::string so = bundle + "/Contents/MacOS/" + name + ".so";
    void* h = dlopen(so.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
        return nullptr;
    }
    auto control = reinterpret_cast<pontrel_stub_control_fn>(dlsym(h, "pontrel_stub_control"));
    dlclose(h);
    return control ? control() : nullptr;
}
