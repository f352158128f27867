// The real discovery procedures behind the exported printer-list functions.

#include "bonjour_search.h"
#include "dvk_printer_list.h"
#include "lpr_echo_search.h"
#include "usb_search.h"

namespace dvk {

PrinterListEnvironment& printerListEnvironment() {
    static PrinterListEnvironment env = [] {
        PrinterListEnvironment e;
        e.usbSearch = [](orv::pl::Array* records) { return SearchUSBPrinterAddressList(records); };
        e.bonjourSearch = [](orv::pl::Array* records) {
            return SearchBonjourPrinterAddressList(records);
        };
        e.lprSearch = [](const DVKLPRSearchParameters* p, orv::pl::Array* records) {
            return SearchLPRPrinterAddressList(p, records);
        };
        return e;
    }();
    return env;
}

} // namespace dvk
