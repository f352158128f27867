// One simulated printer on one loopback address: HRMP management requests
// on UDP 47545 (one packet per datagram), the binary-resource channel on
// TCP 9007, a reply cache for resent requests, scripted faults and an event
// log that tests read. The answers themselves come from the model.
#pragma once

#include "simModel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace printersim {

// A fault applied to replies of one opcode (0: any), `count` times (-1:
// always).
struct FaultRule {
    enum class Kind {
        DropReply,     // send nothing
        Delay,         // send after delayMs
        ForeignFirst,  // a packet with another sequence, then the reply
        BadMagicFirst, // a packet with a wrong magic, then the reply
        ForeignOnly,   // only packets with another sequence: `repeat` of them,
                       // `everyMs` apart
        NoStatusFlag,  // the reply with flag bit 0 clear
        Pad,           // the reply followed by `bytes` extra bytes in its datagram
        Truncate,      // the reply cut short by `bytes` bytes
        Duplicate,     // every reply sent twice
    };
    Kind kind = Kind::DropReply;
    uint16_t opcode = 0;
    int count = 1;
    int after = 0; // matching requests answered normally before the fault applies
    int delayMs = 0;
    size_t bytes = 0;
    int repeat = 1;
    int everyMs = 0;
    // With ExecuteMethod: only calls of this method match (0: every call).
    uint16_t method = 0;
};

struct PrinterConfig {
    std::string address = "127.0.0.2";
    uint16_t udpPort = 47545;
    uint16_t tcpPort = 9007;
    // The raw job port opened when measurement mode is switched on (0: any
    // free port).
    uint16_t jobPort = 9100;
    // When set (e.g. "127.255.255.255"), requests sent to this broadcast
    // address are answered too, from the printer's own address.
    std::string broadcastAddress;
    int replyCacheMs = 15000; // how long a reply is kept for a resend
    ModelConfig model;
    std::vector<FaultRule> faults;
};

// What happened, in order.
struct SimEvent {
    // JobReceived: a job connection ended and the job was taken in (its
    // name in `name`, as sent; its bytes not kept here).
    enum class Kind { Request, Executed, Replayed, Reply, Dropped, Connected, JobReceived };
    Kind kind = Kind::Request;
    uint16_t opcode = 0;
    uint16_t sequence = 0;
    bool stream = false;
    std::vector<uint8_t> bytes; // the request, or the datagram sent
    // When it was logged, so that the events of several printers can be
    // ordered against each other.
    std::chrono::steady_clock::time_point at{};
    std::string name{}; // JobReceived: the job's name
};

class SimPrinter {
public:
    explicit SimPrinter(PrinterConfig config);
    ~SimPrinter();
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    // Binds the sockets and starts answering; false with a reason.
    bool start(std::string* error = nullptr);
    // Stops answering and closes every socket.
    void stop();

    const std::string& address() const { return config_.address; }

    // The event log.
    std::vector<SimEvent> events() const;
    void clearEvents();
    // The request bytes received with `opcode`, in order (resends included).
    std::vector<std::vector<uint8_t>> requests(uint16_t opcode) const;
    // How many requests with `opcode` the model has answered (resends that
    // were served from the cache do not count).
    size_t executed(uint16_t opcode) const;
    // How many requests with `opcode` arrived. Counts what a client asked:
    // a new session's first request carries sequence 1 again, and when its
    // socket happens to get a port used within the reply cache's lifetime
    // the answer comes from the cache and is not counted by executed().
    size_t received(uint16_t opcode) const;

    // The raw job port: whether it listens now, every byte it has received
    // (over all connections, in arrival order), and how many job
    // connections were accepted and have ended.
    bool jobPortListening() const;
    std::vector<uint8_t> jobBytes() const;
    size_t jobConnectionsAccepted() const;
    size_t jobConnectionsEnded() const;
    // The jobs received so far, in order (see simMeasureModel.h).
    std::vector<ReceivedJob> receivedJobs() const;
    // Waits until `count` job connections have ended (their senders closed
    // and every byte was read), at most `timeoutMs`; false on time-out.
    bool waitJobConnectionsEnded(size_t count, int timeoutMs) const;

    // Changes while running.
    void addFault(const FaultRule& fault);
    void clearFaults();
    void setScriptedReply(const ScriptedReply& reply);
    void setResource(const Resource& resource);
    // Runs `change` on the model under the printer's lock.
    template <class F>
    void withModel(F&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(model_);
    }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A datagram or stream write waiting for its time.
    struct Outgoing {
        TimePoint due;
        int fd = -1;
        std::vector<uint8_t> peer; // sockaddr bytes; empty on a stream
        std::vector<uint8_t> bytes;
        uint16_t opcode = 0;
        uint16_t sequence = 0;
    };
    // A reply kept for a resent request: same peer, sequence and bytes.
    struct CacheEntry {
        TimePoint expires;
        std::vector<uint8_t> peer;
        uint16_t sequence = 0;
        std::vector<uint8_t> request;
        std::vector<std::vector<uint8_t>> replies;
    };
    struct StreamClient {
        int fd = -1;
        std::vector<uint8_t> buffer;
    };

    void run();
    void onDatagram(int fd);
    void onAccept();
    bool onStreamReadable(StreamClient& client);
    void handle(const std::vector<uint8_t>& bytes, const WireRequest& request, int fd,
                const void* peer, unsigned peerLength, bool stream);
    // A framed packet and how long after the request it goes out.
    struct Timed {
        int delayMs = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Timed> applyFaults(const WireRequest& request,
                                   std::vector<std::vector<uint8_t>> packets);
    void sendNow(const Outgoing& out);
    int openJobPort();
    void closeJobPort();
    void onJobAccept();
    bool onJobReadable(int fd);
    void log(SimEvent event);

    PrinterConfig config_;
    PrinterModel model_;
    mutable std::mutex mutex_;
    std::vector<SimEvent> events_;
    std::vector<CacheEntry> cache_;
    std::vector<Outgoing> pending_;
    std::vector<StreamClient> clients_;
    int udp_ = -1;
    int broadcast_ = -1;
    int listener_ = -1;
    int jobListener_ = -1;
    uint16_t jobListenPort_ = 0;
    std::vector<int> jobClients_;
    std::map<int, std::vector<uint8_t>> jobConnectionBytes_; // by connection
    std::vector<uint8_t> jobBytes_;
    std::atomic<size_t> jobAccepted_{0};
    std::atomic<size_t> jobEnded_{0};
    int wake_[2] = {-1, -1};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace printersim
