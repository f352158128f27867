// The device operator's chunked job send through the real printer
// controller plug-in to the simulated printer's job port, next to the same
// bytes written straight into a TCP connection to that port in the same
// run: with the settings' pause after every block, and without it (what the
// plug-in, the device service and the transport cost over the bare path).

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "simPrinter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPrinterAddress = "127.0.212.2";
constexpr uint16_t kJobPort = 9100;
constexpr size_t kJobSize = 1 << 20;

// The printer in measurement mode and an operator bound to it, for the run.
struct Rig {
    std::string folder;
    std::string job;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<orv::app::DVKOperator> op;
    std::string error;

    Rig() {
        char dir[] = "/tmp/job-send-bench-XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        setenv("ORVANE_DVK_STORAGE", folder.c_str(), 1);
        job = folder + "/job.prn";
        std::vector<char> bytes(kJobSize);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = char(i * 7);
        }
        std::ofstream(job, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        if (!BDLWRAP_initProcAddressFromBunlde(ORVANE_BENCH_PONTREL)) {
            error = "the printer controller plug-in does not bind";
            return;
        }
        printersim::PrinterConfig config;
        config.address = kPrinterAddress;
        printer = std::make_unique<printersim::SimPrinter>(config);
        if (!printer->start(&error)) {
            return;
        }
        op = orv::app::DVKOperator::create();
        const s_prnConnectionInfo info{"IPv4", kPrinterAddress, "", nullptr};
        int32_t result = 0;
        if (!op || op->createPrinterAddress(&info) != kPrinterResultSuccess ||
            op->ChangeMode(true, &result, true) != kPrinterResultSuccess || result != 1) {
            error = "measurement mode could not be entered";
        }
    }
    ~Rig() {
        op.reset();
        if (printer) {
            printer->stop();
        }
        BDLWRAP_disposeProcAddressFromBunlde();
        std::remove(job.c_str());
        rmdir(folder.c_str());
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

// Writes the job file's bytes into one TCP connection to the job port.
bool rawSend(const std::vector<char>& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kJobPort);
    inet_pton(AF_INET, kPrinterAddress, &to.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    for (size_t sent = 0; ok && sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        sent += ok ? size_t(n) : 0;
    }
    ::close(fd);
    return ok;
}

// A 1 MB job by the operator with a pause of state.range(0) microseconds
// after every block, timed against the same bytes sent raw.
void BM_JobSendVersusRawTcp(benchmark::State& state) {
    Rig& r = rig();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    std::vector<char> bytes(kJobSize);
    std::ifstream(r.job, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    orv::app::JobSendTuning tuning;
    tuning.sleepMicroseconds = uint32_t(state.range(0));
    const auto pause = [](uint32_t us) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    };

    using Clock = std::chrono::steady_clock;
    Clock::duration operatorTime{}, rawTime{};
    int64_t failures = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        failures += r.op->jobSend(r.job, tuning, pause) != kPrinterResultSuccess;
        const auto t1 = Clock::now();
        failures += !rawSend(bytes);
        const auto t2 = Clock::now();
        operatorTime += t1 - t0;
        rawTime += t2 - t1;
    }
    const double n = double(state.iterations());
    const double operatorSeconds = std::chrono::duration<double>(operatorTime).count() / n;
    const double rawSeconds = std::chrono::duration<double>(rawTime).count() / n;
    state.counters["operator_s_per_MB"] = operatorSeconds;
    state.counters["raw_s_per_MB"] = rawSeconds;
    state.counters["failures"] = double(failures);
    std::printf(
        "pause %lld us: %.3f s per MB through the operator, %.4f s raw (raw / ours = %.3f)\n",
        static_cast<long long>(state.range(0)), operatorSeconds, rawSeconds,
        rawSeconds / operatorSeconds);
}

} // namespace

// The settings' pause (20 ms) and none.
BENCHMARK(BM_JobSendVersusRawTcp)->Arg(20000)->Arg(0)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
