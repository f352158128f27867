// The console's start-up read of 100 simulated printers (one process serving
// 127.0.213.1-100) through the real printer controller plug-in: walked by the
// device threads and the mediator, one worker after another as the console
// does it, next to the same reads made through the device operator in a
// plain loop, in the same run. The pauses before each session go through a
// virtual clock (they are a fixed wait by design, not a cost of the
// mediator); the gate poll only yields. Prints the ratio (plain loop /
// mediator, 1 or a little below when the mediator adds little) and the time
// per printer.

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_identifiers.h"
#include "ac_sleep_clock.h"
#include "bench_ratio.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"
#include "simPrinter.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orv;
using namespace orv::consolva;
using namespace std::chrono_literals;

constexpr int kPrinters = 100;
// Calibration information of a medium: its own, and the common one.
constexpr int32_t kCalibrationOwn = 1;
constexpr int32_t kCalibrationCommon = 2;

// The printer object's model name (character set 3) and serial number.
constexpr uint32_t kObjectDevice = 101;
constexpr uint16_t kAttrModel = 1056;
constexpr uint16_t kAttrSerial = 1071;

std::vector<uint8_t> pascal(const std::string& s, std::vector<uint8_t> prefix = {}) {
    prefix.push_back(uint8_t(s.size()));
    prefix.insert(prefix.end(), s.begin(), s.end());
    return prefix;
}

std::string printerAddress(int i) {
    return "127.0.213." + std::to_string(i + 1);
}

// The printers, the bound plug-in and a registry holding one entry each.
struct Rig {
    std::string folder;
    std::vector<std::unique_ptr<printersim::SimPrinter>> printers;
    std::unique_ptr<QVCAPrinterManager> registry;
    std::vector<QString> ids;
    std::string error;

    Rig() {
        char dir[] = "/tmp/startup-read-bench-XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        setenv("ORVANE_DVK_STORAGE", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        if (!BDLWRAP_initProcAddressFromBunlde(ORVANE_BENCH_PONTREL)) {
            error = "the printer controller plug-in does not bind";
            return;
        }
        RegistryServices services;
        services.app = {folder + "/Consolva.app", app::MainUIAppIdentifier};
        services.queues = [](std::vector<SystemQueue>*) { return false; };
        services.queueAddress = [](const QString&) {
            return std::optional<std::pair<QString, QString>>();
        };
        services.search = [](const s_searchInfo&, bool*) { return QByteArray(); };
        services.canUSBSearch = [] { return false; };
        services.idSeed = [] { return 7u; };
        services.now = [] { return QDateTime::currentDateTimeUtc(); };
        registry = std::make_unique<QVCAPrinterManager>(services);
        for (int i = 0; i < kPrinters; ++i) {
            // The printer at each address is the model and serial its entry
            // names, or the read stops at "another device".
            const std::string serial = "SN" + std::to_string(i);
            printersim::PrinterConfig config;
            config.address = printerAddress(i);
            config.model.attributes[kObjectDevice][kAttrModel] = pascal("Lmx T7200", {0, 3});
            config.model.attributes[kObjectDevice][kAttrSerial] = pascal(serial);
            auto printer = std::make_unique<printersim::SimPrinter>(config);
            if (!printer->start(&error)) {
                return;
            }
            printers.push_back(std::move(printer));
            ids.push_back(registry->appendManagementPrinter(
                {{kPM_FriendlyNameKey, ""},
                 {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                 {kPM_ModelNameKey, "Lmx T7200"},
                 {kPM_SerialNumberKey, QString::fromStdString(serial)},
                 {kPM_ConnectionAddressKey, QString::fromStdString(printerAddress(i))}}));
        }
    }
    ~Rig() {
        for (auto& p : printers) {
            p->stop();
        }
        registry.reset();
        BDLWRAP_disposeProcAddressFromBunlde();
        std::filesystem::remove_all(folder);
    }
};

Rig* rig = nullptr;

// Starts the next printer's start-up read when told the last one ended,
// as the console's walk does.
class Walk : public DVKThreadSender {
public:
    Walk(DVKThreadProcs& procs, const std::vector<QString>& ids) : procs_(procs), ids_(ids) {}
    void begin() { startNext(); }
    void acqireNextPrinter(bool cancelled) override {
        if (!cancelled && next_ < ids_.size()) {
            startNext();
        } else {
            loop.quit(); // the walk is over
        }
    }
    // The main thread's event loop, as the console runs it during the walk.
    QEventLoop loop;
    int failures = 0;

private:
    void startNext() {
        if (next_ >= ids_.size()) {
            return;
        }
        const QString& id = ids_[next_++];
        auto op = app::DVKOperator::create();
        if (!op || !procs_.createAddress(op.get(), id)) {
            ++failures;
            return;
        }
        auto data = std::make_unique<DVKThreadProcsData>();
        data->setDVKInfo(this, std::move(op), nullptr, id, std::nullopt, true);
        procs_.start(DVKThreadProcs::Procedure::ApplicationStarted, std::move(data));
    }
    DVKThreadProcs& procs_;
    const std::vector<QString>& ids_;
    size_t next_ = 0;
};

void BM_StartupThroughMediator(benchmark::State& state) {
    if (!rig->error.empty()) {
        state.SkipWithError(rig->error.c_str());
        return;
    }
    app::VirtualSleepClock clock;
    clock.setHook([](size_t, app::SleepClock::Duration d) {
        if (d == 100ms) {
            std::this_thread::yield(); // the gate poll: let the releasing main thread run
        }
    });
    for (auto _ : state) {
        DVKThreadProcs procs(*rig->registry, &clock);
        // The simulated printers answer no echo request.
        procs.setReachability([](auto*, auto*, const QString&) { return true; });
        Walk walk(procs, rig->ids);
        walk.begin();
        if (!walk.failures) {
            walk.loop.exec();
        }
        procs.waitForAll(); // the last worker's own ending
        if (walk.failures) {
            state.SkipWithError("a printer address could not be made");
            return;
        }
    }
    for (const QString& id : rig->ids) {
        if (rig->registry->PrinterListState(id) != kListStateRead) {
            state.SkipWithError("a printer was not read");
            return;
        }
    }
    state.counters["per_printer"] = benchmark::Counter(
        kPrinters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reads of the start-up procedure, in its order, straight through the
// device operator.
bool readDirectly(const QString& id) {
    auto op = app::DVKOperator::create();
    const QByteArray address = rig->registry->printerObjectName(id).toUtf8();
    const s_prnConnectionInfo info{kPM_ConTypeNameIPv4, address.constData(), "", nullptr};
    if (!op || op->createPrinterAddress(&info) != kPrinterResultSuccess ||
        op->executeAdminOpen() != kPrinterResultSuccess) {
        return false;
    }
    bool ok = true;
    const auto read = [&](PrinterResultCode rc) { ok = ok && rc == kPrinterResultSuccess; };
    s_prnBasicInfo basic{};
    read(op->basicInformation(&basic, false));
    int32_t detail = 0, st = 0, reason = 0;
    read(op->ComponentInfo(&detail, &st, &reason, false));
    int32_t* codes = nullptr;
    int32_t codeCount = 0;
    read(op->PrinterDetailCodeList(&codes, &codeCount, false));
    op->DeletePrinterDetailCode();
    s_media media{};
    read(op->loadedMediaInfo(&media, false));
    s_mit_media_info* table = nullptr;
    int32_t count = 0;
    read(op->mitMediaInfo(&table, &count, false));
    std::vector<s_mit_media_info> entries;
    if (table && count > 0) {
        entries.assign(table, table + count);
    }
    op->disposeMitMediaInfo();
    const int32_t lang = app::DVKOperator::langCode();
    for (size_t i = 0; i < entries.size(); ++i) {
        s_calibration calibration{};
        if (i == 0) {
            read(op->calibrationInfo(entries[i].mediaType, lang, kCalibrationCommon, false,
                                     &calibration));
        }
        read(op->calibrationInfo(entries[i].mediaType, lang, kCalibrationOwn, false, &calibration));
    }
    s_cchk_schedule schedule{};
    read(op->calibrationSchedule(&schedule, false));
    op->executeAdminClose();
    return ok;
}

void BM_StartupPlainLoop(benchmark::State& state) {
    if (!rig->error.empty()) {
        state.SkipWithError(rig->error.c_str());
        return;
    }
    for (auto _ : state) {
        for (const QString& id : rig->ids) {
            if (!readDirectly(id)) {
                state.SkipWithError("a printer could not be read");
                return;
            }
        }
    }
    state.counters["per_printer"] = benchmark::Counter(
        kPrinters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_StartupThroughMediator)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_StartupPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Rig r;
    rig = &r;
    return orv::bench::runWithRatios(argc, argv,
                                     {{"Start-up read of 100 printers", "BM_StartupThroughMediator",
                                       "BM_StartupPlainLoop", "plain device-operator loop", true}});
}
