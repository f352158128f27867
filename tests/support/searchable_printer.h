// Simulated printers for printer-search tests: a printer on one of this
// executable's loopback addresses that answers its model, serial number and
// measurement-unit state. Include it only in tests that link printersim_core.
#pragma once

#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv::test {

// Measuring-unit states of the component list.
inline constexpr uint8_t kUnitPresent = 0;
inline constexpr uint8_t kNoUnit = 2;

// `s` as a Pascal string (length byte, then the text).
inline std::vector<uint8_t> pascalText(const std::string& s) {
    std::vector<uint8_t> b{uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// The component list (object 101, attribute 1016) with one measurement unit
// (kind 11) in `state`: u16 count, then the entry: kind, two spare bytes, the
// name as a Pascal string, the state at entry offset 10 + name length, 20 +
// name length bytes in all.
inline std::vector<uint8_t> unitComponentList(uint8_t state) {
    const std::string name = "SPM";
    std::vector<uint8_t> b{0, 1, 11, 0, 0};
    const std::vector<uint8_t> n = pascalText(name);
    b.insert(b.end(), n.begin(), n.end());
    b.resize(2 + 20 + name.size(), 0);
    b[2 + 10 + name.size()] = state;
    return b;
}

// A started printer at loopback host `host` reporting `model`, `serial` and
// a unit state; a failure (and the printer that could not listen) when it
// cannot start.
inline std::unique_ptr<printersim::SimPrinter> startSearchPrinter(int host,
                                                                  const std::string& model,
                                                                  const std::string& serial,
                                                                  uint8_t unitState) {
    printersim::PrinterConfig c;
    c.address = loopbackAddress(host);
    std::vector<uint8_t> m{0, 3};
    const std::vector<uint8_t> text = pascalText(model);
    m.insert(m.end(), text.begin(), text.end());
    c.model.attributes[101][1056] = m;
    c.model.attributes[101][1071] = pascalText(serial);
    c.model.attributes[101][1016] = unitComponentList(unitState);
    auto sim = std::make_unique<printersim::SimPrinter>(c);
    std::string error;
    EXPECT_TRUE(sim->start(&error)) << c.address << ": " << error;
    return sim;
}

} // namespace orv::test
