// Settings files (defaults domains, Info.plist, Settings.plist) may be edited
// or damaged by anyone: decoding any bytes must give a value or a refusal,
// and a decoded dictionary must take a change and encode again, as a
// defaults write does.

#include "plist/pl_codec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes one input, then changes and re-encodes it in both forms.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace orv::pl;
    DecodeLimits limits;
    limits.maxBytes = 1u << 20;
    Ref<Object> root = decode(bytes, size, nullptr, limits);
    if (!root) {
        return 0;
    }
    Ref<Object> copy = deepCopy(*root);
    if (auto* d = as<Dictionary>(copy.get())) {
        d->set("ShowWizardFirstView", boolean(true));
    }
    std::vector<uint8_t> out;
    encode(*copy, Format::Binary, &out);
    encode(*copy, Format::Xml, &out);
    return 0;
}
