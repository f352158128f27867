// Device URIs come from print queues and discovery records (outside input)
// and become transport URIs; a USB address text is percent-decoded before it
// is compared with a printer's device ID. Any text gives a URI, a refusal or
// a decoded text, never a crash or an overrun.

#include "DVKCore/CoreCommon.h"
#include "tavo_usb_multichannel/tavoUSBPrivate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    GetSchemeType(text.c_str());
    char* uri = nullptr;
    if (createUriForVbrd(text.c_str(), &uri) == 0) {
        // The block is 1024 bytes and always holds a terminated text.
        if (std::strlen(uri) > 1023) {
            __builtin_trap();
        }
        std::free(uri);
    }
    std::string decoded = LocalDecodeUsbAddress(text.c_str());
    // Decoding only ever shortens.
    if (decoded.size() > std::strlen(text.c_str())) {
        __builtin_trap();
    }
    return 0;
}
