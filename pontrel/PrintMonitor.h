// The print monitor of the printer driver: recording a printer in its
// preferences domain, making it the current printer, and bringing the
// monitor up. Failures are silent by design: the monitor is an outside
// program and the printer questions must not depend on it.
#pragma once

#include "linkora/DVKLibrary.h"
#include "plist/pl_value.h"
#include "pontrel/PontrelTypes.h"

#include <cstdint>
#include <string>

namespace pontrel {

// Which print monitor is looked for and started. The executable is started
// only when it exists; by default it is the maker root's
// "VOLQ/Utilities/VOLQ Valkore.app/Contents/MacOS/VOLQ Valkore", which no
// package installs, so bringing the monitor up is then a no-op.
struct PrintMonitorSettings {
    std::string bundleIdentifier; // vendor prefix + ".CUPSLmx.Valkore"
    std::string applicationName = "Lumarex Valkore";
    std::string executablePath;
};

// The settings in use (process-wide; filled with the defaults on first use).
PrintMonitorSettings& printMonitorSettings();

// What the recording needs to know of printer 0.
struct PrintMonitorPrinter {
    PrinterInterfaceType interfaceType = kPrinterInterfaceUnknown;
    bool describedByURI = false;           // a "System_Installed" printer
    std::string objectName;                // used as the name unless described by URI
    CLibPrinterAddress* address = nullptr; // borrowed
};

// NetworkType of an interface type: USB 2, Bonjour 3, IPv4 1, IPv6 6, else 0.
int32_t netWorkId(PrinterInterfaceType type);
// The preferences list key of an interface type; null for 0, 5 and others.
const char* printMonitorListKey(PrinterInterfaceType type);

// The list stored for an interface type; null when there is none.
orv::pl::Ref<orv::pl::Array> printerListOfValkorePlist(PrinterInterfaceType type);

// Stores `list` (when given, for types 1 to 4) and makes `queueName` the
// current printer, keeping every other key; false when it cannot be stored.
bool updateValkorePlist(PrinterInterfaceType type, const orv::pl::Array* list,
                        const std::string& queueName);

// Records the printer (an entry matched by identical archived address and
// NetworkType, else a new one) and makes it current. False when nothing was
// recorded: no NetworkType, no queue name, no address, no archive, no name,
// or the preferences could not be written.
bool recordPrinterForPrintMonitor(const PrintMonitorPrinter& printer, const char* queueName);

// True when a running program belongs to a bundle with this identifier and
// bundle name (read from /proc); such a program is left running as it is.
bool isExistsValkore(const char* name, const char* bundleIdentifier);

// Starts the configured executable detached (new session, no arguments, no
// waiting); false when it does not exist or cannot be started.
bool startPrintMonitor();

// Records the printer, then brings the print monitor up unless it runs.
void launchValkore(const PrintMonitorPrinter& printer, const char* queueName);

} // namespace pontrel
