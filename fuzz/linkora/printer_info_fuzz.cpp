// Printer-info files sit in a shared folder that software outside this
// system writes; every one is decoded before anything trusts it.
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_print_monitor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No multicast from a fuzzer: a Bonjour address resolves to nothing.
    dvk::setBonjourResolverForTesting(
        [](const char*) { return orv::pl::Ref<orv::pl::Dictionary>(); });
    if (CLibPrinterAddress* a = dvk::addressFromPrinterInfo(data, size)) {
        if (a->connectionType() < 0 || a->connectionType() > 3 || a->printerName().empty()) {
            __builtin_trap();
        }
        a->release();
    }
    return 0;
}
