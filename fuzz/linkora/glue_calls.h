// The protocol session calls the glue fuzzer makes on a bound session, in
// order. Shared with the seed writer, which makes the same calls against the
// simulated printer and stores its replies as the fuzzer's seed.
#pragma once

#include "DVKCore/lib_hrmpGlue.h"

#include <cstddef>
#include <cstdint>

// A management session over `transport` as the calls expect it (no pause
// between list parts, at most eight continuations); null when the bind
// fails.
GlueSession* bindGlueSession(TavoObject* transport, const char* transportUri, HrmpTiming timing);

// The binary resource the calls read last.
constexpr uint32_t kGlueCallsResource = 0x100000;

// Every getter, list reader, support query and dispatcher the fuzzer
// reaches; `bytes` also feed the job-attribute list parser directly.
void runGlueCalls(GlueSession* s, const uint8_t* bytes, size_t size);
