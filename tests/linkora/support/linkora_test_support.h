// What tests of other components may know of the device service beyond its
// interface: how a ticket keeps its contents, and how another process holds
// a USB printer in the shared device table. Kept here, beside the library's
// own tests, so those components include nothing private of it.
#pragma once

#include "linkora/DVKLibrary.h"
#include "plist/pl_value.h"

#include <string>

namespace linkora::test {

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
