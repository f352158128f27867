// The printer's colorimetry resource: fetched once, kept until deleted.
#pragma once

#include "PrinterConnection.h"

#include <vector>

namespace pontrel {

// Resource handle of the measured colorimetry block.
constexpr int32_t kColorimetryResource = 0x100000;

class ColorimetryData : public PrinterConnection {
public:
    using PrinterConnection::PrinterConnection;

    int32_t appendTicketAttributes(Ticket* request, int32_t item) override;
    int32_t ticketValues(Ticket* response, int32_t item, void* value) override;

    int32_t dataSize() const { return int32_t(data_.size()); }
    // The cached bytes (owned here); null when nothing is cached.
    const char* colorimetryData() const { return data_.empty() ? nullptr : data_.data(); }
    void deleteColorimetryData();

private:
    std::vector<char> data_;
};

// Size of the resource, fetched when nothing is cached.
int32_t colorimetryDataSize(ColorimetryData& data, int32_t* size);
// Pointer to the resource, fetched when nothing is cached.
int32_t colorimetryData(ColorimetryData& data, const void** bytes);

} // namespace pontrel
