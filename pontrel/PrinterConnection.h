// One ticket transaction per printer question: a request names what is
// wanted, the device service answers into a response, and a subclass decodes
// the answer. Item codes name the transactions.
#pragma once

#include "DVKController.h"

#include <cstdint>
#include <functional>

namespace pontrel {

// Ticket item codes (no code 4).
enum TicketItem : int32_t {
    kItemChangeModeOn = 1,
    kItemChangeModeOff = 2,
    kItemStateAndReason = 3,
    kItemDetailCode = 5,
    kItemDetailCodeList = 6,
    kItemUnitState = 7,
    kItemModeState = 8,
    kItemOnline = 9,
    kItemInkLinger = 10,
    kItemLoadMedia = 11,
    kItemBasicInfo = 12,
    kItemSensorInfo = 13,
    kItemModelAndNumber = 14,
    kItemJobList = 15,
    kItemRemainTime = 16,
    kItemJobCompleteInfo = 17,
    kItemColorimetry = 18,
    kItemMitMediaInfo = 19,
    kItemCalibrationAdjust = 20,
    kItemCalibrationProgress = 21,
    kItemCalibrationInfo = 22,
    kItemDeltaE = 23,
    kItemSchedule = 24
};

// What a printer lends its ticket objects: the wrapper and, while a session
// is open, the administration context.
struct PrinterLink {
    DVKController* dvk = nullptr;
    CLibContext* context = nullptr;
};

class PrinterConnection {
public:
    explicit PrinterConnection(const PrinterLink& printer) : printer_(printer) {}
    virtual ~PrinterConnection() = default;

    PrinterConnection(const PrinterConnection&) = delete;
    PrinterConnection& operator=(const PrinterConnection&) = delete;

    // Get transaction for an item code, decoded into `value`.
    int32_t valuesFromPrinter(int32_t item, void* value);
    // Set transaction for an item code with the values at `value`.
    int32_t setValuesToPrinter(int32_t item, const void* value);

    // Decodes a response for an item code (the subclasses' part of a get).
    virtual int32_t ticketValues(Ticket* response, int32_t item, void* value);
    // Adds the attributes of an item code to a request.
    virtual int32_t appendTicketAttributes(Ticket* request, int32_t item);
    // Adds the values of an item code to a set request.
    virtual int32_t setAttributes(Ticket* request, int32_t item, const void* value);
    // Reads what a set answered for an item code (the printer may refuse a
    // value while the transaction itself succeeds).
    virtual int32_t setResponseValues(Ticket* response, int32_t item);

    // Points the object at another wrapper (used when decoding outside a session).
    void bindController(DVKController* dvk) { dvk_ = dvk; }

protected:
    // Control transaction: `key` = `value`, then `readResponse` on the answer.
    int32_t controlTransaction(const char* key, int32_t value,
                               const std::function<int32_t(Ticket*)>& readResponse);
    // Reads "ReultListOfControl": 7 unreadable, 19 for an element other than 0 or 1.
    int32_t controlResult(Ticket* response);
    // One number attribute of a response; 4 for a null value pointer.
    int32_t ticketGetAnySInt32(Ticket* response, const char* key, int32_t* value);
    // One Boolean attribute of a response; 4 for a null value pointer.
    int32_t ticketGetAnyBool(Ticket* response, const char* key, uint8_t* value);
    // Requests each key with `type`; the first failure is returned.
    int32_t requestKeys(Ticket* request, std::initializer_list<const char*> keys, uint32_t type,
                        const char* classKey = nullptr);

    // Copies the wrapper and context of the printer; false when either is missing.
    bool bindSession();

    const PrinterLink& printer_;
    DVKController* dvk_ = nullptr;
    CLibContext* context_ = nullptr;
};

} // namespace pontrel
