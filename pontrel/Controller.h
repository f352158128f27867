// The object behind one plug-in handle: the device-service wrapper, the lock
// that serialises the handle's calls, the printers added to it and the last
// search result it handed out. Every export works on printer 0.
#pragma once

#include "PrinterManager.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace pontrel {

class Controller {
public:
    // Starts the device service; null when it does not start.
    static std::unique_ptr<Controller> create();
    explicit Controller(std::unique_ptr<DVKController> dvk);
    // Releases the printers, then the wrapper, then the search result.
    ~Controller();

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Appends a printer; its position in the list.
    uint64_t newPrinter(const s_prnConnectionInfo* info);
    // The printer at `index`, null when there is none.
    PrinterManager* printer(size_t index);
    DVKController& dvk() { return *dvkObject_; }
    std::recursive_mutex& lock() { return lock_; }

    // The common call pattern on printer 0, under the handle's lock: 1
    // without a printer; with `openflag` a session around the work (one that
    // is already open is used and left open); an exception becomes 6 with the
    // session closed and the lock released.
    template <class Work>
    int32_t withSession(uint8_t openflag, Work&& work);
    // The same without session handling.
    template <class Work>
    int32_t withLock(Work&& work) {
        return withSession(0, std::forward<Work>(work));
    }
    // Runs `work` on printer 0 under the lock; nothing without a printer, and
    // an exception is dropped (the delete calls, which answer nothing).
    template <class Work>
    void quietly(Work&& work);

    // ---- the search result buffer (malloc'd, owned here)
    // Frees the last result.
    void deleteSearchData();
    // Takes ownership of a result (freed with std::free).
    void setSearchData(void* data);
    const void* searchData() const { return searchDevData_; }

private:
    std::unique_ptr<DVKController> dvkObject_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<PrinterManager>> prnArray_;
    void* searchDevData_ = nullptr;
};

template <class Work>
int32_t Controller::withSession(uint8_t openflag, Work&& work) {
    std::unique_lock<std::recursive_mutex> hold(lock_, std::defer_lock);
    PrinterManager* printerAtZero = nullptr;
    bool opened = false;
    int32_t rc = kPrinterResultSuccess;
    try {
        hold.lock();
        printerAtZero = printer(0);
        if (!printerAtZero) {
            return kPrinterResultNoPrinter;
        }
        if (openflag && !printerAtZero->isAdminOpen()) {
            rc = printerAtZero->openAdminPort();
            if (rc != kPrinterResultSuccess) {
                printerAtZero->closeAdminPort();
                return rc;
            }
            opened = true;
        }
        rc = work(*printerAtZero);
    } catch (...) {
        rc = kPrinterResultException;
    }
    if (opened) {
        try {
            printerAtZero->closeAdminPort();
        } catch (...) {
            // closeAdminPort forgets the context before closing it
        }
    }
    return rc;
}

template <class Work>
void Controller::quietly(Work&& work) {
    withSession(0, [&](PrinterManager& printer) {
        work(printer);
        return kPrinterResultSuccess;
    });
}

} // namespace pontrel
