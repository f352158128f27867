/*
 * Filters the print queues down to the maker's local ones while the object is constructed, then
 * answers lookups by queue id from that list. The names build on one another: the long name is cut
 * out of the model text, and the short name and the main UI name are both derived from the long
 * one. An unknown id gives nullopt, while a known queue that lacks a model or URI gives an empty
 * string.
 */
#include "run_printer_data.h"

#include <string_view>

namespace orv::wizmora {

namespace {

// The trailing space is part of the match, so a trimmed name consisting of the maker's name alone
// is left whole.
constexpr std::string_view kMakerName = "Orvane ";
constexpr std::string_view kDriverSuffix = "(CUPS)";

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // Blank or empty text must leave here, since substr throws when it starts at npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

} // namespace

PrinterDataManager::PrinterDataManager()
    : PrinterDataManager(printqueue::cupsPrintQueues(printqueue::kDefaultQueueTimeout)) {}

PrinterDataManager::PrinterDataManager(const printqueue::PrintQueueSource& source) {
    std::vector<printqueue::PrintQueue> queues;
    // An unset or failing source leaves the list empty, so later lookups by id give nullopt.
    if (!source || !source(&queues)) {
        return;
    }
    for (const printqueue::PrintQueue& q : queues) {
        PrintQueueEntry e;
        e.id = q.identifier;
        e.device = q.displayName;
        e.model = q.makeAndModel.value_or(std::string());
        e.uri = q.deviceURI.value_or(std::string());
        // The test takes the queue itself because the entry carries no remote flag.
        if (printqueue::isMakersQueue(q)) {
            printers_.push_back(std::move(e));
        }
    }
}

PrinterDataManager::PrinterDataManager(
    const std::vector<std::pair<PrintQueueEntry, bool>>& queues) {
    for (const auto& [entry, remote] : queues) {
        if (isMakersQueue(entry.model, remote)) {
            printers_.push_back(entry);
        }
    }
}

bool PrinterDataManager::isMakersQueue(const std::string& makeAndModel, bool remote) {
    return !remote && printqueue::isMakersModel(makeAndModel);
}

// The pointer refers into printers_ and lives no longer than it; with duplicate ids the first
// entry wins.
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
    // Without the suffix, find gives npos and the whole model is kept.
    return trimmed(m.substr(0, m.find(kDriverSuffix)));
}

std::optional<std::string> PrinterDataManager::PrinterShortName(const std::string& id) const {
    std::optional<std::string> name = PrinterLongName(id);
    // compare clamps its length, so a name shorter than the prefix simply doesn't match.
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
    // With id "q1", "Orvane Lmx-200" becomes "Lmx-200 (q1)".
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
