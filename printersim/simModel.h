// The simulated printer's model: what it answers to each request, apart
// from how packets travel (simPrinter) and from faults.
#pragma once

#include "simControlModel.h"
#include "simJobModel.h"
#include "simMeasureModel.h"
#include "simPollScript.h"
#include "simWire.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

// Opcodes the model answers by itself.
constexpr uint16_t kOpEcho = 1;
constexpr uint16_t kOpReserve = 2;
constexpr uint16_t kOpExecuteMethod = 29;
constexpr uint16_t kOpAcquireResource = 49;
constexpr uint16_t kOpListObjects2 = 114;
constexpr uint16_t kOpUnreserve = 63;
constexpr uint16_t kOpGet2 = 102;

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

// Attribute values by object and attribute id, as they go on the wire.
using AttributeStore = std::map<uint32_t, std::map<uint16_t, std::vector<uint8_t>>>;

// The attributes a printer starts with besides its device facts (none).
AttributeStore defaultAttributes();

// The forms of a ListEx list: a run of data, or Pascal strings.
constexpr uint16_t kListWordData = 24;
constexpr uint16_t kListWordStrings = 25;

// One ink (colorant kind and level in percent).
struct InkLevel {
    uint8_t kind = 0;
    uint8_t level = 0;
};

// One input tray with the medium loaded in it.
struct SimTray {
    uint8_t number = 0;
    std::string name;
    uint8_t type = 5; // 5 roll
    uint8_t alias = 0;
    uint8_t loaded = 0; // load status, 1 loaded
    uint16_t mediumTypeEx = 0;
    uint16_t sizeId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t remaining = 0;
    uint32_t capacity = 0;
    uint8_t mediumType = 1;
};

// A list of object 101 answered by ListEx: its form and its items (the
// strings' characters, or data bytes).
struct SimList {
    uint16_t word = kListWordStrings;
    std::vector<std::vector<uint8_t>> items;
};

// What the printer says about itself; the device model lays these out as
// attribute values and method replies (simDeviceModel.cpp).
struct DeviceFacts {
    DeviceFacts();
    std::string modelName = "Orvane Model A";
    std::string deviceName = "Proof Printer 1";
    std::string deviceNumber = "SN-0042";
    std::string location = "Lab 2";
    std::string firmwareName = "MAIN";
    std::array<uint16_t, 3> firmware{1, 2, 3}; // the main firmware's version words
    uint8_t spectrophotometerState = 0;        // 2: unit unavailable
    uint8_t state = 3;
    uint8_t reason = 0;
    uint8_t online = 1;
    std::vector<uint32_t> detailCodes{0x02000000};
    // The primary code of the state attribute; absent: the first detail code.
    std::optional<uint32_t> primaryCode;
    std::vector<InkLevel> inks;
    uint8_t wasteInk = 20;
    std::vector<SimTray> trays;
    std::map<uint16_t, SimList> lists; // by list key
};

struct ModelConfig {
    uint8_t protocolVersion = 16;
    AttributeStore attributes = defaultAttributes(); // wins over the device facts
    DeviceFacts device;
    // Get2 answers for batches with an object the printer does not know
    // (33 "no such object"); objects listed here answer their own status.
    uint16_t missingObjectStatus = 33;
    std::map<uint32_t, uint16_t> objectStatus;
    std::string v2Answer = "yes";
    uint16_t unknownStatus = 5; // answer to requests nobody scripted
    std::vector<ScriptedReply> replies;
    std::vector<Resource> resources;
    JobModelState jobs = defaultJobState();
    ControlModelState control = defaultControlState();
    // What changes from poll to poll (simPollScript.h); empty: nothing.
    PollScript polls;
    // What the printer does with the jobs it receives (simMeasureModel.h).
    MeasureModelState measure;
};

// Where the printer's data channel can be reached (for Reserve).
struct DataEndpoint {
    std::array<uint8_t, 4> ipv4{};
    uint16_t port = 9007;
};

class PrinterModel;

// ExecuteMethod as it came off the wire: u32 object, u16 method, then the
// method's input bytes.
struct MethodCall {
    uint32_t object = 0;
    uint16_t method = 0;
    uint32_t callerWord1 = 0;
    std::vector<uint8_t> input;
};

// Stateful parts of the model answer through handlers: one per opcode, or
// one per object and method for ExecuteMethod. A handler may keep its own
// state (captured) and reads the configuration through the model. Handlers
// run under the printer's lock.
using RequestHandler =
    std::function<std::vector<WirePacket>(PrinterModel&, const WireRequest&, const DataEndpoint&)>;
using MethodHandler = std::function<std::vector<WirePacket>(PrinterModel&, const MethodCall&)>;

class PrinterModel {
public:
    // Builds the model and installs every part's handlers.
    explicit PrinterModel(ModelConfig config);

    // The reply packets to one request: a scripted reply when one matches,
    // else a handler's answer, else the built-in answers.
    std::vector<WirePacket> answer(const WireRequest& request, const DataEndpoint& endpoint);

    ModelConfig& config() { return config_; }
    const ModelConfig& config() const { return config_; }

    // Registers the answer to every request with `opcode` (replaces an
    // earlier one).
    void onRequest(uint16_t opcode, RequestHandler handler);
    // Registers the answer to ExecuteMethod of `method` on `object`.
    void onMethod(uint32_t object, uint16_t method, MethodHandler handler);

    // Opens (true) or closes (false) the raw job port of the printer that
    // runs this model: the port now listening, 0 after a close, -1 when it
    // cannot listen or no printer runs the model.
    using JobPortControl = std::function<int(bool open)>;
    void setJobPortControl(JobPortControl control) { jobPortControl_ = std::move(control); }
    int jobPort(bool open) { return jobPortControl_ ? jobPortControl_(open) : -1; }

private:
    std::vector<WirePacket> echo(const WireRequest& request) const;
    std::vector<WirePacket> reserve(const WireRequest& request, const DataEndpoint& ep) const;
    std::vector<WirePacket> unreserve(const WireRequest& request) const;
    std::vector<WirePacket> acquire(const WireRequest& request) const;
    std::vector<WirePacket> get2(const WireRequest& request) const;
    std::vector<WirePacket> executeMethod(const WireRequest& request);

    ModelConfig config_;
    std::map<uint16_t, RequestHandler> requestHandlers_;
    std::map<std::pair<uint32_t, uint16_t>, MethodHandler> methodHandlers_;
    JobPortControl jobPortControl_;
};

// One entry of the media-information table: the media type, the panel name
// and the three flag bytes (32-34) the printer reports for it.
struct SimMediumEntry {
    uint32_t type = 0;
    std::string name;
    uint8_t byte32 = 1;
    uint8_t byte33 = 1;
    uint8_t byte34 = 2;
};
// Replaces the media-information table (list 13) with `entries`, in order.
void setMediaTable(DeviceFacts& device, const std::vector<SimMediumEntry>& entries);
// The panel name of `mediaType` in the printer's media table; empty when the
// table has no such medium.
std::string mediumPanelName(const DeviceFacts& device, uint32_t mediaType);

// Each part of the printer's behaviour installs its handlers here; every
// part lives in its own source file.
void installDeviceModel(PrinterModel& model);  // device facts, inks, media, trays
void installJobModel(PrinterModel& model);     // jobs, documents, file boxes
void installControlModel(PrinterModel& model); // settings, controls, modes, calibration
// Rewrites the attributes that show the device facts a poll script changes
// (state and detail codes, ink levels, units) from the facts.
void publishDeviceState(PrinterModel& model);
std::vector<WirePacket> statusReply(uint16_t status);
// A status-1 ExecuteMethod reply: u32 object and u16 method of the call,
// then the result bytes.
std::vector<WirePacket> methodReply(const MethodCall& call, const std::vector<uint8_t>& result);

} // namespace printersim
