#include "printqueue/pq_print_queues.h"

#include <cups/cups.h>

#include <charconv>
#include <cstring>

namespace orv::printqueue {
namespace {

// Collects the destinations cupsEnumDests reports.
int collectDestination(void* user, unsigned flags, cups_dest_t* dest) {
    auto* out = static_cast<std::vector<PrintQueue>*>(user);
    if ((flags & CUPS_DEST_FLAGS_REMOVED) || !dest || !dest->name || dest->instance) {
        return 1; // instances are the same queue with other options
    }
    PrintQueue q;
    q.identifier = dest->name;
    const char* info = cupsGetOption("printer-info", dest->num_options, dest->options);
    q.displayName = (info && *info) ? info : q.identifier;
    if (const char* v = cupsGetOption("printer-make-and-model", dest->num_options, dest->options)) {
        q.makeAndModel = v;
    }
    if (const char* v = cupsGetOption("device-uri", dest->num_options, dest->options)) {
        q.deviceURI = v;
    }
    q.remote =
        remoteFromPrinterType(cupsGetOption("printer-type", dest->num_options, dest->options));
    out->push_back(std::move(q));
    return 1;
}

} // namespace

std::optional<bool> remoteFromPrinterType(const char* printerType) {
    if (!printerType || !*printerType) {
        return std::nullopt;
    }
    unsigned type = 0;
    const char* end = printerType + std::strlen(printerType);
    auto [stop, ec] = std::from_chars(printerType, end, type);
    if (ec != std::errc() || stop != end) {
        return std::nullopt;
    }
    return (type & (CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED)) != 0;
}

bool isLocalQueue(const PrintQueue& queue) {
    return queue.remote.has_value() && !*queue.remote;
}

bool isMakersModel(std::string_view makeAndModel) {
    constexpr std::string_view kMakerPrefix = "Orvane Lmx";
    constexpr std::string_view kDriverSuffix = "(CUPS)";
    // A text shorter than either part simply does not match: one odd queue
    // must not end a whole search.
    return makeAndModel.size() >= kMakerPrefix.size() &&
           makeAndModel.size() >= kDriverSuffix.size() &&
           makeAndModel.substr(0, kMakerPrefix.size()) == kMakerPrefix &&
           makeAndModel.substr(makeAndModel.size() - kDriverSuffix.size()) == kDriverSuffix;
}

PrintQueueSource cupsPrintQueues(std::chrono::milliseconds timeout) {
    return [timeout](std::vector<PrintQueue>* out) {
        out->clear();
        // Masking the discovered bit keeps the library from browsing the
        // network for printers it would only report as discovered; a failure
        // after the scheduler's queues were reported keeps them.
        const int ok = cupsEnumDests(CUPS_DEST_FLAGS_NONE, int(timeout.count()), nullptr, 0,
                                     CUPS_PRINTER_DISCOVERED, &collectDestination, out);
        return ok != 0 || !out->empty();
    };
}

bool isMakersQueue(const PrintQueue& queue) {
    return queue.makeAndModel && isLocalQueue(queue) && isMakersModel(*queue.makeAndModel);
}

std::optional<std::string> makersQueueDeviceURI(const PrintQueueSource& source,
                                                const std::string& identifier) {
    std::vector<PrintQueue> queues;
    if (!source || !source(&queues)) {
        return std::nullopt;
    }
    for (const PrintQueue& q : queues) {
        if (q.identifier == identifier && isMakersQueue(q)) {
            return q.deviceURI;
        }
    }
    return std::nullopt;
}

} // namespace orv::printqueue
