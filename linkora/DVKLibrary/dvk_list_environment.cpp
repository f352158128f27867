// The real discovery procedures behind the exported printer-list functions.

#include "DVKLibrary/bonjour_search.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_core_bridge.h"
#include "DVKLibrary/dvk_printer_list.h"
#include "DVKLibrary/lpr_echo_search.h"
#include "DVKLibrary/usb_search.h"

namespace dvk {
namespace {

// Ticket keys carry the vendor prefix; a bare name is no key the dispatcher knows.
constexpr char kModelKey[] = LINKORA_KEY_PREFIX "ComponentModel";

// Opens a session on the device URI through the bridge and reads the model.
bool queryModel(const std::string& deviceURI, std::string* model) {
    CLibPrinterAddress* address =
        CLibPrinterAddress::initWithConnectionType(kConnectionLPR, deviceURI, deviceURI);
    if (!address) {
        return false;
    }
    CoreContextRef session = nullptr;
    bool ok = false;
    if (LibConnectorAdminOpen(&session, address) == 0) {
        auto request = orv::pl::make<TktLibTicket>();
        auto response = orv::pl::make<TktLibTicket>();
        char buffer[1024] = {};
        ok = TktLibSetAttribute(request.get(), kModelKey, kTktLibTypeCString) == kTktLibNoErr &&
             LibConnectorAdminGetInfo(session, request.get(), response.get()) == 0 &&
             TktLibGetCString(response.get(), kModelKey, buffer, sizeof buffer) == kTktLibNoErr;
        if (ok) {
            *model = buffer;
        }
        LibConnectorAdminClose(session);
    }
    address->release();
    return ok;
}

} // namespace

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
        e.modelQuery = queryModel;
        return e;
    }();
    return env;
}

} // namespace dvk
