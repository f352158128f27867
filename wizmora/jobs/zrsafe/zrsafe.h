// Bounded copies, joins and formatting into caller buffers whose whole size
// is passed with every call. Nothing is ever written past that size and
// nothing is ever truncated: an operation completes whole or fails, and a
// failed string operation leaves the destination empty.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of the checking functions (the system's EINVAL and ERANGE).
enum {
    ZR_OK = 0,
    ZR_EINVAL = 22,
    ZR_ERANGE = 34,
};

// Formats into `dest` of `size` bytes; 0, or -1 with errno 22 or 34.
int zr_sprintf(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// As zr_sprintf with an argument list.
int zr_vsprintf(char* dest, size_t size, const char* format, va_list args);

// Copies `src` and its NUL into `dest` of `size` bytes.
int zr_strcpy(char* dest, size_t size, const char* src);

// Appends `src` to the text already in `dest` of `size` bytes.
int zr_strcat(char* dest, size_t size, const char* src);

// Copies `count` bytes into `dest` of `size` bytes.
int zr_memcpy(void* dest, size_t size, const void* src, size_t count);

// strncpy of at most `count` characters, then a NUL at index `count`.
int zr_strncpy(char* dest, size_t size, const char* src, size_t count);

// Length of `s`, but never more than `bound`; `s` must not be null.
size_t zr_strnlen(const char* s, size_t bound);

// UTC calendar fields of `*seconds` into `out`.
int zr_gmtime(struct tm* out, const time_t* seconds);

// The 26-byte asctime text of `record` into `dest` of `size` bytes.
int zr_asctime(char* dest, size_t size, const struct tm* record);

// strtok of `s` and `delimiters`; 22 through `error` for null delimiters.
char* zr_strtok(char* s, const char* delimiters, char** context, int* error);

#ifdef __cplusplus
}
#endif
