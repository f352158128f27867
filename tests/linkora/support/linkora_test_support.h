// What tests of other components may know of the device service beyond its
// interface: how a ticket keeps its contents, and how another process holds
// a USB printer in the shared device table. Kept here, beside the library's
// own tests, so those components include nothing private of it.
#pragma once

#include "linkora/DVKLibrary.h"
#include "plist/pl_value.h"

#include <cstdint>
#include <string>

namespace linkora::test {

// A request and a response ticket, disposed together.
struct Tickets {
    Ticket* request = nullptr;
    Ticket* response = nullptr;
    Tickets() {
        DVK_TicketCreate(&request);
        DVK_TicketCreate(&response);
    }
    ~Tickets() {
        DVK_TicketDispose(request);
        DVK_TicketDispose(response);
    }
    Tickets(const Tickets&) = delete;
    Tickets& operator=(const Tickets&) = delete;
    // A number of the response under its full key; `absent` when it is not
    // there.
    int32_t responseNumber(const char* fullKey, int32_t absent) const {
        int32_t v = absent;
        DVK_TicketGetSInt32(response, fullKey, &v);
        return v;
    }
};

// Shortens the device service's cross-process lock waits (table, body,
// queue, completion list) to `seconds`, so a test that runs into a held
// lock fails fast.
void shortenLockWaits(double seconds);

// The dictionary a ticket handle keeps its attributes in: nested tickets
// are dictionaries under their class key.
orv::pl::Dictionary* ticketContents(Ticket* ticket);

// A USB printer registered in the shared device table, as a session of some
// other process holds it; unregistered when this goes away.
class HeldUSBPrinter {
public:
    HeldUSBPrinter(const std::string& name, const std::string& uri);
    ~HeldUSBPrinter();
    HeldUSBPrinter(const HeldUSBPrinter&) = delete;
    HeldUSBPrinter& operator=(const HeldUSBPrinter&) = delete;

    // Whether the table took the record.
    bool held() const;

private:
    struct State;
    State* state_;
};

} // namespace linkora::test
