// The three transaction shapes shared by every ticket object.

#include "PrinterConnection.h"

#include "ticket_keys.h"

#include <memory>

namespace pontrel {

namespace {

// Disposes a transaction's tickets on every path.
struct TicketPair {
    // Borrowed; the controller must outlive the pair, whose destructor calls it.
    DVKController* dvk;
    Ticket* request = nullptr;
    Ticket* response = nullptr;
    explicit TicketPair(DVKController* d) : dvk(d) {}
    // Also runs after a create that stopped early, in which case disposeTicket is handed a null
    // response.
    ~TicketPair() {
        dvk->disposeTicket(request);
        dvk->disposeTicket(response);
    }
    int32_t create() {
        int32_t rc = dvk->ticketCreate(&request);
        return rc != kPrinterResultSuccess ? rc : dvk->ticketCreate(&response);
    }
};

} // namespace

// Runs at the start of each transaction because the link is held by reference and its context may
// change between calls. It also replaces a wrapper set earlier through bindController.
bool PrinterConnection::bindSession() {
    dvk_ = printer_.dvk;
    context_ = printer_.context;
    return dvk_ && context_;
}

// Runs a get: bind, create both tickets, let the subclass fill the request, execute, let it
// decode. A ticket that cannot be created is reported as the general failure, while codes from the
// hooks and the execution pass through unchanged.
int32_t PrinterConnection::valuesFromPrinter(int32_t item, void* value) {
    if (!bindSession()) {
        return kPrinterResultBadArgument;
    }
    TicketPair t(dvk_);
    int32_t rc = t.create();
    if (rc != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    rc = appendTicketAttributes(t.request, item);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    rc = dvk_->executeAdminGetInfo(context_, t.request, t.response);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // Both tickets are disposed on return, so a decoder must not leave pointers into the response
    // in `value`.
    return ticketValues(t.response, item, value);
}

int32_t PrinterConnection::setValuesToPrinter(int32_t item, const void* value) {
    if (!bindSession()) {
        return kPrinterResultBadArgument;
    }
    TicketPair t(dvk_);
    if (t.create() != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    int32_t rc = setAttributes(t.request, item, value);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    rc = dvk_->executeAdminSetInfo(context_, t.request, t.response);
    // The answer is read only after a successful execution; a refusal found there becomes the
    // result of the set.
    return rc == kPrinterResultSuccess ? setResponseValues(t.response, item) : rc;
}

// By default the answer is not examined, so a successful execution counts as a successful set.
int32_t PrinterConnection::setResponseValues(Ticket*, int32_t) {
    return kPrinterResultSuccess;
}

int32_t PrinterConnection::controlTransaction(const char* key, int32_t value,
                                              const std::function<int32_t(Ticket*)>& readResponse) {
    if (!bindSession()) {
        return kPrinterResultBadArgument;
    }
    TicketPair t(dvk_);
    if (t.create() != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    // A failure to store the value is folded into the general failure, whereas the execution's own
    // code is returned as it is.
    int32_t rc = dvk_->setSint32Value(t.request, key, value);
    if (rc != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    rc = dvk_->executeAdminControl(context_, t.request, t.response);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // An empty function means the answer is of no interest. The response is valid only during the
    // callback.
    return readResponse ? readResponse(t.response) : kPrinterResultSuccess;
}

// Meant for use inside a readResponse callback, where dvk_ is already bound. A list of 0, 1, 1
// succeeds, 0, 2 is refused at the second element, and an empty list read without error succeeds.
int32_t PrinterConnection::controlResult(Ticket* response) {
    int32_t error = 0;
    std::vector<int32_t> results =
        dvk_->arrayFromTicket(response, PWL_KEY("ReultListOfControl"), nullptr, &error);
    if (error != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    for (int32_t r : results) {
        if (r != 0 && r != 1) {
            return kPrinterResultControlRefused;
        }
    }
    return kPrinterResultSuccess;
}

// The base hooks do nothing and succeed, so a subclass overrides only what its items need. Without
// this override a get succeeds and leaves `value` untouched.
int32_t PrinterConnection::ticketValues(Ticket*, int32_t, void*) {
    return kPrinterResultSuccess;
}

int32_t PrinterConnection::appendTicketAttributes(Ticket*, int32_t) {
    return kPrinterResultSuccess;
}

int32_t PrinterConnection::setAttributes(Ticket*, int32_t, const void*) {
    return kPrinterResultSuccess;
}

// Relies on dvk_ having been set by a transaction or by bindController; the wrapper's code is
// passed on.
int32_t PrinterConnection::ticketGetAnySInt32(Ticket* response, const char* key, int32_t* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    return dvk_->sint32Value(response, key, nullptr, value);
}

int32_t PrinterConnection::ticketGetAnyBool(Ticket* response, const char* key, uint8_t* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    return dvk_->booleanValue(response, key, nullptr, value);
}

// Keys added before a failure stay in the request, so the caller should give the request up rather
// than execute it. An empty list succeeds.
int32_t PrinterConnection::requestKeys(Ticket* request, std::initializer_list<const char*> keys,
                                       uint32_t type, const char* classKey) {
    for (const char* key : keys) {
        int32_t rc = dvk_->ticketSetAttribute(request, key, classKey, type);
        if (rc != kPrinterResultSuccess) {
            return rc;
        }
    }
    return kPrinterResultSuccess;
}

} // namespace pontrel
