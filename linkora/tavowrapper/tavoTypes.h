// The transport interface every transport implements: open modes,
// transport error codes and the table of operations the dispatch forwards
// through. Time-outs are in hundredths of a second (centiseconds).
#pragma once

#include <cstdint>

// Open modes, one channel per mode; read, write and close name the channel
// by its mode number.
constexpr int32_t kTavoModeJob = 0;      // print-job data, written only
constexpr int32_t kTavoModeDatagram = 1; // HRMP management requests and replies
constexpr int32_t kTavoModeStream = 2;   // HRMP binary-resource data channel

// Transport error codes: 0, -1 (no system cause), or kTavoErrBase | cause.
constexpr int32_t kTavoOK = 0;
constexpr int32_t kTavoErrNoCause = -1;
constexpr int32_t kTavoErrBase = 0x1000;

// The causes with a fixed meaning, whatever the platform's own error numbers.
constexpr int32_t kTavoCauseBusy = 16;
constexpr int32_t kTavoCauseBrokenPipe = 32;
constexpr int32_t kTavoCauseTryAgain = 35;
constexpr int32_t kTavoCauseReset = 54;
constexpr int32_t kTavoCauseTimeout = 60;
constexpr int32_t kTavoCauseRefused = 61;
constexpr int32_t kTavoCauseRefusedAtOnce = 107;

constexpr int32_t kTavoErrBusy = kTavoErrBase | kTavoCauseBusy;                   // 4112
constexpr int32_t kTavoErrBrokenPipe = kTavoErrBase | kTavoCauseBrokenPipe;       // 4128
constexpr int32_t kTavoErrTryAgain = kTavoErrBase | kTavoCauseTryAgain;           // 4131
constexpr int32_t kTavoErrReset = kTavoErrBase | kTavoCauseReset;                 // 4150
constexpr int32_t kTavoErrTimeout = kTavoErrBase | kTavoCauseTimeout;             // 4156
constexpr int32_t kTavoErrRefused = kTavoErrBase | kTavoCauseRefused;             // 4157
constexpr int32_t kTavoErrRefusedAtOnce = kTavoErrBase | kTavoCauseRefusedAtOnce; // 4203

// The operations of one transport. The first slot is unused and kept so the
// table has its seven slots in their documented order.
struct TavoTable {
    void* unused = nullptr;
    // Makes the transport's handle for an address (the URI without prefix).
    void* (*create)(const char* address) = nullptr;
    // Opens one channel in `mode`; port and flag matter only for the job mode.
    int32_t (*open)(void* handle, int32_t mode, uint32_t port, uint8_t flag, void* eventInfo,
                    char** nameOut, int64_t timeoutCs) = nullptr;
    // Reads at most *length bytes; *length becomes the count received.
    int32_t (*read)(void* handle, uint32_t channel, uint8_t* buffer, uint64_t* length,
                    int64_t timeoutCs) = nullptr;
    // Writes *length bytes; *length becomes the count written.
    int32_t (*write)(void* handle, uint32_t channel, const uint8_t* buffer, uint64_t* length,
                     int64_t timeoutCs) = nullptr;
    // Ends the open channel; the handle can be opened again.
    int32_t (*close)(void* handle, uint32_t channel) = nullptr;
    // Releases the handle and everything it holds.
    void (*destroy)(void* handle) = nullptr;
};
