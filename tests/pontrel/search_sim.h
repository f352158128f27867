// Simulated printers for the printer-search tests: a printer on one of this
// executable's loopback addresses that answers its model, serial number and
// measurement-unit state.
#pragma once

#include "PrinterSearch.h"
#include "searchable_printer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pontrel::test {

using Bytes = std::vector<uint8_t>;
using orv::test::startSearchPrinter;

// EXPECT is used because the ASSERT macros return without a value and so need a void function. On
// failure the caller goes on with whatever bytes were written.
inline std::vector<uint8_t> supportList(const std::vector<std::string>& models) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(archiveSupportList(models, &bytes));
    return bytes;
}

// The result points into `list` instead of copying it, so the list must outlive the request.
// Passing a temporary is fine only when the request is used within the same full expression.
inline s_searchInfo request(int32_t range, const std::vector<uint8_t>& list, bool connect = false,
                            const std::string& ipv4 = "0.0.0.0") {
    s_searchInfo info{};
    info.range = range;
    // Parts that do not parse stay 0: "10.1" gives 10.1.0.0.
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(ipv4.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    info.ipv4Address[0] = uint8_t(a);
    info.ipv4Address[1] = uint8_t(b);
    info.ipv4Address[2] = uint8_t(c);
    info.ipv4Address[3] = uint8_t(d);
    info.supportedList = list.empty() ? nullptr : list.data();
    info.supportedListLength = uint32_t(list.size());
    info.connect = connect ? 1 : 0;
    return info;
}

// One result dictionary as texts ("-" for an absent key; the unit as 0 / 1).
inline std::string describe(const orv::pl::Dictionary& d) {
    std::string out;
    for (const char* key : {kResultFriendlyName, kResultConnectionAddress, kResultConnectionType,
                            kResultModelName, kResultSerialNumber}) {
        const auto* s = orv::pl::as<orv::pl::String>(d.get(key));
        out += (s ? s->value() : std::string("-")) + "|";
    }
    const auto* unit = orv::pl::as<orv::pl::Boolean>(d.get(kResultUnitAvailable));
    out += unit ? (unit->value() ? "1" : "0") : "-";
    return out;
}

inline std::vector<std::string> describeAll(const std::vector<uint8_t>& bytes) {
    // A refused archive gives an empty list like an empty result does, but also fails the test
    // through the expectation below.
    auto array = unarchiveSearchResult(bytes.data(), bytes.size());
    EXPECT_TRUE(array) << "result is not a valid archive";
    std::vector<std::string> out;
    if (array) {
        for (const auto& v : array->items()) {
            // The cast is used unchecked because unarchiveSearchResult refuses arrays whose items
            // are not dictionaries.
            out.push_back(describe(*orv::pl::as<orv::pl::Dictionary>(v.get())));
        }
    }
    return out;
}

} // namespace pontrel::test
