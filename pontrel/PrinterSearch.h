// The printer search: the maker's printers set up as local print queues, and
// printers found over IPv4, Bonjour or USB, each kept only when its model is
// in the caller's supported list, handed back as one archived array of
// result dictionaries (PrinterSearchResult).
#pragma once

#include "DVKController.h"
#include "plist/pl_value.h"
#include "pontrel/Pontrel.h"
#include "printqueue/pq_print_queues.h"
#include "searcharchive/SearchArchive.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pontrel {

// The printing system's queues (platform/printqueue); tests give a scripted
// list through PrinterSearchSettings::queueSource.
using orv::printqueue::cupsPrintQueues;
using orv::printqueue::PrintQueue;
using orv::printqueue::PrintQueueSource;

// What a search waits for and where its queues come from; tests shorten the
// waits and may give their own queue source.
struct PrinterSearchSettings {
    std::chrono::milliseconds cupsTimeout = orv::printqueue::kDefaultQueueTimeout;
    // Pause before asking a USB print queue's printer, so a printer that was
    // just taken over by the device service is ready.
    std::chrono::milliseconds usbQueuePause{5000};
    PrintQueueSource queueSource; // empty: cupsPrintQueues(cupsTimeout)
};

// The settings every search uses (process-wide).
PrinterSearchSettings& printerSearchSettings();

class PrinterSearch {
public:
    // Runs the search of `info` over `dvk` and gives the archived result
    // (an empty array without a supported list). *isSkipUSB is 1 when the
    // USB search was left out because a USB printer is in use.
    std::vector<uint8_t> search(const s_searchInfo& info, DVKController& dvk, uint8_t* isSkipUSB);

    // ---- the tests of print queues and models
    // "System_Installed", "IPv4", "Bonjour", "USB"; empty for other kinds.
    static std::string IOMTypeName(int32_t kind);
    // YES when the text begins with "Orvane Lmx" and ends with "(CUPS)";
    // a shorter text does not match.
    static bool isOrvanePrinter(const std::string& makeAndModel);
    // The make-and-model text without "Orvane " and "(CUPS)"; empty when it
    // is too short to hold both.
    static std::string driverDeviceName(const std::string& makeAndModel);
    // YES when the text up to its first "(CUPS)" ends with a supported entry.
    static bool isSupportPrinter(const std::string* model, const std::vector<std::string>* list);
    // YES for the URI schemes the device service can reach a queue's printer by.
    static bool isSupportURI(const std::string& uri);
    // The text between the last "(" and the last ")" of an LPR printer name.
    static std::optional<std::string> ipAddressFromPrinerName(const std::string& name);

    // ---- reading a printer's model, serial and unit state
    bool getModelInfoByPrinterURI(const std::string& uri, s_searchPrnterInfo* info);
    bool getModelInfoByPrinterAddress(CLibPrinterAddress* address, bool isUSB,
                                      s_searchPrnterInfo* info);

private:
    void systemPrinterList(const std::vector<std::string>& supportList, bool connect);
    void pickUpSupportPrinterFromPrinterList(DVKPrinterList* list, int32_t kind,
                                             const std::vector<std::string>& supportList);
    void addResult(const char* friendlyName, const std::string& address, int32_t kind,
                   const std::string& model, const std::string& serial, bool unit);

    DVKController* dvk_ = nullptr;
    orv::pl::Ref<orv::pl::Array> searchPrinters_;
};

} // namespace pontrel
