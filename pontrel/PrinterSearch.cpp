/*
 * Gathers supported printers from local print queues and from device-service lists into one
 * archived array. search() decodes the supported models, chooses the kinds to look for and runs
 * each in turn; both paths end in addResult, which appends to searchPrinters_, so that array
 * exists only while a search runs. Queues are filtered by their make-and-model text and URI, and
 * asking their printer is optional. Listed printers are filtered by the model they report, so one
 * that does not answer is left out.
 */
#include "PrinterSearch.h"

#include "PrinterStatus.h"
#include "Reachability.h"
#include "archive/keyed_archive.h"

#include <cstring>
#include <thread>

namespace pontrel {
namespace {

using orv::pl::Array;
using orv::pl::Dictionary;

constexpr std::string_view kMakerWord = "Orvane "; // cut from a make-and-model text
constexpr std::string_view kQueueSuffix = "(CUPS)";

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

PrinterSearchSettings& printerSearchSettings() {
    // Callers get a reference to the one shared object, so a change affects later searches too.
    // Nothing here locks it.
    static PrinterSearchSettings settings;
    return settings;
}

std::string PrinterSearch::IOMTypeName(int32_t kind) {
    switch (kind) {
    case kSearchKindSystemInstalled:
        return "System_Installed";
    case kSearchKindIPv4:
        return "IPv4";
    case kSearchKindBonjour:
        return "Bonjour";
    case kSearchKindUSB:
        return "USB";
    default:
        return {};
    }
}

bool PrinterSearch::isOrvanePrinter(const std::string& makeAndModel) {
    return orv::printqueue::isMakersModel(makeAndModel);
}

std::string PrinterSearch::driverDeviceName(const std::string& makeAndModel) {
    // Only the length is tested, not the words themselves, so callers must have matched the text
    // before. "Orvane Lmx200(CUPS)" has 19 characters; taking off 7 in front and 6 behind leaves
    // "Lmx200".
    if (makeAndModel.size() < kMakerWord.size() + kQueueSuffix.size()) {
        return {};
    }
    return makeAndModel.substr(kMakerWord.size(),
                               makeAndModel.size() - kMakerWord.size() - kQueueSuffix.size());
}

bool PrinterSearch::isSupportPrinter(const std::string* model,
                                     const std::vector<std::string>* list) {
    if (!model || !list) {
        return false;
    }
    std::string_view text(*model);
    // Without the suffix, find gives npos and the whole text is kept.
    text = text.substr(0, text.find(kQueueSuffix));
    for (const auto& entry : *list) {
        // An empty entry would be a suffix of every text and let all models through, so it is
        // passed over.
        if (!entry.empty() && endsWith(text, entry)) {
            return true;
        }
    }
    return false;
}

bool PrinterSearch::isSupportURI(const std::string& uri) {
    const std::string scheme = DVKController::protocolType(uri.c_str());
    for (const char* accepted : {"mdns", "dnssd", "firewire", "usb", "lpd", "volqbe"}) {
        if (scheme == accepted) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> PrinterSearch::ipAddressFromPrinerName(const std::string& name) {
    // Searching from the end skips earlier brackets: "Office (2) (abc)" gives "abc". An empty pair
    // "()" gives an empty text, not nullopt.
    const size_t open = name.rfind('(');
    const size_t close = name.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    return name.substr(open + 1, close - open - 1);
}

bool PrinterSearch::getModelInfoByPrinterAddress(CLibPrinterAddress* address, bool,
                                                 s_searchPrnterInfo* info) {
    if (!dvk_ || !address || !info) {
        return false;
    }
    CLibContext* context = nullptr;
    if (dvk_->executeAdminOpen(address, &context) != kPrinterResultSuccess) {
        return false;
    }
    // The status object works through this temporary link, so the session may be closed only after
    // the request below. It is closed whether or not the request succeeded.
    PrinterLink link{dvk_, context};
    PrinterStatus status(link);
    // Model, serial and unit state in one request; a printer that does not
    // answer the unit state is left out.
    int32_t rc = printerModelAndNumber(status, info);
    dvk_->executeAdminClose(context);
    return rc == kPrinterResultSuccess;
}

bool PrinterSearch::getModelInfoByPrinterURI(const std::string& uri, s_searchPrnterInfo* info) {
    if (!dvk_) {
        return false;
    }
    PrinterInterfaceType type = kPrinterInterfaceUnknown;
    char connectName[kPrinterNameBufferSize] = {};
    char objectName[kPrinterNameBufferSize] = {};
    CLibPrinterAddress* address =
        dvk_->createPrinterAddressWithURI(uri.c_str(), &type, connectName, objectName);
    // Blocks the calling thread for each USB queue; with the default of 5000 ms, two such queues
    // add ten seconds to a search.
    if (type == kPrinterInterfaceUSB) {
        std::this_thread::sleep_for(printerSearchSettings().usbQueuePause);
    }
    bool ok = address && getModelInfoByPrinterAddress(address, type == kPrinterInterfaceUSB, info);
    dvk_->disposePrinterAddress(address);
    return ok;
}

void PrinterSearch::addResult(const char* friendlyName, const std::string& address, int32_t kind,
                              const std::string& model, const std::string& serial, bool unit) {
    auto d = orv::pl::make<Dictionary>();
    // Printers from a device-service list have no queue name, so the key is left out of their
    // result rather than set to an empty text.
    if (friendlyName) {
        d->set(kResultFriendlyName, orv::pl::str(friendlyName));
    }
    d->set(kResultConnectionAddress, orv::pl::str(address));
    d->set(kResultConnectionType, orv::pl::str(IOMTypeName(kind)));
    d->set(kResultModelName, orv::pl::str(model));
    d->set(kResultSerialNumber, orv::pl::str(serial));
    d->set(kResultUnitAvailable, orv::pl::boolean(unit));
    searchPrinters_->append(d);
}

void PrinterSearch::systemPrinterList(const std::vector<std::string>& supportList, bool connect) {
    PrintQueueSource source = printerSearchSettings().queueSource;
    if (!source) {
        source = cupsPrintQueues(printerSearchSettings().cupsTimeout);
    }
    std::vector<PrintQueue> queues;
    // A failed queue query adds no results and is not reported, and the other kinds of the search
    // still run.
    if (!source(&queues)) {
        return;
    }
    for (const auto& q : queues) {
        // The maker test must stay first, since makeAndModel is dereferenced right after it.
        if (!orv::printqueue::isMakersQueue(q) ||
            !isSupportPrinter(&*q.makeAndModel, &supportList)) {
            continue;
        }
        if (!q.deviceURI || !isSupportURI(*q.deviceURI)) {
            continue;
        }
        std::string serial;
        bool unit = false;
        s_searchPrnterInfo info{};
        // Without `connect` no printer is contacted. In that case, or when the printer does not
        // answer, the queue is still listed, with an empty serial and the unit marked unavailable.
        if (connect && getModelInfoByPrinterURI(*q.deviceURI, &info)) {
            serial = info.serial;
            unit = info.unitAvailable != 0;
        }
        if (!isUtf8(serial)) {
            serial.clear();
        }
        addResult(q.identifier.c_str(), *q.deviceURI, kSearchKindSystemInstalled,
                  driverDeviceName(*q.makeAndModel), serial, unit);
    }
}

void PrinterSearch::pickUpSupportPrinterFromPrinterList(
    DVKPrinterList* list, int32_t kind, const std::vector<std::string>& supportList) {
    const uint32_t count = dvk_->printerListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        CLibPrinterAddress* address = nullptr;
        const std::string name = dvk_->printerNameAndAddressFromPrinterList(list, i, &address);
        if (!address) {
            continue;
        }
        s_searchPrnterInfo info{};
        if (getModelInfoByPrinterAddress(address, kind == kSearchKindUSB, &info)) {
            const std::string model = info.model;
            if (isSupportPrinter(&model, &supportList)) {
                std::string serial = info.serial;
                if (!isUtf8(serial)) {
                    serial.clear();
                }
                // An IPv4 entry carries its address in brackets at the end of its name. A name
                // without brackets is still listed, with an empty address.
                const std::string where =
                    kind == kSearchKindIPv4 ? ipAddressFromPrinerName(name).value_or(std::string())
                                            : name;
                addResult(nullptr, where, kind, model, serial, info.unitAvailable != 0);
            }
        }
        // Reached for unsupported and unanswering printers too, as each address taken from the
        // list is disposed here.
        dvk_->disposePrinterAddress(address);
    }
}

std::vector<uint8_t> PrinterSearch::search(const s_searchInfo& info, DVKController& dvk,
                                           uint8_t* isSkipUSB) {
    dvk_ = &dvk;
    if (isSkipUSB) {
        *isSkipUSB = 0;
    }
    std::optional<std::vector<std::string>> supportList;
    if (info.supportedList && info.supportedListLength != 0) {
        supportList = unarchiveSupportList(static_cast<const uint8_t*>(info.supportedList),
                                           info.supportedListLength);
    }
    searchPrinters_ = orv::pl::make<Array>();
    std::vector<int32_t> kinds;
    // Without a decoded list no kind is searched, and the caller gets an archived empty array. The
    // default range leaves Bonjour out; it runs only when asked for by its own number.
    if (supportList) {
        kinds =
            info.range == kSearchRangeDefault
                ? std::vector<int32_t>{kSearchKindSystemInstalled, kSearchKindIPv4, kSearchKindUSB}
                : std::vector<int32_t>{info.range};
    }
    for (int32_t kind : kinds) {
        if (kind == kSearchKindSystemInstalled) {
            systemPrinterList(*supportList, info.connect != 0);
        } else if (kind == kSearchKindUSB && !dvk.canUSBSearch()) {
            if (isSkipUSB) {
                *isSkipUSB = 1;
            }
        } else if (kind == kSearchKindIPv4 || kind == kSearchKindBonjour ||
                   kind == kSearchKindUSB) {
            DVKPrinterList* list = dvk.createDVKPrinterList(kind, info.ipv4Address, *supportList);
            pickUpSupportPrinterFromPrinterList(list, kind, *supportList);
            dvk.disposePrinterList(list);
        }
    }
    std::vector<uint8_t> bytes;
    orv::archive::archiveArray(*searchPrinters_, &bytes);
    // The results are now in `bytes`, so the reference is dropped and the next search starts with
    // a new array.
    searchPrinters_ = nullptr;
    return bytes;
}

} // namespace pontrel
