// Request/reply exchanges per second against the simulated printer on
// loopback, next to raw UDP round trips to a plain echo socket in the same
// run; the ratio says what the codec, the transport and the printer's
// wire handling cost over the bare network path.

#include "DVKCore/hrmpOperations.h"
#include "simPrinter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// One benchmark times two round trips in every iteration, a protocol echo through a bound session
// and then a bare UDP datagram to RawEcho's thread. Alternating them lets a change in machine load
// fall on both sides alike. The printer, the echo thread, the transport and the session are set up
// before the loop, in that order, and the session is released before the transport it was bound
// with. The two summed times become rates, and their ratio is the result.
constexpr const char* kPrinterAddress = "127.0.211.2";
constexpr const char* kEchoAddress = "127.0.211.3";

// A UDP socket bound to address:port.
int udpSocket(const char* address, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return fd;
}

// A plain UDP echo peer on its own thread.
struct RawEcho {
    int fd = udpSocket(kEchoAddress, 47545);
    std::atomic<bool> running{true};
    // Members are initialised in the order they are declared, so the thread has to stay last: it
    // uses fd and running as soon as it starts.
    std::thread thread{[this] {
        uint8_t buf[2048];
        timeval tv{0, 100000};
        // A receive gives up after 100 ms, so the loop looks at running again even when no
        // datagram arrives; without this the join in the destructor could wait forever.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        while (running) {
            sockaddr_in from{};
            // recvfrom overwrites the length, so it is set afresh for each datagram.
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                sendto(fd, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }};
    ~RawEcho() {
        running = false;
        // The thread must have ended before the socket is closed, as it may still be receiving on
        // it.
        thread.join();
        ::close(fd);
    }
};

void BM_ExchangeVersusRawUdp(benchmark::State& state) {
    printersim::PrinterConfig config;
    config.address = kPrinterAddress;
    config.replyCacheMs = 50;
    printersim::SimPrinter printer(config);
    // Checked before the echo thread and the session exist, so returning here leaves nothing to
    // release.
    if (!printer.start()) {
        state.SkipWithError("the simulated printer could not start");
        return;
    }
    RawEcho echo;
    std::string uri = std::string("net:") + kPrinterAddress;
    TavoObject* transport = tavoCreate(uri.c_str());
    HrmpBindRequest bind;
    bind.transportUri = uri.c_str();
    bind.transport = transport;
    uint16_t family = kHrmpFamilyNet;
    int reserved = 0;
    HrmpSession* session = nullptr;
    HRMP_Bind(&bind, &family, &reserved, &session);

    // Left unbound: the system picks a port at the first send, and the echo answers to the address
    // it received from.
    int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(47545);
    inet_pton(AF_INET, kEchoAddress, &to.sin_addr);
    uint8_t probe[20] = {0xCD, 0xCA, 0x10, 0x04, 0, 1};
    uint8_t back[64];

    using Clock = std::chrono::steady_clock;
    Clock::duration exchangeTime{}, rawTime{};
    int64_t failures = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        HrmpEchoRequest request{nullptr, 0};
        HrmpEchoResult result;
        // A failed exchange is counted but its time still goes into exchangeTime, so read the rate
        // together with the failures counter.
        if (HRMP_Echo(session, nullptr, &request, &result) != 1) {
            ++failures;
        }
        // t1 ends the first measurement and starts the second. The library's own timer would cover
        // both together.
        auto t1 = Clock::now();
        sendto(client, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        recv(client, back, sizeof back, 0);
        auto t2 = Clock::now();
        exchangeTime += t1 - t0;
        rawTime += t2 - t1;
    }
    double n = double(state.iterations());
    // 5000 exchanges in 0.5 s are 10,000 per second; with raw trips taking 0.1 s in total, 50,000
    // per second, the ratio is 0.200.
    double exchangeRate = n / std::chrono::duration<double>(exchangeTime).count();
    double rawRate = n / std::chrono::duration<double>(rawTime).count();
    state.counters["exchanges_per_s"] = exchangeRate;
    state.counters["raw_udp_per_s"] = rawRate;
    state.counters["exchange_to_raw"] = exchangeRate / rawRate;
    state.counters["failures"] = double(failures);
    std::printf("exchange-to-raw ratio: %.3f (%.0f exchanges/s, %.0f raw round trips/s)\n",
                exchangeRate / rawRate, exchangeRate, rawRate);
    ::close(client);
    HRMP_Unbind(session);
    tavoDestroy(transport);
}

} // namespace

// A fixed count spares the library its trial runs, each of which would start the printer and print
// a ratio again.
BENCHMARK(BM_ExchangeVersusRawUdp)->Iterations(5000)->UseRealTime();
BENCHMARK_MAIN();
