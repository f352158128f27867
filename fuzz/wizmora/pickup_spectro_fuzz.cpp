// Colorimetry blocks from the printer reach the run's spectra collector
// after the device operator's size check: every block that passes it is
// decoded chart by chart, each chart's records sized from the counts the
// block gives, and turned into the spectral records of the write.
#include "ac_cdl_loader.h"
#include "run_spectro_seq_manager.h"
#include "spectrobin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The colour library as the wizard binds it.
    if (!LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_FUZZ_BRISOL)) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (cdl::refdata::check_block_size(data, size) != cdl::refdata::kOk) {
        return 0;
    }
    orv::wizmora::SpectroSeqManager seq;
    if (seq.pickupSpectro(data)) {
        // No chart RGB values: the write builds every record and stops
        // before any file is written.
        seq.writeFileAndCalcDeltaE();
    }
    return 0;
}
