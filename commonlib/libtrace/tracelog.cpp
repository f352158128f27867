#include "tracelog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int32_t kResetSeverity = 0x50;
constexpr size_t kNameMax = 63;
constexpr size_t kPathMax = 1023;
constexpr size_t kHeaderMax = 511;
constexpr uint32_t kOutStdout = 0x1;
constexpr uint32_t kOutFile = 0x2;

// Process-wide state of this copy of the log. Every entry point takes the
// recursive mutex, and orv::trace::line holds it across all three calls.
struct TraceState {
    std::recursive_mutex mutex;
    uint32_t outputs = kOutStdout;
    int32_t threshold = 0x50;
    int32_t severity = kResetSeverity;
    std::string name = "tracelog";
    std::string path = "tracelog.txt";
    const char* file = nullptr;
    int32_t line = 0;
    int32_t type = 0;
};

TraceState& state() {
    static TraceState s;
    return s;
}

const char* prefixOf(int32_t severity) {
    switch (severity) {
    case TRACE_DEBUG:
        return "Debug:";
    case TRACE_INFO:
        return "Info:";
    case TRACE_WARN:
        return "Warn:";
    case TRACE_ERROR:
        return "Error:";
    case TRACE_FATAL:
        return "Fatal:";
    default:
        return "";
    }
}

// The GNU and XSI forms of strerror_r differ in their result; both are covered.
[[maybe_unused]] const char* errorText(int rc, const char* buf) {
    return rc == 0 ? buf : "unknown error";
}
[[maybe_unused]] const char* errorText(const char* text, const char*) {
    return text;
}

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) {
        return {};
    }
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    return out;
}

// The folder of the log file: $TMPDIR when it is an absolute path, else /tmp.
std::string tempFolder() {
    const char* t = std::getenv("TMPDIR");
    if (t && t[0] == '/') {
        return t;
    }
    return "/tmp";
}

// Appends one line to the log file. The file is created owner-only and a
// symbolic link at its place is refused, since its folder may be shared.
void appendToFile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            break;
        }
        p += w;
        left -= size_t(w);
    }
    ::close(fd);
}

void vmsg(const char* format, va_list args) {
    int savedErrno = errno;
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    if (s.outputs == 0 || s.severity < s.threshold) {
        return;
    }
    std::string message = prefixOf(s.severity);
    message += vformat(format, args);
    s.severity = kResetSeverity;

    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm lt {};
    localtime_r(&tv.tv_sec, &lt);
    char header[kHeaderMax + 1];
    std::snprintf(header, sizeof header, "%02d%02d%02d.%06d p%05d t:%p %s", lt.tm_hour, lt.tm_min,
                  lt.tm_sec, int(tv.tv_usec), int(getpid()),
                  reinterpret_cast<void*>(pthread_self()), s.name.c_str());

    const char* file = s.file ? s.file : "";
    std::string line;
    if (s.type == TRACE_TYPE_PLAIN) {
        line = std::string("[") + header + "][" + message + "][" + file + " " +
               std::to_string(s.line) + "]\n";
    } else if (s.type == TRACE_TYPE_ERRNO) {
        char buf[256] = "";
        const char* err =
            savedErrno == 0 ? "noerr" : errorText(strerror_r(savedErrno, buf, sizeof buf), buf);
        line = std::string("[") + header + "][" + message + "][" + err + "][" + file + " " +
               std::to_string(s.line) + "]\n";
    }

    if (s.outputs & kOutFile) {
        appendToFile(s.path, line);
    }
    if (s.outputs & kOutStdout) {
        std::fputs(line.c_str(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
}

} // namespace

// Sets the process name and the log path from it.
TRACE_API void trace_proc_name(const char* name) {
    if (!name || std::strchr(name, '/')) {
        return;
    }
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    s.name.assign(name, strnlen(name, kNameMax));
    std::string path = tempFolder() + "/" + name + "_";
    path += "tracelog.txt";
    if (path.size() <= kPathMax) {
        s.path = path;
    }
}

// Deletes the log file.
TRACE_API int trace_remove(void) {
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    return std::remove(s.path.c_str()) == 0 ? 0 : -1;
}

// Sets outputs and threshold from one byte.
TRACE_API uint32_t trace_level(uint32_t level) {
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    s.outputs = level & 0x0F;
    s.threshold = int32_t(level & 0xF0);
    return s.outputs;
}

// Stores the source position of the next message.
TRACE_API void trace_pos(const char* file, int32_t line, int32_t type) {
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    s.file = file;
    s.line = line;
    s.type = type;
}

// Stores the severity of the next message.
TRACE_API void trace_set_olevel(int32_t severity) {
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    s.severity = severity;
}

// Writes one message.
TRACE_API void trace_msg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmsg(format, args);
    va_end(args);
}

namespace orv::trace {

// Writes one message with its severity and position under one lock.
void line(int32_t severity, const char* file, int32_t lineNo, int32_t type, const char* format,
          ...) {
    TraceState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    trace_set_olevel(severity);
    trace_pos(file, lineNo, type);
    va_list args;
    va_start(args, format);
    vmsg(format, args);
    va_end(args);
}

} // namespace orv::trace
