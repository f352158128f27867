// What the test printer controller plug-in records and how it answers; the
// tests reach it through the plug-in's extra export `pontrel_stub_control`.
#pragma once

#include "pontrel/Pontrel.h"

#include <cstdint>

struct StubJobCall {
    uint32_t offered;
    uint32_t flag;
    uint8_t firstByte; // of the offered block
};

struct StubControl {
    // The export called last and how many calls were made in all.
    char lastCall[64];
    int calls;

    // Address: whether printer 0 has one, and the calls that touch it.
    uint8_t hasAddress;
    int setConnectionCalls;
    int disposeAddressCalls;
    int disposeHandleCalls;

    // jobsend: how much of each offered block is taken, and its answer.
    enum Take { kTakeAll, kTakeNone, kTakeHalf } take;
    PrinterResultCode jobsendResult;
    StubJobCall jobCalls[512];
    int jobCallCount;

    // get_job_info: the list handed out and the deletes seen.
    s_jobInfo jobs[2];
    int32_t jobCount;
    int deleteJobInfoCalls;

    // get_colorimetry_data_size / get_colorimetry_data.
    uint8_t colorimetry[1024];
    int32_t colorimetrySize;
    PrinterResultCode colorimetrySizeResult;

    // The last call of a forwarding export: the handle, the pointers and the
    // numbers it was passed (in order; a structure passed by value gives its
    // fields as numbers), its open flag (-1 when it takes none). Every
    // forwarding export answers `answer`.
    PrinterObjectHandle lastHandle;
    const void* lastPointers[3];
    int64_t lastNumbers[5];
    int lastOpenFlag;
    PrinterResultCode answer;

    // exist_check_bonjour_WithIP: the last address and time-outs.
    char pingAddress[256];
    int16_t pingV4;
    int16_t pingV6;
    int pingCalls;

    // The printer's interface type and connection name (0 and an empty
    // name: IPv4 and "127.0.0.1").
    int32_t interfaceType;
    char connectName[64];

    // get_mit_media_info hands out these entries when there are any.
    s_mit_media_info mitMedia[8];
    int32_t mitMediaCount;

    // get_calibration_info: the calls made, and from which call on
    // (1-based; 0: never) it answers `calibrationLateAnswer` instead.
    int calibrationCalls;
    int calibrationFailFrom;
    PrinterResultCode calibrationLateAnswer;

    // bonjour_printer_info copies this record when `hasBonjour` is set and
    // leaves the caller's record alone otherwise (the plug-in without a
    // printer entry).
    uint8_t hasBonjour;
    s_bonjour bonjour;

    // The forwarding export named here throws instead of answering, as a
    // fault the callers have no name for (empty: none throws).
    char throwIn[64];
};

extern "C" {
typedef StubControl* (*pontrel_stub_control_fn)(void);
}
