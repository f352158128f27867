// Printer lists by connection kind, search-key lists and the IOM-name list.
#pragma once

#include "linkora/DVKLibrary.h"
#include "plist/pl_value.h"

#include <functional>
#include <string>
#include <vector>

namespace dvk {

// The discovery procedures and waits behind the printer lists. The defaults
// are the real searches; tests replace them and shorten the waits.
struct PrinterListEnvironment {
    std::function<int32_t(orv::pl::Array*)> usbSearch;
    std::function<int32_t(orv::pl::Array*)> bonjourSearch;
    std::function<int32_t(const DVKLPRSearchParameters*, orv::pl::Array*)> lprSearch;
    // Reads "ComponentModel" from the printer at `deviceURI` over an
    // administration session; false when the session or the read fails.
    std::function<bool(const std::string& deviceURI, std::string* model)> modelQuery;
    int usbTries = 5;
    int usbPauseMs = 300;
};

// The environment the exported functions use.
PrinterListEnvironment& printerListEnvironment();

// DVK_PrinterListCreate with an explicit environment.
int32_t createPrinterList(const char* iomName, const DVKLPRSearchParameters* parameters,
                          DVKSearchKeyList* keys, DVKPrinterList** out,
                          const PrinterListEnvironment& env);

// A list holding the given addresses, taking over one reference to each.
DVKPrinterList* makePrinterList(std::vector<CLibPrinterAddress*> addresses);

} // namespace dvk
