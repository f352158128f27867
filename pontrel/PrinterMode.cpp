// Mode-change requests and answers.

#include "PrinterMode.h"

#include "ticket_keys.h"

namespace pontrel {

// Names the keys the printer shall answer, which are the ones ticketValues reads back. Only
// switching on asks for port and channel; other items add nothing and still succeed.
int32_t PrinterMode::appendTicketAttributes(Ticket* request, int32_t item) {
    switch (item) {
    case kItemChangeModeOn:
        return requestKeys(request,
                           {PWL_KEY("WQDChangeModeOn"), PWL_KEY("WQDChangeModeResult"),
                            PWL_KEY("WQDChangeModePortNumber"),
                            PWL_KEY("WQDChangeModeChannelNumber")},
                           kDVKTypeSInt32);
    case kItemChangeModeOff:
        return requestKeys(request, {PWL_KEY("WQDChangeModeOff"), PWL_KEY("WQDChangeModeResult")},
                           kDVKTypeSInt32);
    default:
        return kPrinterResultSuccess;
    }
}

int32_t PrinterMode::ticketValues(Ticket* response, int32_t item, void* value) {
    if (item != kItemChangeModeOn && item != kItemChangeModeOff) {
        return kPrinterResultSuccess;
    }
    auto* result = static_cast<int32_t*>(value);
    if (!result) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = dvk_->sint32Value(response, PWL_KEY("WQDChangeModeResult"), nullptr, result);
    // A refused change returns success too, with port and channel untouched, so callers must look
    // at *result and not only at the return code.
    if (rc != kPrinterResultSuccess || *result != kModeChangeDone) {
        return rc;
    }
    if (item == kItemChangeModeOff) {
        // Back to 0, so the next job opened by PrinterManager::jobsend no longer uses the
        // measurement connection.
        port_ = 0;
        channel_ = 0;
        return kPrinterResultSuccess;
    }
    // port_ is written first, so if reading the channel fails, the new port stands beside the old
    // channel.
    rc = dvk_->sint32Value(response, PWL_KEY("WQDChangeModePortNumber"), nullptr, &port_);
    if (rc == kPrinterResultSuccess) {
        rc = dvk_->sint32Value(response, PWL_KEY("WQDChangeModeChannelNumber"), nullptr, &channel_);
    }
    return rc;
}

int32_t changeMode(PrinterMode& mode, int32_t which, int32_t* result) {
    if (!result) {
        return kPrinterResultBadArgument;
    }
    *result = kModeChangeResultPreset;
    // Every value other than 1 switches the mode off, not just 2.
    return mode.valuesFromPrinter(which == 1 ? kItemChangeModeOn : kItemChangeModeOff, result);
}

} // namespace pontrel
