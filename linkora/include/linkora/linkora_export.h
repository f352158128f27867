// Marks the entry points of the device-service library's interface. The
// library is built with every symbol hidden; only what carries LINKORA_EXPORT
// is visible to programs and plug-ins that load it.
#pragma once

#if defined(__GNUC__)
#define LINKORA_EXPORT __attribute__((visibility("default")))
#else
#define LINKORA_EXPORT
#endif

#ifdef __cplusplus
#define LINKORA_EXTERN_C extern "C"
#else
#define LINKORA_EXTERN_C
#endif

// An exported C entry point: LINKORA_API int32_t DVK_Something(...);
#define LINKORA_API LINKORA_EXTERN_C LINKORA_EXPORT
