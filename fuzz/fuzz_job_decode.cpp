// The simulated printer's job-channel decoder over arbitrary bytes: job
// packets when the input starts like a packet, the bare VOLQ stream
// otherwise (the label and print jobs reach it both ways).
#include "jobDecode.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace jobs = orv::sim::jobs;
    std::string error;
    jobs::VolqLimits limits;
    limits.maxDecodedBytes = size_t{16} << 20;
    limits.maxRowBytes = size_t{1} << 16;
    if (size >= 2 && data[0] == 0xCD && data[1] == 0xCA) {
        jobs::DecodedJob job;
        jobs::decodeJob(data, size, &job, &error, limits);
        job.packets.jobName();
    } else {
        jobs::VolqDocument document;
        jobs::decodeVolq(data, size, &document, &error, limits);
    }
    return 0;
}
