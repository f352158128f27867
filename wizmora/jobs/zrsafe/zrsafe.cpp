// Bounded string helpers: measure first, write only what fits whole.
#include "zrsafe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Empties a string destination when there is room for the NUL.
void emptyString(char* dest, size_t size) {
    if (dest != nullptr && size > 0)
        dest[0] = '\0';
}

// Marks every calendar field of `record` as unknown.
void invalidateRecord(struct tm* record) {
    record->tm_sec = record->tm_min = record->tm_hour = -1;
    record->tm_mday = record->tm_mon = record->tm_year = -1;
    record->tm_wday = record->tm_yday = record->tm_isdst = -1;
}

} // namespace

extern "C" {

// Formats into `dest`; 0, or -1 with errno set.
int zr_sprintf(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = zr_vsprintf(dest, size, format, args);
    va_end(args);
    return result;
}

// Formats once without output to measure, then again into `dest` only when
// the whole text and its NUL fit.
int zr_vsprintf(char* dest, size_t size, const char* format, va_list args) {
    if (dest == nullptr || format == nullptr) {
        emptyString(dest, size);
        errno = ZR_EINVAL;
        return -1;
    }
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        int saved = errno;
        emptyString(dest, size);
        errno = saved;
        return -1;
    }
    if (static_cast<size_t>(length) + 1 > size) {
        emptyString(dest, size);
        errno = ZR_ERANGE;
        return -1;
    }
    if (vsnprintf(dest, size, format, args) < 0) {
        int saved = errno;
        emptyString(dest, size);
        errno = saved;
        return -1;
    }
    return 0;
}

// Copies `src` whole or empties `dest`.
int zr_strcpy(char* dest, size_t size, const char* src) {
    if (dest == nullptr || src == nullptr) {
        emptyString(dest, size);
        return ZR_EINVAL;
    }
    size_t length = strnlen(src, size);
    if (length >= size) {
        emptyString(dest, size);
        return ZR_ERANGE;
    }
    memcpy(dest, src, length + 1);
    return ZR_OK;
}

// Appends `src` whole or empties `dest`; a destination without a NUL inside
// its size is left alone, since its end cannot be trusted.
int zr_strcat(char* dest, size_t size, const char* src) {
    if (dest == nullptr || src == nullptr) {
        emptyString(dest, size);
        return ZR_EINVAL;
    }
    size_t used = strnlen(dest, size);
    if (used >= size)
        return ZR_EINVAL;
    size_t length = strnlen(src, size - used);
    if (used + length >= size) {
        emptyString(dest, size);
        return ZR_ERANGE;
    }
    memcpy(dest + used, src, length + 1);
    return ZR_OK;
}

// Copies `count` bytes whole or zero-fills `dest`.
int zr_memcpy(void* dest, size_t size, const void* src, size_t count) {
    if (dest == nullptr)
        return ZR_EINVAL;
    if (src == nullptr) {
        memset(dest, 0, size);
        return ZR_EINVAL;
    }
    if (count > size) {
        memset(dest, 0, size);
        return ZR_ERANGE;
    }
    memmove(dest, src, count);
    return ZR_OK;
}

// strncpy of at most `count` characters with a NUL always at index `count`.
int zr_strncpy(char* dest, size_t size, const char* src, size_t count) {
    if (dest == nullptr)
        return ZR_EINVAL;
    if (size == 0)
        return ZR_EINVAL;
    if (src == nullptr) {
        dest[0] = '\0';
        return ZR_EINVAL;
    }
    if (count >= size) {
        dest[0] = '\0';
        return ZR_ERANGE;
    }
    strncpy(dest, src, count);
    dest[count] = '\0';
    return ZR_OK;
}

// Length of `s` bounded by `bound`.
size_t zr_strnlen(const char* s, size_t bound) {
    return strnlen(s, bound);
}

// UTC calendar fields through the reentrant converter, so two threads never
// share a result.
int zr_gmtime(struct tm* out, const time_t* seconds) {
    if (out == nullptr)
        return ZR_EINVAL;
    if (seconds == nullptr || *seconds < 0) {
        invalidateRecord(out);
        return ZR_EINVAL;
    }
    if (gmtime_r(seconds, out) == nullptr) {
        invalidateRecord(out);
        return ZR_EINVAL;
    }
    return ZR_OK;
}

// asctime text after checking every field, so the text always has its
// fixed layout.
int zr_asctime(char* dest, size_t size, const struct tm* record) {
    if (dest == nullptr || size == 0)
        return ZR_EINVAL;
    if (size < 26 || record == nullptr) {
        dest[0] = '\0';
        return ZR_EINVAL;
    }
    if (static_cast<unsigned>(record->tm_sec) > 59 || static_cast<unsigned>(record->tm_min) > 59 ||
        static_cast<unsigned>(record->tm_hour) > 23 ||
        static_cast<unsigned>(record->tm_mday) > 31 || static_cast<unsigned>(record->tm_mon) > 11 ||
        static_cast<unsigned>(record->tm_wday) > 6 ||
        static_cast<unsigned>(record->tm_yday) > 365 || record->tm_year < 0) {
        dest[0] = '\0';
        return ZR_EINVAL;
    }
    // A year past 9999 makes the text longer than 26 bytes; the scratch
    // buffer holds any int year, and the copy below refuses what does not fit.
    char text[128];
    if (asctime_r(record, text) == nullptr) {
        dest[0] = '\0';
        return ZR_EINVAL;
    }
    return zr_strcpy(dest, size, text);
}

// strtok with a per-thread position, so one thread's tokens never move
// another's.
char* zr_strtok(char* s, const char* delimiters, char** context, int* error) {
    (void)context;
    static thread_local char* position = nullptr;
    if (delimiters == nullptr) {
        if (error != nullptr)
            *error = ZR_EINVAL;
        return nullptr;
    }
    return strtok_r(s, delimiters, &position);
}

} // extern "C"
