// Printer bytes the plug-in decodes itself: texts in a printer-named charset,
// URI parts, and the media-information table entries.

#include "Calibtation.h"
#include "DVKController.h"
#include "text_encoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    static const int32_t charsets[] = {3, 4, 5, 17, 1000, 106, 0};
    const int32_t charset = charsets[data[0] % 7];
    const int32_t outSize = int32_t(data[1]) + 1;
    const uint8_t* body = data + 2;
    const size_t n = size - 2;

    // Exactly outSize bytes, so a read past the buffer is caught.
    std::vector<char> buffer(size_t(outSize), 0);
    std::memcpy(buffer.data(), body, std::min(n, buffer.size()));
    pontrel::changeEncoding(buffer.data(), int32_t(n), outSize, charset);
    if (buffer[size_t(outSize) - 1] != '\0') {
        __builtin_trap();
    }

    char object[1024];
    pontrel::DVKController::objectStringForDVK(std::string(reinterpret_cast<const char*>(body), n),
                                               object);

    auto dvk = pontrel::DVKControllerAccess::unstarted();
    pontrel::PrinterLink link{dvk.get(), nullptr};
    pontrel::Calibtation calib(link);
    std::vector<uint8_t> exact(body, body + n);
    calib.mitInfoWithData(exact.data(), exact.size());
    return 0;
}
