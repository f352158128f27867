// Media-information library: answers which media, optimize modes, print
// methods, trays and ICC profiles a printer model's media-information file
// describes.
//
// The caller loads the file once into a buffer (mivo3GetMediaData) and passes
// that buffer to every other call. The buffer also carries the current
// selection (medium set, medium and optimize mode), so the answers of the
// mode-dependent calls depend on the calls made before them, and two
// buffers never affect each other.
//
// Unless a function says otherwise, a 16-bit result of 0 means failure.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define MIVO_API __attribute__((visibility("default")))
#else
#define MIVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Medium-set hints for mivo3FilterMediumHint.
#define MIVO_HINT_LISTED 0x10u
#define MIVO_HINT_PROOF 0x400000u
// Optimize-mode hint bits (mivo3OptimizeModeHint).
#define MIVO_MODEHINT_QSTR 0x100u
#define MIVO_MODEHINT_HIDDEN 0x10000u
// Resolution hint bits (mivo3ResolutionHint).
#define MIVO_RESHINT_MAXPASS 0x40u
#define MIVO_RESHINT_HIGHEST 0x1000u
// Size of the name buffers.
#define MIVO_NAME_SIZE 64
#define MIVO_ICC_NAME_SIZE 65

// With a null buffer: the size in bytes the media data of the file at `path`
// needs, 0 when the file cannot be read. With a zeroed buffer of that size
// (from a size query for the same path on the same thread just before):
// fills it and returns 1; 0 otherwise, leaving the buffer untouched.
MIVO_API int mivo3GetMediaData(const char* path, void* buffer);

// Selects the media whose hints hold `hint` as the set that mivo3MediumID
// numbers; returns the set's size (0 = none).
MIVO_API int mivo3FilterMediumHint(void* data, uint32_t hint, uint16_t mode);

// Id of the n-th medium (from 1) of the current set.
MIVO_API uint16_t mivo3MediumID(void* data, int n, uint16_t* id);

// 32-bit protocol media id of a medium.
MIVO_API uint16_t mivo3HrmpID(void* data, uint16_t id, uint32_t* hrmpId);

// Name of a medium in the language `lang` ("EN", "JA", "FR", "IT", "DE", "ES",
// "SC", "KO", "RU"), NUL-terminated in `name`; above 0 on success (an empty
// name is a success).
MIVO_API int mivo3MediumString(void* data, uint16_t id, const char* lang,
                               char name[MIVO_NAME_SIZE]);

// which 1: mask of the medium's optimize modes; which 0: mask of its default mode.
MIVO_API uint16_t mivo3OptimizeMode(void* data, uint16_t id, uint16_t which, uint32_t* mask);

// Selects the medium and optimize mode the mode-dependent calls answer for.
// A failure clears the selection.
MIVO_API uint16_t mivo3FilterOptimizeMode(void* data, uint16_t id, uint16_t mode);

// Hint bits of the selected optimize mode.
MIVO_API uint16_t mivo3OptimizeModeHint(void* data, uint16_t id, uint32_t* hint);

// Default parameters of a mode of a medium; word 1 is the default resolution.
MIVO_API uint16_t mivo3OptimizeModeDefParam(void* data, uint16_t id, uint16_t mode,
                                            uint16_t param[3]);

// Mask of the selected mode's print methods (0 = none or no selection).
MIVO_API uint16_t mivo3SupportedPrintMethod(void* data, uint16_t id);

// Resolution value of a print method of the selected mode.
MIVO_API uint16_t mivo3SupportedResolution(void* data, uint16_t id, uint16_t method);

// Halftone value of a print method at a resolution, in the selected mode.
MIVO_API uint16_t mivo3SupportedHalfTone(void* data, uint16_t id, uint16_t method,
                                         uint16_t resolution);

// Resolution parameters of a method of the selected mode; word 1 is the data bit.
MIVO_API uint16_t mivo3SupportedResoParam(void* data, uint16_t id, uint16_t method,
                                          uint16_t resolution, uint16_t param[4]);

// Resolution hint bits of a method of the selected mode.
MIVO_API uint16_t mivo3ResolutionHint(void* data, uint16_t id, uint16_t method, uint16_t resolution,
                                      uint16_t* hint);

// ICC profile of the selected mode for {method, resolution, halftone}: not 0
// when one exists; its name then goes NUL-terminated into `name`.
MIVO_API uint32_t mivo3OutputICC(void* data, uint16_t id, const uint16_t param[3], uint32_t* info,
                                 char name[MIVO_ICC_NAME_SIZE]);

// which 1: mask of the medium's tray bits; which 0: its default tray bit
// (0 for an unknown medium).
MIVO_API uint16_t mivo3PaperSource(void* data, uint16_t id, uint16_t which);

#ifdef __cplusplus
}
#endif
