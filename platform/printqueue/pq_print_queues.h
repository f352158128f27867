// The print queues of the printing system (the CUPS scheduler), as the
// printer controller plug-in's search and the wizard list them: one reader
// and one rule for which queues are this machine's own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::printqueue {

// One print queue as the printing system describes it; a value it could not
// give is absent.
struct PrintQueue {
    std::string identifier; // queue name, also the CUPS destination
    std::optional<std::string> makeAndModel;
    // Absent when the queue's type could not be read.
    std::optional<bool> remote;
    std::optional<std::string> deviceURI;
    std::string displayName = {}; // "printer-info", else the identifier
};

// Lists the print queues; false when the list cannot be had. Tests give a
// scripted list in its place.
using PrintQueueSource = std::function<bool(std::vector<PrintQueue>*)>;

// The queues of the CUPS scheduler (the default server, $CUPS_SERVER),
// waiting at most `timeout` for it. Printers merely discovered on the
// network are not asked for: they are never this machine's queues.
PrintQueueSource cupsPrintQueues(std::chrono::milliseconds timeout);

// How long the readers above wait unless told otherwise.
inline constexpr std::chrono::milliseconds kDefaultQueueTimeout{5000};

// The one remote rule: a queue is this machine's own only when its type was
// read and marks it neither shared from another machine (remote) nor
// discovered on the network. A queue of unknown type is never taken as local.
bool isLocalQueue(const PrintQueue& queue);

// True when a make-and-model names one of the maker's large-format printers
// as the maker's driver writes it: "Orvane Lmx <model>(CUPS)". The plug-in's
// search and the wizard's queue list take a queue only when this holds.
bool isMakersModel(std::string_view makeAndModel);

// A queue the suite works with: this machine's own, for one of the maker's
// printers.
bool isMakersQueue(const PrintQueue& queue);

// The device URI of the suite's queue named `identifier` among those `source`
// lists; absent when there is no such queue or the list cannot be had.
std::optional<std::string> makersQueueDeviceURI(const PrintQueueSource& source,
                                                const std::string& identifier);

// The printer-type bits of a queue as "printer-type" gives them: remote for
// the remote or discovered bits, absent for a text that is not a number.
std::optional<bool> remoteFromPrinterType(const char* printerType);

} // namespace orv::printqueue
