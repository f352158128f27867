#include "run_printer_data.h"


#include <cups/cups.h>

#include <string_view>

namespace orv::wizmora {

namespace {

constexpr std::string_view kMakerPrefix = "Orvane Lmx";
constexpr std::string_view kMakerName = "Orvane ";
constexpr std::string_view kDriverSuffix = "(CUPS)";

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string optionOf(const cups_dest_t& dest, const char* name) {
    const char* v = cupsGetOption(name, dest.num_options, dest.options);
    return v ? v : "";
}

// The local queues of the default scheduler with their remote flags.
std::vector<std::pair<PrintQueueEntry, bool>> systemQueues() {
    std::vector<std::pair<PrintQueueEntry, bool>> out;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance) {
            continue; // an instance is a set of options of a queue, not a queue
        }
        PrintQueueEntry e;
        e.id = d.name;
        e.device = optionOf(d, "printer-info");
        if (e.device.empty()) {
            e.device = e.id;
        }
        e.model = optionOf(d, "printer-make-and-model");
        e.uri = optionOf(d, "device-uri");
        const std::string type = optionOf(d, "printer-type");
        unsigned long bits = 0;
        try {
            bits = type.empty() ? 0 : std::stoul(type);
        } catch (...) {
            bits = CUPS_PRINTER_REMOTE; // unreadable: not known to be local
        }
        out.emplace_back(std::move(e), (bits & CUPS_PRINTER_REMOTE) != 0);
    }
    cupsFreeDests(count, dests);
    return out;
}

} // namespace

PrinterDataManager::PrinterDataManager() : PrinterDataManager(systemQueues()) {}

PrinterDataManager::PrinterDataManager(
    const std::vector<std::pair<PrintQueueEntry, bool>>& queues) {
    for (const auto& [entry, remote] : queues) {
        if (isMakersQueue(entry.model, remote)) {
            printers_.push_back(entry);
        }
    }
}

bool PrinterDataManager::isMakersQueue(const std::string& makeAndModel, bool remote) {
    const std::string_view m = makeAndModel;
    return !remote && m.size() >= kMakerPrefix.size() && m.size() >= kDriverSuffix.size() &&
           m.substr(0, kMakerPrefix.size()) == kMakerPrefix &&
           m.substr(m.size() - kDriverSuffix.size()) == kDriverSuffix;
}

const PrintQueueEntry* PrinterDataManager::find(const std::string& id) const {
    for (const PrintQueueEntry& e : printers_) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

std::optional<std::string> PrinterDataManager::PrinterName(const std::string& id) const {
    const PrintQueueEntry* e = find(id);
    return e ? std::optional(e->device) : std::nullopt;
}

std::optional<std::string> PrinterDataManager::DeviceURI(const std::string& id) const {
    const PrintQueueEntry* e = find(id);
    return e ? std::optional(e->uri) : std::nullopt;
}

std::optional<std::string> PrinterDataManager::PrinterLongName(const std::string& id) const {
    const PrintQueueEntry* e = find(id);
    if (!e) {
        return std::nullopt;
    }
    const std::string_view m = e->model;
    return trimmed(m.substr(0, m.find(kDriverSuffix)));
}

std::optional<std::string> PrinterDataManager::PrinterShortName(const std::string& id) const {
    std::optional<std::string> name = PrinterLongName(id);
    if (name && name->compare(0, kMakerName.size(), kMakerName) == 0) {
        name->erase(0, kMakerName.size());
    }
    return name;
}

std::optional<std::string> PrinterDataManager::PrinterNameForMainUI(const std::string& id) const {
    const std::optional<std::string> name = PrinterLongName(id);
    if (!name || name->empty()) {
        return name;
    }
    const size_t lmx = name->find("Lmx");
    return (lmx == std::string::npos ? *name : name->substr(lmx)) + " (" + id + ")";
}

uint16_t PrinterDataManager::ResolutionValue(uint16_t resolutionId) {
    switch (resolutionId) {
    case 0:
        return 150;
    case 1:
        return 300;
    case 2:
        return 600;
    case 3:
        return 1200;
    default:
        return 300;
    }
}

std::string PrinterDataManager::ResolutionString(uint16_t resolutionId) {
    // The driver's "Resolution" option text; std::to_string takes no locale.
    const std::string dpi = std::to_string(ResolutionValue(resolutionId));
    return dpi + "x" + dpi + "dpi";
}

} // namespace orv::wizmora
