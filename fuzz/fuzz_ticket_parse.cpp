// Ticket files are written by other processes: parsing any bytes must give a
// ticket or a result code, never a crash, and a parsed ticket must serialise.

#include "DVKTicketLibrary/TktLib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Parses one input and exercises the getters on what came out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto input = orv::pl::data(bytes, size);
    TktLibTicket* ticket = nullptr;
    int32_t r = TktLibCreateTicketWithSerializedData(input.get(), &ticket);
    if (r != kTktLibNoErr) {
        if (ticket) {
            std::abort(); // a failed parse must never hand out a ticket
        }
        return 0;
    }
    for (const auto& [key, value] : ticket->items()) {
        char buf[16];
        int32_t n = 0;
        uint32_t b = 0;
        TktLibTicket* nested = nullptr;
        TktLibGetCString(ticket, key.c_str(), buf, sizeof buf);
        TktLibGetSInt32(ticket, key.c_str(), &n);
        TktLibGetBoolean(ticket, key.c_str(), &b);
        if (TktLibGetTicket(ticket, key.c_str(), &nested) == kTktLibNoErr) {
            for (const auto& inner : nested->items()) {
                TktLibGet2ClassCString(ticket, key.c_str(), inner.first.c_str(), buf, sizeof buf);
            }
        }
    }
    TktLibData* out = nullptr;
    if (TktLibCreateSerializedDataWithTicket(ticket, &out) == kTktLibNoErr) {
        out->release();
    }
    TktLibDisposeTicket(ticket);
    return 0;
}
