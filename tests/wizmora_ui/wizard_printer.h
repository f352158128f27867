// What a started wizard needs around it in a test: the maker's media tables
// where the media library looks for them, a simulated "Lmx T7200" on this
// test's loopback network that can measure on two media, and a stand-in
// driver queue of the private scheduler pointing at it.
#pragma once

#include "simControlModel.h"
#include "simPrinter.h"
#include "standin_queue.h"
#include "test_support.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace orv::test {

struct WizardPrinter {
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<StandinQueue> queue;

    // Empty when everything is up; else what failed. `adjust` tunes the
    // simulated printer before it starts.
    std::string start(int host, const std::string& queuePrefix,
                      const std::function<void(printersim::PrinterConfig&)>& adjust = {}) {
        namespace fs = std::filesystem;
        if (!ensureCupsBackend("lpd")) {
            return "no lpd backend for the private scheduler";
        }
        const std::string maker = makeTempDir("maker");
        std::error_code ec;
        fs::create_directories(maker + "/VOLQ", ec);
        fs::copy(sourceDir() + "/standins/mivoapi2/data", maker + "/VOLQ/Frameworks", ec);
        setenv("ORVANE_MAKER_ROOT", maker.c_str(), 1);
        setenv("ORVANE_DVK_STORAGE", makeTempDir("dvk").c_str(), 1);
        printersim::PrinterConfig config;
        config.address = loopbackAddress(host);
        config.model.device.modelName = "Orvane Lmx T7200";
        config.model.device.state = 5;
        if (!printersim::setMediaInfoFlags(config.model.device, 0x12, 1, 0, 2) ||
            !printersim::setMediaInfoFlags(config.model.device, 0x13, 1, 0, 1)) {
            return "no media entries to flag";
        }
        if (adjust) {
            adjust(config);
        }
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string why;
        if (!printer->start(&why)) {
            return why;
        }
        StandinQueueOptions options;
        options.description = "Big Roll";
        options.deviceUri = "lpd://" + printer->address() + "/";
        options.model = "Lmx T7200";
        queue = std::make_unique<StandinQueue>(queuePrefix + std::to_string(getpid()), options);
        return queue->ok() ? std::string() : queue->error();
    }
    ~WizardPrinter() {
        queue.reset();
        if (printer) {
            printer->stop();
        }
    }
};

} // namespace orv::test
