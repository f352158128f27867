// The simulated printer's answers.

#include "simModel.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace printersim {

namespace {

constexpr std::string_view kV2Question = "Support HRMP v2 Operations?";

// Address length byte and address bytes of each endpoint type.
constexpr size_t kType1AddressLength = 6;   // 4 address bytes, u16 port
constexpr size_t kType19AddressLength = 22; // 16 address bytes, u32 scope, u16 port

std::vector<WirePacket> statusOnly(uint16_t status) {
    return statusReply(status);
}

// The printer's state: attribute 282 of the printer object.
constexpr uint32_t kPrinterObject = 601;
constexpr uint16_t kStateAttribute = 282;

// The objects and attributes a Get2 payload asks for: u16 reply limit, u8
// selector flag, u8 selector length, selector, u16 object count, object ids,
// u16 attribute count, attribute ids. False when it is malformed.
bool parseGet2(const std::vector<uint8_t>& p, std::vector<uint32_t>* objects,
               std::vector<uint16_t>* attributes) {
    if (p.size() < 4) {
        return false;
    }
    size_t at = 4 + p[3];
    if (p.size() < at + 2) {
        return false;
    }
    size_t objectCount = readU16(p.data() + at);
    at += 2;
    if (p.size() < at + 4 * objectCount + 2) {
        return false;
    }
    for (size_t i = 0; i < objectCount; ++i, at += 4) {
        objects->push_back(readU32(p.data() + at));
    }
    size_t attributeCount = readU16(p.data() + at);
    at += 2;
    if (p.size() != at + 2 * attributeCount) {
        return false;
    }
    for (size_t i = 0; i < attributeCount; ++i, at += 2) {
        attributes->push_back(readU16(p.data() + at));
    }
    return true;
}

// Whether a Get2 payload asks for `attribute` of `object`.
bool asksFor(const std::vector<uint8_t>& payload, uint32_t object, uint16_t attribute) {
    std::vector<uint32_t> objects;
    std::vector<uint16_t> attributes;
    return parseGet2(payload, &objects, &attributes) &&
           std::find(objects.begin(), objects.end(), object) != objects.end() &&
           std::find(attributes.begin(), attributes.end(), attribute) != attributes.end();
}

} // namespace

// A single status-only packet.
std::vector<WirePacket> statusReply(uint16_t status) {
    return {WirePacket{status, false, {}}};
}

// A status-1 ExecuteMethod reply: object and method of the call, then the
// result bytes.
std::vector<WirePacket> methodReply(const MethodCall& call, const std::vector<uint8_t>& result) {
    WirePacket p;
    appendU32(p.data, call.object);
    appendU16(p.data, call.method);
    p.data.insert(p.data.end(), result.begin(), result.end());
    return {p};
}

// Builds the model and installs every part's handlers.
PrinterModel::PrinterModel(ModelConfig config) : config_(std::move(config)) {
    installDeviceModel(*this);
    installJobModel(*this);
    installControlModel(*this);
    startPollScript(*this);
}

// Registers the answer to every request with `opcode`.
void PrinterModel::onRequest(uint16_t opcode, RequestHandler handler) {
    requestHandlers_[opcode] = std::move(handler);
}

// Registers the answer to ExecuteMethod of `method` on `object`.
void PrinterModel::onMethod(uint32_t object, uint16_t method, MethodHandler handler) {
    methodHandlers_[{object, method}] = std::move(handler);
}

// ExecuteMethod: u32 object, u16 method, input bytes; unknown methods get
// the configured status.
std::vector<WirePacket> PrinterModel::executeMethod(const WireRequest& request) {
    if (request.payload.size() < 6) {
        return statusOnly(config_.unknownStatus);
    }
    MethodCall call;
    call.object = readU32(request.payload.data());
    call.method = readU16(request.payload.data() + 4);
    call.callerWord1 = request.callerWord1;
    call.input.assign(request.payload.begin() + 6, request.payload.end());
    auto it = methodHandlers_.find({call.object, call.method});
    if (it == methodHandlers_.end()) {
        return statusOnly(config_.unknownStatus);
    }
    return it->second(*this, call);
}

// The reply packets to one request.
std::vector<WirePacket> PrinterModel::answer(const WireRequest& request,
                                             const DataEndpoint& endpoint) {
    if (request.opcode == kOpGet2 && asksFor(request.payload, kPrinterObject, kStateAttribute)) {
        if (!config_.polls.steps.empty()) {
            notePollScriptStateRead(*this);
        }
        noteMeasureStateRead(*this);
    }
    for (const auto& r : config_.replies) {
        if (r.opcode == request.opcode && request.payload.size() >= r.match.size() &&
            std::equal(r.match.begin(), r.match.end(), request.payload.begin())) {
            return r.packets;
        }
    }
    auto handler = requestHandlers_.find(request.opcode);
    if (handler != requestHandlers_.end()) {
        return handler->second(*this, request, endpoint);
    }
    switch (request.opcode) {
    case kOpExecuteMethod:
        return executeMethod(request);
    case kOpEcho:
        return echo(request);
    case kOpReserve:
        return reserve(request, endpoint);
    case kOpUnreserve:
        return unreserve(request);
    case kOpAcquireResource:
        return acquire(request);
    case kOpGet2:
        return get2(request);
    default:
        return statusOnly(config_.unknownStatus);
    }
}

// No attributes of their own: the device model fills the store from the
// device facts (simDeviceModel.cpp).
AttributeStore defaultAttributes() {
    return {};
}

// Get2: u16 reply limit, u8 selector flag, u8 selector length, selector,
// u16 object count, object ids, u16 attribute count, attribute ids. The
// reply: u16 answered count, then per object u32 id, u16 attribute count,
// per attribute u16 id, u16 length, value; as many whole objects as fit in
// the limit, at least one.
std::vector<WirePacket> PrinterModel::get2(const WireRequest& request) const {
    const auto& p = request.payload;
    if (p.size() < 2) {
        return statusOnly(config_.unknownStatus);
    }
    size_t limit = readU16(p.data());
    std::vector<uint32_t> objects;
    std::vector<uint16_t> attributes;
    if (!parseGet2(p, &objects, &attributes)) {
        return statusOnly(config_.unknownStatus);
    }
    for (uint32_t object : objects) {
        auto forced = config_.objectStatus.find(object);
        if (forced != config_.objectStatus.end()) {
            return statusOnly(forced->second);
        }
        if (!config_.attributes.count(object)) {
            return statusOnly(config_.missingObjectStatus);
        }
    }
    WirePacket reply;
    appendU16(reply.data, 0);
    uint16_t answered = 0;
    for (uint32_t object : objects) {
        const auto& values = config_.attributes.at(object);
        std::vector<uint8_t> record;
        appendU32(record, object);
        appendU16(record, 0);
        uint16_t present = 0;
        for (uint16_t a : attributes) {
            auto v = values.find(a);
            if (v == values.end()) {
                continue;
            }
            appendU16(record, a);
            appendU16(record, uint16_t(v->second.size()));
            record.insert(record.end(), v->second.begin(), v->second.end());
            ++present;
        }
        record[4] = uint8_t(present >> 8);
        record[5] = uint8_t(present & 0xFF);
        if (answered > 0 && reply.data.size() + record.size() > limit) {
            break;
        }
        reply.data.insert(reply.data.end(), record.begin(), record.end());
        ++answered;
    }
    reply.data[0] = uint8_t(answered >> 8);
    reply.data[1] = uint8_t(answered & 0xFF);
    return {reply};
}

// Echo: no data asks for the protocol version, the v2 question gets the
// configured answer, anything else is echoed back.
std::vector<WirePacket> PrinterModel::echo(const WireRequest& request) const {
    WirePacket p;
    std::string_view asked(reinterpret_cast<const char*>(request.payload.data()),
                           request.payload.size());
    if (request.payload.empty()) {
        p.data = {config_.protocolVersion};
    } else if (asked == kV2Question) {
        p.data.assign(config_.v2Answer.begin(), config_.v2Answer.end());
    } else {
        p.data = request.payload;
    }
    return {p};
}

// Reserve: u16 class, u32 object, u16 type -> the same words and the data
// channel's endpoint of that type.
std::vector<WirePacket> PrinterModel::reserve(const WireRequest& request,
                                              const DataEndpoint& ep) const {
    if (request.payload.size() != 8) {
        return statusOnly(config_.unknownStatus);
    }
    // The data channel is offered as IPv6 (type 19) when asked so, else IPv4.
    uint16_t type = readU16(request.payload.data() + 6) == 19 ? 19 : 1;
    WirePacket p;
    p.data.assign(request.payload.begin(), request.payload.begin() + 6);
    appendU16(p.data, type);
    if (type == 19) {
        appendU8(p.data, kType19AddressLength);
        p.data.insert(p.data.end(), 15, 0);
        appendU8(p.data, 1); // ::1
        appendU32(p.data, 0);
        appendU16(p.data, ep.port);
    } else {
        appendU8(p.data, kType1AddressLength);
        p.data.insert(p.data.end(), ep.ipv4.begin(), ep.ipv4.end());
        appendU16(p.data, ep.port);
    }
    return {p};
}

// Unreserve: the endpoint comes back as it was given.
std::vector<WirePacket> PrinterModel::unreserve(const WireRequest& request) const {
    if (request.payload.size() < 3) {
        return statusOnly(config_.unknownStatus);
    }
    return {WirePacket{1, false, request.payload}};
}

// AcquireResource: the resource in chunks, each with a u32 word in front;
// every packet but the last carries the continued flag.
std::vector<WirePacket> PrinterModel::acquire(const WireRequest& request) const {
    if (request.payload.size() != 4) {
        return statusOnly(config_.unknownStatus);
    }
    uint32_t id = readU32(request.payload.data());
    auto it = std::find_if(config_.resources.begin(), config_.resources.end(),
                           [id](const Resource& r) { return r.id == id; });
    if (it == config_.resources.end()) {
        return statusOnly(config_.unknownStatus);
    }
    std::vector<WirePacket> packets;
    size_t chunk = std::max<size_t>(1, it->chunkSize);
    size_t offset = 0;
    do {
        size_t n = std::min(chunk, it->data.size() - offset);
        WirePacket p;
        appendU32(p.data, id);
        p.data.insert(p.data.end(), it->data.begin() + long(offset),
                      it->data.begin() + long(offset + n));
        offset += n;
        p.continued = offset < it->data.size();
        packets.push_back(std::move(p));
    } while (offset < it->data.size());
    return packets;
}

} // namespace printersim
