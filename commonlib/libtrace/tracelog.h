// Diagnostic trace log: a severity, a source position, then a printf-style
// message, written to standard output and/or a log file when the severity
// reaches the threshold. Silent as shipped (threshold 0x50).
#pragma once

#include <cstdint>

#define TRACE_API extern "C" __attribute__((visibility("default")))

// Severities of a message; anything else is written without a prefix.
enum : int32_t {
    TRACE_DEBUG = 0x00,
    TRACE_INFO = 0x10,
    TRACE_WARN = 0x20,
    TRACE_ERROR = 0x30,
    TRACE_FATAL = 0x40,
};

// Message types given to trace_pos: plain, or with the system error text.
enum : int32_t {
    TRACE_TYPE_PLAIN = 0,
    TRACE_TYPE_ERRNO = 1,
};

// Sets the process name (at most 63 characters) and the log path
// "<tmp>/<name>_tracelog.txt"; a name holding "/" is refused and changes nothing.
TRACE_API void trace_proc_name(const char* name);
// Deletes the log file; 0 or -1 as remove(3).
TRACE_API int trace_remove(void);
// Sets outputs (low 4 bits: 1 stdout, 2 file) and threshold (high 4 bits);
// returns the outputs value.
TRACE_API uint32_t trace_level(uint32_t level);
// Stores the source position and message type of the next message.
TRACE_API void trace_pos(const char* file, int32_t line, int32_t type);
// Stores the severity of the next message.
TRACE_API void trace_set_olevel(int32_t severity);
// Writes one message when its severity reaches the threshold.
TRACE_API void trace_msg(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace orv::trace {

// Writes one message with the three calls above under one lock, so messages
// of two threads never take each other's severity or position.
void line(int32_t severity, const char* file, int32_t lineNo, int32_t type, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

} // namespace orv::trace

// One trace line at `severity` from this source position.
#define TRACE_LINE(severity, ...)                                                                  \
    ::orv::trace::line((severity), __FILE__, __LINE__, TRACE_TYPE_PLAIN, __VA_ARGS__)
