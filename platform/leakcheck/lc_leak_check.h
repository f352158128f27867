// Leak check at the end of main, for builds under AddressSanitizer.
//
// The sanitizer's own check runs at exit, after static destructors. By then
// Qt's D-Bus thread may be ending on its own: it frees its thread data as it
// goes, and a check that catches it halfway reports that data as lost. Looking
// once main's objects are gone, while such long-lived threads still stand,
// finds every leak of ours and none of theirs. Without the sanitizer this
// does nothing.
#ifndef ORV_LC_LEAK_CHECK_H
#define ORV_LC_LEAK_CHECK_H

#if defined(__SANITIZE_ADDRESS__)
#define ORV_LC_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_LC_HAVE_LSAN 1
#endif
#endif
#ifdef ORV_LC_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace orv::leakcheck {

// Reports leaks now and ends the process with the sanitizer's exit code when
// there are any; the check at exit is then skipped.
inline void checkLeaksBeforeExit() {
#ifdef ORV_LC_HAVE_LSAN
    __lsan_do_leak_check();
#endif
}

} // namespace orv::leakcheck

#endif
