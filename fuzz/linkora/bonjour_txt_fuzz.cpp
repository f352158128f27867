// A Bonjour printer's TXT record is outside input: the model named in it
// becomes a discovery record's text. Any bytes give a model or none.

#include "DVKLibrary/bonjour_search.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string model = dvk::LocalModelFromTXT(bytes, size);
    // The model is a slice of the record, never longer than it.
    if (model.size() > size) {
        __builtin_trap();
    }
    return 0;
}
