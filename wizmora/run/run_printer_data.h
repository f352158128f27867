// The maker's local print queues, taken once from the printing system, and
// the lookups the wizard makes by printer id (the queue's CUPS name): the
// model names used for display, records and settings, and the resolution
// values of the print settings.
#pragma once

#include "printqueue/pq_print_queues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::wizmora {

// One print queue as the printing system describes it.
struct PrintQueueEntry {
    std::string device; // user-visible name
    std::string model;  // make-and-model name
    std::string uri;    // device URI
    std::string id;     // queue name, also the CUPS destination
};

class PrinterDataManager {
public:
    // Reads the local queues of the default scheduler.
    PrinterDataManager();
    // Keeps the qualifying queues of `source` (a queue of unknown type
    // counts as remote).
    explicit PrinterDataManager(const printqueue::PrintQueueSource& source);
    // Keeps the qualifying entries of `queues` (with their remote flags).
    explicit PrinterDataManager(const std::vector<std::pair<PrintQueueEntry, bool>>& queues);

    // True for a local queue whose make-and-model names one of the maker's
    // large-format printers.
    static bool isMakersQueue(const std::string& makeAndModel, bool remote);

    const std::vector<PrintQueueEntry>& PrintersAllInfo() const { return printers_; }
    std::optional<std::string> PrinterName(const std::string& id) const;
    std::optional<std::string> DeviceURI(const std::string& id) const;
    // The make-and-model before "(CUPS)", trimmed.
    std::optional<std::string> PrinterLongName(const std::string& id) const;
    // The long name without the maker's name in front: the model name of
    // records and the key of the per-printer settings.
    std::optional<std::string> PrinterShortName(const std::string& id) const;
    std::optional<std::string> PrinterParamKeyName(const std::string& id) const {
        return PrinterShortName(id);
    }
    // "<long name from its first "Lmx"> (<id>)"; the long name when empty.
    std::optional<std::string> PrinterNameForMainUI(const std::string& id) const;

    // 150, 300, 600, 1200 for the ids 0 to 3, else 300.
    static uint16_t ResolutionValue(uint16_t resolutionId);
    // The CUPS resolution option text, "<dpi>x<dpi>dpi".
    static std::string ResolutionString(uint16_t resolutionId);

private:
    const PrintQueueEntry* find(const std::string& id) const;
    std::vector<PrintQueueEntry> printers_;
};

} // namespace orv::wizmora
