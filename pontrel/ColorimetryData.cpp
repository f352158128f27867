// The colorimetry request and its cache.

#include "ColorimetryData.h"

#include "ticket_keys.h"

#include <new>

namespace pontrel {

// The handle and the key belong to one request: the handle selects which resource the
// AcquireResource key fetches, so a failure to set it returns before the key is added.
int32_t ColorimetryData::appendTicketAttributes(Ticket* request, int32_t item) {
    if (item != kItemColorimetry) {
        return kPrinterResultSuccess;
    }
    int32_t rc =
        dvk_->setSint32Value(request, PWL_KEY("AcquireResourceHandle"), kColorimetryResource);
    return rc != kPrinterResultSuccess
               ? rc
               : requestKeys(request, {PWL_KEY("AcquireResource")}, kDVKTypeData);
}

void ColorimetryData::deleteColorimetryData() {
    data_.clear();
    data_.shrink_to_fit();
}

// Reads in two passes: a call with a null buffer obtains the size, then a second call fills a
// vector of that size.
int32_t ColorimetryData::ticketValues(Ticket* response, int32_t item, void*) {
    if (item != kItemColorimetry) {
        return kPrinterResultSuccess;
    }
    // Dropping the old bytes first means a failed fetch leaves an empty cache, never stale data.
    // It also invalidates pointers handed out earlier.
    deleteColorimetryData();
    int32_t size = 0;
    int32_t rc = dvk_->dataValue(response, PWL_KEY("AcquireResource"), nullptr, nullptr, &size);
    // An empty resource returns success with nothing cached, so the next access asks the printer
    // again.
    if (rc != kPrinterResultSuccess || size <= 0) {
        return rc;
    }
    try {
        data_.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return kPrinterResultNoMemory;
    }
    rc = dvk_->dataValue(response, PWL_KEY("AcquireResource"), nullptr,
                         reinterpret_cast<uint8_t*>(data_.data()), &size);
    if (rc != kPrinterResultSuccess) {
        deleteColorimetryData();
    }
    return rc;
}

// Fetches the resource unless it is cached already.
static int32_t ensureFetched(ColorimetryData& data) {
    if (data.dataSize() > 0 && data.colorimetryData()) {
        return kPrinterResultSuccess;
    }
    return data.valuesFromPrinter(kItemColorimetry, nullptr);
}

int32_t colorimetryDataSize(ColorimetryData& data, int32_t* size) {
    if (!size) {
        return kPrinterResultBadArgument;
    }
    *size = 0;
    int32_t rc = ensureFetched(data);
    if (rc == kPrinterResultSuccess) {
        *size = data.dataSize();
    }
    return rc;
}

// The pointer refers to the cache inside `data` and lasts until the next fetch or delete. It stays
// null on success when the resource is empty.
int32_t colorimetryData(ColorimetryData& data, const void** bytes) {
    if (!bytes) {
        return kPrinterResultBadArgument;
    }
    *bytes = nullptr;
    int32_t rc = ensureFetched(data);
    if (rc == kPrinterResultSuccess) {
        *bytes = data.colorimetryData();
    }
    return rc;
}

} // namespace pontrel
