// Packets first, then the stream inside them.
#include "jobDecode.h"

namespace orv::sim::jobs {

// Splits the job into packets, then decodes the joined data payload as one VOLQ stream.
bool decodeJob(const uint8_t* bytes, size_t length, DecodedJob* out, std::string* error,
               const VolqLimits& limits) {
    *out = DecodedJob{};
    if (!decodeJobPackets(bytes, length, &out->packets, error))
        return false;
    // Stream bytes must be closed by a packet without the more-data flag; a job without any goes
    // on and yields an empty document.
    if (!out->packets.data.empty() && !out->packets.dataComplete) {
        if (error != nullptr)
            *error = "job data end before their last packet";
        return false;
    }
    return decodeVolq(out->packets.data.data(), out->packets.data.size(), &out->volq, error,
                      limits);
}

} // namespace orv::sim::jobs
