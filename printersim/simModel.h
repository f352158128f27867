// The simulated printer's model: what it answers to each request, apart
// from how packets travel (simPrinter) and from faults.
#pragma once

#include "simWire.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace printersim {

// Opcodes the model answers by itself.
constexpr uint16_t kOpEcho = 1;
constexpr uint16_t kOpReserve = 2;
constexpr uint16_t kOpAcquireResource = 49;
constexpr uint16_t kOpUnreserve = 63;

// A canned answer: requests with this opcode whose payload begins with
// `match` get these packets.
struct ScriptedReply {
    uint16_t opcode = 0;
    std::vector<uint8_t> match;
    std::vector<WirePacket> packets;
};

// A binary resource served by AcquireResource, in chunks of `chunkSize`.
struct Resource {
    uint32_t id = 0;
    std::vector<uint8_t> data;
    size_t chunkSize = 1024;
};

struct ModelConfig {
    uint8_t protocolVersion = 16;
    std::string v2Answer = "yes";
    uint16_t unknownStatus = 5; // answer to requests nobody scripted
    std::vector<ScriptedReply> replies;
    std::vector<Resource> resources;
};

// Where the printer's data channel can be reached (for Reserve).
struct DataEndpoint {
    std::array<uint8_t, 4> ipv4{};
    uint16_t port = 9007;
};

class PrinterModel {
public:
    explicit PrinterModel(ModelConfig config) : config_(std::move(config)) {}

    // The reply packets to one request.
    std::vector<WirePacket> answer(const WireRequest& request, const DataEndpoint& endpoint);

    ModelConfig& config() { return config_; }

private:
    std::vector<WirePacket> echo(const WireRequest& request) const;
    std::vector<WirePacket> reserve(const WireRequest& request, const DataEndpoint& ep) const;
    std::vector<WirePacket> unreserve(const WireRequest& request) const;
    std::vector<WirePacket> acquire(const WireRequest& request) const;

    ModelConfig config_;
};

} // namespace printersim
