// Device URIs to transport URIs: the scheme class of a device URI and the
// transport URI ("net:", "net6:", "usb://", "notuse:" or a Bonjour URI's
// own transport URI) made from it.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest transport URI (the result is a 1024-byte block).
constexpr size_t kCoreTransportUriMax = 1023;

// Scheme classes.
constexpr int32_t kSchemeUnknown = -1;
constexpr int32_t kSchemeDriverUsb = -2;
constexpr int32_t kSchemeUsb = 0;
constexpr int32_t kSchemeNetwork = 1;
constexpr int32_t kSchemeBonjour = 2;
constexpr int32_t kSchemeMultiUsb = 3;
constexpr int32_t kSchemeSockUsb = 4;
constexpr int32_t kSchemeWebService = 5;
constexpr int32_t kSchemeWebServiceQueue = 6;

// The class of the device URI's scheme (-1 for null or unknown).
int32_t GetSchemeType(const char* deviceUri);
// The transport URI of a device URI in *out (a malloc'd block of 1024 bytes
// the caller frees): 0, or -1 for a null argument, no "://", no memory, or a
// result longer than 1023 characters.
int32_t createUriForVbrd(const char* deviceUri, char** out);
// The last occurrence of `character` in `text`, not looking at the first
// character; null for a null or empty text or when absent.
char* z_get_ipv6_interfaceId_top_pointer(char* text, int32_t character);
