// Simulated printers for the printer-search tests: a printer on one of this
// executable's loopback addresses that answers its model, serial number and
// measurement-unit state.
#pragma once

#include "PrinterSearch.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pontrel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes pascal(const std::string& s) {
    Bytes b{uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// The component list (object 101, attribute 1016) with one measurement unit
// (kind 11) in `state`: u16 count, then the entry: kind, two spare bytes, the
// name as a Pascal string, the state at entry offset 10 + name length, 20 +
// name length bytes in all.
inline Bytes unitComponentList(uint8_t state) {
    const std::string name = "SPM";
    Bytes b{0, 1, 11, 0, 0};
    Bytes n = pascal(name);
    b.insert(b.end(), n.begin(), n.end());
    b.resize(2 + 20 + name.size(), 0);
    b[2 + 10 + name.size()] = state;
    return b;
}

// A printer at loopback host `host` reporting `model`, `serial` and a unit
// state (2: no unit).
inline std::unique_ptr<printersim::SimPrinter> startSearchPrinter(int host,
                                                                  const std::string& model,
                                                                  const std::string& serial,
                                                                  uint8_t unitState) {
    printersim::PrinterConfig c;
    c.address = orv::test::loopbackAddress(host);
    Bytes m{0, 3};
    Bytes text = pascal(model);
    m.insert(m.end(), text.begin(), text.end());
    c.model.attributes[101][1056] = m;
    c.model.attributes[101][1071] = pascal(serial);
    c.model.attributes[101][1016] = unitComponentList(unitState);
    auto sim = std::make_unique<printersim::SimPrinter>(c);
    std::string error;
    EXPECT_TRUE(sim->start(&error)) << error;
    return sim;
}

inline std::vector<uint8_t> supportList(const std::vector<std::string>& models) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(archiveSupportList(models, &bytes));
    return bytes;
}

inline s_searchInfo request(int32_t range, const std::vector<uint8_t>& list, bool connect = false,
                            const std::string& ipv4 = "0.0.0.0") {
    s_searchInfo info{};
    info.range = range;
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
    auto array = unarchiveSearchResult(bytes.data(), bytes.size());
    EXPECT_TRUE(array) << "result is not a valid archive";
    std::vector<std::string> out;
    if (array) {
        for (const auto& v : array->items()) {
            out.push_back(describe(*orv::pl::as<orv::pl::Dictionary>(v.get())));
        }
    }
    return out;
}

} // namespace pontrel::test
