// The simulated printer's reader of what arrives on its job data channel:
// HRMP job packets (job start with its attribute block, job, binder and
// document attributes, methods, data and job end) as the job-channel tables
// lay them out. Everything here reads outside input: every length is
// checked against what was received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::sim::jobs {

// Job-channel operation codes.
enum JobOp : uint16_t {
    kOpControl17 = 17,
    kOpSetJob = 18,
    kOpJobEnd = 19,
    kOpControl20 = 20,
    kOpSetBinder = 21,
    kOpHeaderOnly22 = 22,
    kOpControl23 = 23,
    kOpSetDocument = 24,
    kOpHeaderOnly25 = 25,
    kOpData = 26,
    kOpMethod = 29,
    kOpJobStart = 107,
};

// Size of the packet header and the flag of a data packet more data follows.
constexpr size_t kPacketHeaderSize = 20;
constexpr uint8_t kFlagMoreData = 0x02;

// One packet as received.
struct JobPacket {
    uint8_t version = 0;
    uint8_t flags = 0;
    uint16_t op = 0;
    uint16_t sequence = 0;
    uint32_t callerWord1 = 0;
    uint32_t callerWord2 = 0;
    uint16_t status = 0;
    uint16_t dataLength = 0;   // bytes after the header
    std::vector<uint8_t> data; // those bytes; empty for data packets, whose
                               // payload is joined into JobStream::data
};

// An attribute: id and value bytes.
struct JobAttribute {
    uint16_t id = 0;
    std::vector<uint8_t> value;
};

// An execute-method packet.
struct JobMethod {
    uint32_t object = 0;
    uint16_t method = 0;
    std::vector<uint8_t> parameters;
};

// A text attribute value: character set, then the text (UTF-8 here).
struct JobText {
    uint16_t charset = 0;
    std::vector<uint8_t> raw; // the text bytes as sent
    std::string utf8;
};

// What one job's packets said.
struct JobStream {
    std::vector<JobPacket> packets;
    bool started = false;                    // control 107 seen
    std::vector<JobAttribute> startBlock;    // attributes of the job-start block
    std::vector<JobAttribute> jobAttributes; // operation 18, in order
    std::vector<JobAttribute> binderAttributes;
    std::vector<JobAttribute> documentAttributes;
    std::vector<JobMethod> methods;
    std::vector<uint8_t> data; // the data packets' payloads joined
    size_t dataPackets = 0;
    bool dataComplete = false; // a data packet without the more-data flag arrived
    bool ended = false;        // control 19 seen

    // The first attribute of that id in the given list, or null.
    static const JobAttribute* find(const std::vector<JobAttribute>& list, uint16_t id);
    // The job name (job-start attribute 4, else job attribute 4).
    std::optional<JobText> jobName() const;
};

// Decodes a whole job; false with a reason for anything malformed. Input
// larger than `maxBytes` is refused.
bool decodeJobPackets(const uint8_t* bytes, size_t length, JobStream* out, std::string* error,
                      size_t maxBytes = size_t{1} << 30);

// Reads a text value (u16 character set, u8 length, bytes) of the job-start
// block or an attribute; character set 1000 is UTF-16 big-endian.
std::optional<JobText> decodeJobText(const std::vector<uint8_t>& value);

} // namespace orv::sim::jobs
