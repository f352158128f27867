// Feeds arbitrary printer replies to the protocol session's request loops
// and getters through a scripted transport: every request is answered with
// the next reply of the input (a u16 length, then the bytes; the reply's
// sequence is made to match the request so the parsers behind the reply
// check are reached). The get dispatcher then reads device groups from the
// rest.

#include "glue_calls.h"
#include "DVKCore/lib_hrmpGlue.h"
#include "tavowrapper/tavowrapperPrivate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Script {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
    std::vector<uint8_t> current; // the datagram being handed out
    size_t offset = 0;
    uint16_t sequence = 0;
};

Script g_script;

void* scriptCreate(const char*) {
    return &g_script;
}
int32_t scriptOpen(void*, int32_t, uint32_t, uint8_t, void*, char**, int64_t) {
    return 0;
}
int32_t scriptClose(void*, uint32_t) {
    return 0;
}
void scriptDestroy(void*) {}

// Each request takes the next reply of the input.
int32_t scriptWrite(void*, uint32_t, const uint8_t* buffer, uint64_t* length, int64_t) {
    Script& s = g_script;
    if (*length >= 8) {
        s.sequence = uint16_t(buffer[6] << 8 | buffer[7]);
    }
    if (s.at + 2 > s.size) {
        s.current.clear();
    } else {
        size_t n =
            std::min<size_t>(size_t(s.bytes[s.at] << 8 | s.bytes[s.at + 1]), s.size - s.at - 2);
        s.current.assign(s.bytes + s.at + 2, s.bytes + s.at + 2 + n);
        s.at += 2 + n;
        if (s.current.size() >= 8) {
            s.current[6] = uint8_t(s.sequence >> 8);
            s.current[7] = uint8_t(s.sequence);
        }
    }
    s.offset = 0;
    return 0;
}

// Datagram reads: the current reply, 0 bytes once used; a read of zero
// bytes releases a reply already begun (the codec releases before it reads
// the answer to a request, which must not lose that answer); with no reply
// in hand the printer is gone.
int32_t scriptRead(void*, uint32_t, uint8_t* buffer, uint64_t* length, int64_t) {
    Script& s = g_script;
    if (*length == 0) {
        if (s.offset > 0) {
            s.current.clear();
        }
        return 0;
    }
    if (s.current.empty()) {
        return kTavoErrReset; // nothing more from this printer: ends at once
    }
    if (s.offset >= s.current.size()) {
        *length = 0;
        return 0;
    }
    size_t n = std::min<size_t>(*length, s.current.size() - s.offset);
    std::memcpy(buffer, s.current.data() + s.offset, n);
    s.offset += n;
    *length = n;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    g_script = Script();
    g_script.bytes = bytes;
    g_script.size = size;
    TavoTable table{nullptr,     scriptCreate, scriptOpen,   scriptRead,
                    scriptWrite, scriptClose,  scriptDestroy};
    TavoObject* transport = tavoCreateWithTable(table, "script");
    // The data channel a binary resource is read over takes its replies from
    // the same input.
    tavoSetTableOverride(&table);
    HrmpTiming timing;
    timing.budgetCs = 1;
    timing.ioTimeoutCs = 0;
    GlueSession* s = bindGlueSession(transport, "net:127.0.0.1", timing);
    if (!s) {
        tavoDestroy(transport);
        tavoSetTableOverride(nullptr);
        return 0;
    }
    runGlueCalls(s, bytes, size);
    glue_hrmpClose(&s);
    tavoDestroy(transport);
    tavoSetTableOverride(nullptr);
    return 0;
}
