// Fuzzes the media-information library's table reader: a media-information
// file becomes the flat image, and every call then walks that image.

#include "mivo_image.h"
#include "mivoapi2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Asks everything the image holds, the way the media wrapper does.
void walk(void* d) {
    int count = mivo3FilterMediumHint(d, MIVO_HINT_LISTED, 1);
    // Medium numbers start at 1. The count derives from fuzzed data, so the cap of 64 bounds the
    // time one input can take.
    for (int n = 1; n <= count && n <= 64; ++n) {
        uint16_t id = 0;
        if (!mivo3MediumID(d, n, &id)) {
            continue;
        }
        uint32_t hrmp = 0, mask = 0, hint = 0, info = 0;
        mivo3HrmpID(d, id, &hrmp);
        char name[MIVO_NAME_SIZE];
        for (const char* lang : {"EN", "JA", "SC", "KO", "RU"}) {
            mivo3MediumString(d, id, lang, name);
        }
        mivo3OptimizeMode(d, id, 0, &mask);
        mivo3OptimizeMode(d, id, 1, &mask);
        mivo3PaperSource(d, id, 1);
        mivo3PaperSource(d, id, 0);
        for (uint16_t mode : {1, 2, 4}) {
            uint16_t def[3];
            // Asked before the filter, so the default parameters are also requested for modes the
            // filter then refuses.
            mivo3OptimizeModeDefParam(d, id, mode, def);
            // The calls below name no mode, so they are made only once the filter has accepted
            // this one.
            if (!mivo3FilterOptimizeMode(d, id, mode)) {
                continue;
            }
            mivo3OptimizeModeHint(d, id, &hint);
            uint16_t methods = mivo3SupportedPrintMethod(d, id);
            for (uint16_t method : {1, 2, 4}) {
                // The methods are bits: a mask of 5 lets 1 and 4 through and skips 2.
                if (!(methods & method)) {
                    continue;
                }
                // Each answer feeds the next call unchecked: the resolution goes into the halftone
                // query, and both join the method in the ICC key.
                uint16_t res = mivo3SupportedResolution(d, id, method);
                uint16_t ht = mivo3SupportedHalfTone(d, id, method, res);
                uint16_t param[4], rh = 0;
                mivo3SupportedResoParam(d, id, method, res, param);
                mivo3ResolutionHint(d, id, method, res, &rh);
                uint16_t icc[3] = {method, res, ht};
                char iccName[MIVO_ICC_NAME_SIZE];
                mivo3OutputICC(d, id, icc, &info, iccName);
            }
        }
    }
    // A second filter, with another hint and argument, runs after the walk, so it cannot disturb
    // the loop's numbering.
    mivo3FilterMediumHint(d, MIVO_HINT_PROOF, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    if (orv::mivo2::buildImageFromBytes(data, size, &image, nullptr)) {
        walk(image.data());
    }
    return 0;
}
