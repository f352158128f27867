// Archived printer addresses come from preference files and printer-info
// folders that other software writes.
#include "DVKLibrary/dvk_address.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLibPrinterAddress* a = CLibPrinterAddress::initWithArchive(data, size);
    if (a) {
        std::vector<uint8_t> again;
        a->encodeWithCoder(&again);
        a->release();
    }
    return 0;
}
