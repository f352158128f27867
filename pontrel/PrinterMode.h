// Measurement mode: switching it on answers the port and channel that the
// measurement job must use; switching it off forgets them.
#pragma once

#include "PrinterConnection.h"

namespace pontrel {

// The mode-change result the printer answers when it did the change.
constexpr int32_t kModeChangeDone = 1;
// Preset of the result output before the printer answers.
constexpr int32_t kModeChangeResultPreset = 2;

class PrinterMode : public PrinterConnection {
public:
    using PrinterConnection::PrinterConnection;

    int32_t appendTicketAttributes(Ticket* request, int32_t item) override;
    int32_t ticketValues(Ticket* response, int32_t item, void* value) override;

    int32_t port() const { return port_; }
    int32_t channel() const { return channel_; }

private:
    int32_t port_ = 0;
    int32_t channel_ = 0;
};

// Mode 1 on, 2 off; `result` preset 2, then the printer's result.
int32_t changeMode(PrinterMode& mode, int32_t which, int32_t* result);

} // namespace pontrel
