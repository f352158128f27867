// The printers the README's commands start (scripts/run-suite, scripts/run-
// wizard, the runner's command line), loaded from their shipped scenario
// files and moved to an address of the test's own, so that tests can hold
// them to what a person does with them.
#pragma once

#include "simScenario.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::test {

// The scenario files of printersim/scenarios/ that the README's commands use.
inline const std::vector<std::string>& demoScenarioFiles() {
    static const std::vector<std::string> files{
        "console-printer.plist",     // scripts/run-suite
        "wizard-printer.plist",      // scripts/run-wizard
        "calibration-printer.plist", // the runner's command line
    };
    return files;
}

// The one printer of shipped scenario `file`, at `address` with its raw job
// port left to the system (the shipped addresses and port are the demo's,
// which a person's demo may hold while tests run). Fails the test when the
// file does not load or holds another number of printers.
inline void loadDemoPrinter(const std::string& file, const std::string& address,
                            printersim::PrinterConfig* out) {
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(
        printersim::loadScenario(sourceDir() + "/printersim/scenarios/" + file, &printers, &error))
        << file << ": " << error;
    ASSERT_EQ(printers.size(), 1u) << file;
    *out = printers.front();
    out->address = address;
    out->jobPort = 0;
}

} // namespace orv::test
