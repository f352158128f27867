// Core contexts: the entry into the protocol core made from a printer's
// device URI. On one context the device-service layer runs either an
// administration session (initialise, start, operate, end, terminate) or a
// print job (initialise, start, writes, end, terminate). Every function
// returns a core error code (AdminCommon.h); nothing here is locked, a
// context is used by one thread at a time.
#pragma once

#include "DVKCore/hrmpUtil.h"
#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>

struct CoreContext;

// Kinds of administration operation.
constexpr uint32_t kCoreOperateGet = 0;
constexpr uint32_t kCoreOperateSet = 1;
constexpr uint32_t kCoreOperateControl = 2;

// Time-out of each job-path open and write, in centiseconds.
constexpr int64_t kCoreJobTimeoutCs = 500;

// A context for the device URI; null for a null URI, no memory, or a URI
// without "://".
CoreContext* CoreCreateContext(const char* deviceUri);
// Frees the context and its URI copies (not the administration block or a
// running job); null accepted.
void CoreDeleteContext(CoreContext* context);

// Makes the administration and session blocks: 0, 1 for null, 2 without
// memory (what was made stays for CoreAdminTerminate).
int32_t CoreAdminInitialize(CoreContext* context);
// Opens the protocol session to the printer; a second start is a no-op.
int32_t CoreAdminStart(CoreContext* context);
// Runs one get (0), set (1) or control (2) ticket on the open session.
int32_t CoreAdminOperate(CoreContext* context, uint32_t kind, TktLibTicket* request,
                         TktLibTicket* response);
// Closes the protocol session and destroys the session's transport object.
int32_t CoreAdminEnd(CoreContext* context);
// Frees the administration block; CoreAdminEnd comes first. Null accepted.
void CoreAdminTerminate(CoreContext* context);

// 0, or 1 for null.
int32_t CoreJobInitialize(CoreContext* context);
// Opens the job channel: flag 0 the LPD job start, flag 1 a raw connection
// to `port`. 1 while a job is already running.
int32_t CoreJobStart(CoreContext* context, uint32_t port, uint8_t flag);
// One write of up to *length bytes; *length becomes the count written.
int32_t CoreJobWrite(CoreContext* context, const uint8_t* bytes, uint64_t* length);
// Closes the job channel and destroys its transport object.
int32_t CoreJobEnd(CoreContext* context);
// Nothing to do; kept so callers pair every initialise with a terminate.
void CoreJobTerminate(CoreContext* context);

// The budget and time-outs the next administration starts use (null
// restores the defaults, or ORVANE_HRMP_TIMING's shorter ones); tests
// shorten them so an absent printer fails in milliseconds.
void CoreSetSessionTiming(const HrmpTiming* timing);
// A shorter timing from "budget,io" in centiseconds (ORVANE_HRMP_TIMING,
// how a test that reaches this library through a plug-in shortens it);
// only values from 1 to the protocol's own are taken, false otherwise.
bool CoreTimingFromText(const char* text, HrmpTiming* out);
