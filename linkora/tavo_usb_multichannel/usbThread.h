// USB printer access: finding the printer of an address text, holding its
// printer-class interface and moving bytes through its bulk pipes on one I/O
// worker thread, with a timed hand-over between callers and the worker.
#pragma once

#include "tavo_usb_multichannel/tavoUSBPrivate.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

using UsbClock = std::chrono::steady_clock;

// Finds and claims the printer named by the context's text and starts its worker.
int32_t USBThreadOpen(UsbDeviceContext* ctx, int64_t timeoutCs);
// Delivers up to *length bytes (from an earlier transfer when bytes are held).
int32_t USBThreadRead(UsbDeviceContext* ctx, uint8_t* buffer, uint64_t* length, uint32_t timeoutCs);
// Hands *length bytes to the worker; *length becomes the bytes written.
int32_t USBThreadWrite(UsbDeviceContext* ctx, const uint8_t* data, uint32_t* length,
                       int64_t timeoutCs);
// Stops the worker and releases the interface.
int32_t USBThreadClose(UsbDeviceContext* ctx);

// The worker's body.
void zIOProc(UsbIOBlock* io);
// A control request on the printer's default pipe; the backend's status.
int zDeviceRequest(const usbio::UsbInterfaceInfo& intf, uint8_t requestType, uint8_t request,
                   uint16_t value, uint16_t index, void* data, uint16_t* length);
// A string descriptor's text, or none.
std::optional<std::string> zUsbGetString(const usbio::UsbInterfaceInfo& intf, uint8_t index);
// The value of `text` after `key` (or all of it), cut at `delimiters`; none when the key is absent.
std::optional<std::string> zCreateValueFromSearchKey(const char* text, const char* key,
                                                     const char* delimiters);
// 1 when the two values exist and are equal, else 0.
int zCompareValue(const char* textA, const char* keyA, const char* delimitersA, const char* textB,
                  const char* keyB);
// 60 when `timeoutCs` hundredths of a second have passed since `start`, else 0.
int32_t zCheckTimeOut(UsbClock::time_point start, int64_t timeoutCs);
// Takes `mutex` before the time-out from `start`: 0, 60, or -1 for a null mutex.
int32_t zTryLockTimer(std::timed_mutex* mutex, UsbClock::time_point start, int64_t timeoutCs);

// Whether a printer's device ID (completed from its descriptors) names the
// printer of an address text.
bool zDeviceIdMatchesAddress(const std::string& deviceId, const std::string& address);
// The device ID completed with the descriptors' texts for missing fields.
std::string zCompleteDeviceId(const usbio::UsbInterfaceInfo& intf, std::string id,
                              bool* descriptorFailed);
