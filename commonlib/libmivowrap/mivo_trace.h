// Trace lines of the media-information wrapper.
//
// The wrapper writes its entry, exit, warning and failure lines through the
// suite's trace log (silent as shipped). A build without the log drops them.
#pragma once

#include <cstdint>

namespace orv::mivo {

// Severities the wrapper uses.
constexpr int32_t kTraceInfo = 0x10;
constexpr int32_t kTraceWarn = 0x20;
constexpr int32_t kTraceError = 0x30;

} // namespace orv::mivo

#if defined(ORV_MIVO_HAVE_TRACE)
#include "tracelog.h"
#define MIVO_TRACE(severity, ...) TRACE_LINE((severity), __VA_ARGS__)
#else
namespace orv::mivo {
// Swallows a dropped line's arguments.
template <class... Args>
inline void traceNothing(Args&&...) {}
} // namespace orv::mivo
#define MIVO_TRACE(severity, ...) ::orv::mivo::traceNothing((severity), __VA_ARGS__)
#endif

// Entry and exit lines of one operation ("<name> in", "<name> out").
namespace orv::mivo {
class TraceScope {
public:
    explicit TraceScope(const char* name) : name_(name) { MIVO_TRACE(kTraceInfo, "%s in", name_); }
    ~TraceScope() { MIVO_TRACE(kTraceInfo, "%s out", name_); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    [[maybe_unused]] const char* name_;
};
} // namespace orv::mivo

#define MIVO_TRACE_SCOPE(name) ::orv::mivo::TraceScope mivoTraceScope_(name)
