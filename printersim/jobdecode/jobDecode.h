// A whole job as the simulated printer receives it on its job channel:
// the packets and the VOLQ stream their data carry.
#pragma once

#include "jobPackets.h"
#include "volqStream.h"

namespace orv::sim::jobs {

struct DecodedJob {
    JobStream packets;
    VolqDocument volq;
};

// Decodes the packets, then the stream their data packets carry; false with
// a reason for anything malformed.
bool decodeJob(const uint8_t* bytes, size_t length, DecodedJob* out, std::string* error,
               const VolqLimits& limits = {});

} // namespace orv::sim::jobs
