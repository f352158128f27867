// printersim: runs the simulated printers of a scenario file until it is
// interrupted.

#include "simPrinter.h"
#include "simScenario.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Written by the signal handler and read by the main loop; volatile sig_atomic_t is what the
// language allows for that.
volatile std::sig_atomic_t g_stop = 0;

// Asks the main loop to stop.
void onSignal(int) {
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: printersim <scenario.plist>\n");
        // Exit status 2 marks wrong usage; a scenario that won't load or a printer that won't
        // start gives 1.
        return 2;
    }
    std::vector<printersim::PrinterConfig> configs;
    std::string error;
    if (!printersim::loadScenario(argv[1], &configs, &error)) {
        std::fprintf(stderr, "printersim: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<printersim::SimPrinter>> printers;
    for (auto& c : configs) {
        printers.push_back(std::make_unique<printersim::SimPrinter>(c));
        // One failed start ends the whole run, even if earlier printers have started.
        if (!printers.back()->start(&error)) {
            std::fprintf(stderr, "printersim: %s\n", error.c_str());
            return 1;
        }
        std::printf("printersim: printer on %s\n", c.address.c_str());
    }
    // Piped output is block-buffered, so without this flush a watcher would not see the address
    // lines yet.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Whoever watches the run sees each printer's requests as they come.
    std::vector<size_t> reported(printers.size(), 0);
    while (!g_stop) {
        usleep(250 * 1000);
        for (size_t i = 0; i < printers.size(); ++i) {
            size_t requests = 0;
            // Recounted from the full event list on each pass, so the figure is a running total:
            // going from 3 to 5 prints one line saying 5.
            for (const auto& e : printers[i]->events()) {
                requests += e.kind == printersim::SimEvent::Kind::Request ? 1 : 0;
            }
            if (requests != reported[i]) {
                reported[i] = requests;
                std::printf("printersim: %s answered %zu requests\n", configs[i].address.c_str(),
                            requests);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
