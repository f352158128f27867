// The handle's controller: its printers, wrapper and search result.

#include "Controller.h"

namespace pontrel {

std::unique_ptr<Controller> Controller::create() {
    std::unique_ptr<DVKController> dvk = DVKController::create();
    if (!dvk) {
        return nullptr;
    }
    return std::make_unique<Controller>(std::move(dvk));
}

Controller::Controller(std::unique_ptr<DVKController> dvk) : dvkObject_(std::move(dvk)) {}

Controller::~Controller() {
    prnArray_.clear(); // each printer disposes its address through the wrapper
    dvkObject_.reset();
    deleteSearchData();
}

// The printer keeps no ownership of the wrapper it is given. The first call returns 0, the index
// the session helpers work on.
uint64_t Controller::newPrinter(const s_prnConnectionInfo* info) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    prnArray_.push_back(std::make_unique<PrinterManager>(info, dvkObject_.get()));
    return prnArray_.size() - 1;
}

// The lock has to be recursive, because withSession calls this while already holding it.
PrinterManager* Controller::printer(size_t index) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return index < prnArray_.size() ? prnArray_[index].get() : nullptr;
}

void Controller::deleteSearchData() {
    std::free(searchDevData_);
    searchDevData_ = nullptr;
}

// The stored block is freed before the new one is taken, so `data` must not be the block already
// held here. Passing null just empties the slot.
void Controller::setSearchData(void* data) {
    deleteSearchData();
    searchDevData_ = data;
}

} // namespace pontrel
