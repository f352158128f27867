// The plug-in's printer questions asked of a simulated printer through the
// device-service wrapper and the real device-service library: status,
// measurement mode with a job on the announced port, jobs, colorimetry,
// calibration and colour check, and the wrapper's retries.

#include "Calibtation.h"
#include "ColorimetryData.h"
#include "JobManager.h"
#include "PrinterMode.h"
#include "PrinterStatus.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace pontrel;

namespace {

// Management sessions the printer was asked to open: each one asks whether
// it speaks the second protocol version (an echo that carries text).
size_t sessionsTried(const printersim::SimPrinter& sim) {
    constexpr size_t kHeaderSize = 20;
    size_t n = 0;
    for (const auto& request : sim.requests(printersim::kOpEcho)) {
        n += request.size() > kHeaderSize ? 1 : 0;
    }
    return n;
}

// A simulated printer with the configuration a test chose, and an
// administration session on it through the wrapper.
struct SimPrinterQuestions : ::testing::Test {
    void SetUp() override {
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("pq").c_str(), 1);
        config.address = orv::test::loopbackAddress(2);
    }
    void TearDown() override { close(); }

    // Starts the printer and the device service (session tries without a pause).
    void start() {
        sim = std::make_unique<printersim::SimPrinter>(config);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        dvk = DVKController::create();
        ASSERT_NE(dvk, nullptr);
        dvk->setOpenRetryPause(std::chrono::milliseconds(0));
    }
    // Starts both and opens the session on the printer's device URI.
    void open() {
        ASSERT_NO_FATAL_FAILURE(start());
        const std::string uri = "lpd://" + config.address + "/";
        PrinterInterfaceType type = 0;
        char connection[kPrinterNameBufferSize] = {};
        char object[kPrinterNameBufferSize] = {};
        address = dvk->createPrinterAddressWithURI(uri.c_str(), &type, connection, object);
        ASSERT_NE(address, nullptr);
        link.dvk = dvk.get();
        ASSERT_EQ(dvk->executeAdminOpen(address, &link.context), kPrinterResultSuccess);
    }
    void close() {
        if (dvk) {
            dvk->executeAdminClose(link.context);
            link.context = nullptr;
            dvk->disposePrinterAddress(address);
            address = nullptr;
            dvk.reset();
        }
        if (sim) {
            sim->stop();
            sim.reset();
        }
    }
    // Runs `change` on the running printer's model.
    void withModel(const std::function<void(printersim::PrinterModel&)>& change) {
        sim->withModel(change);
    }

    printersim::PrinterConfig config;
    std::unique_ptr<printersim::SimPrinter> sim;
    std::unique_ptr<DVKController> dvk;
    CLibPrinterAddress* address = nullptr;
    PrinterLink link;
};

// ---------------------------------------------------------------- status

TEST_F(SimPrinterQuestions, StatusOfAReadyPrinter) {
    // The location in ISO-8859-1 (charset 4): "Salle \xE9".
    config.model.attributes[101][1039] = {0, 4, 7, 'S', 'a', 'l', 'l', 'e', ' ', 0xE9};
    ASSERT_NO_FATAL_FAILURE(open());
    PrinterStatus status(link);
    s_printerState all{};
    ASSERT_EQ(checkAllStatus(status, &all), kPrinterResultSuccess);
    EXPECT_EQ(all.printerState, 3);
    EXPECT_EQ(all.detailCode, 0x02000000);
    EXPECT_EQ(all.modeState, 2); // 2: not in measurement mode
    EXPECT_EQ(all.loadStatus, 1);
    EXPECT_EQ(all.inkState, 0);
    EXPECT_EQ(all.unitState, 0);

    uint8_t online = 9;
    EXPECT_EQ(printerOnline(status, &online), kPrinterResultSuccess);
    EXPECT_EQ(online, 1);
    int32_t code = 0, state = 0, reason = 9;
    EXPECT_EQ(getComponentInfo(status, &code, &state, &reason), kPrinterResultSuccess);
    EXPECT_EQ(code, 0x02000000);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(reason, 0);
    const int32_t* list = nullptr;
    int32_t count = 0;
    ASSERT_EQ(printerStatusList(status, &list, &count), kPrinterResultSuccess);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0], 0x02000000);

    s_media media{};
    ASSERT_EQ(printerLoadMediaInfo(status, &media), kPrinterResultSuccess);
    EXPECT_EQ(media.trayAlias, 201);
    EXPECT_EQ(media.loadStatus, 1);
    EXPECT_EQ(media.mediumCode, 0x0012);
    EXPECT_DOUBLE_EQ(media.paperAmount, 45.2);

    s_prnBasicInfo basic{};
    ASSERT_EQ(printerBasicInfo(status, &basic), kPrinterResultSuccess);
    EXPECT_STREQ(basic.model, "Orvane Model A");
    EXPECT_STREQ(basic.location, "Salle \xC3\xA9");
    EXPECT_STREQ(basic.serial, "SN-0042");
    EXPECT_EQ(basic.firmVersion, 2 * 65536 + 3); // main firmware 1.2.3
    EXPECT_EQ(basic.unitAvailable, 1);

    s_sensorInfo sensor{};
    ASSERT_EQ(printerSensorInfo(status, &sensor), kPrinterResultSuccess);
    ASSERT_NE(sensor.sensorSerialStr, nullptr);
    EXPECT_STREQ(sensor.sensorSerialStr, "SP-100234");
    ASSERT_NE(sensor.whiteTileSerialStr, nullptr);
    EXPECT_STREQ(sensor.whiteTileSerialStr, "WT-5521");

    s_searchPrnterInfo search{};
    ASSERT_EQ(printerModelAndNumber(status, &search), kPrinterResultSuccess);
    EXPECT_STREQ(search.model, "Orvane Model A");
    EXPECT_STREQ(search.serial, "SN-0042");
    EXPECT_EQ(search.unitAvailable, 1);
}

// Printers in other states, each answered through the same questions.
TEST_F(SimPrinterQuestions, StatusTable) {
    using printersim::DeviceFacts;
    struct Case {
        const char* what;
        std::function<void(DeviceFacts&)> facts;
        int32_t inkState;
        int32_t unitState;
        uint8_t unitAvailable;
        uint8_t online;
        int32_t loadStatus; // in the all-state record
        int32_t loadResult; // of the loaded-medium question
        uint32_t detail;
    } cases[] = {
        {"one ink low", [](DeviceFacts& f) { f.inks[2].level = 15; }, kPrinterInkLow, 0, 1, 1, 1, 0,
         0x02000000},
        {"one ink empty, another low",
         [](DeviceFacts& f) {
             f.inks[0].level = 0;
             f.inks[1].level = 10;
         },
         kPrinterInkEmpty, 0, 1, 1, 1, 0, 0x02000000},
        {"a level out of range", [](DeviceFacts& f) { f.inks[3].level = 120; },
         kPrinterInkOutOfRange, 0, 1, 1, 1, 0, 0x02000000},
        {"unit unavailable", [](DeviceFacts& f) { f.spectrophotometerState = 2; }, 0, 2, 0, 1, 1, 0,
         0x02000000},
        {"nothing loaded",
         [](DeviceFacts& f) {
             for (auto& t : f.trays) {
                 t.loaded = 0;
             }
         },
         0, 0, 1, 1, 0, kPrinterResultNoMedia, 0x02000000},
        {"error, primary among the codes",
         [](DeviceFacts& f) {
             f.detailCodes = {0x03010000, 0x02000000};
         },
         0, 0, 1, 1, 1, 0, 0x03010000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.model.device = DeviceFacts();
        c.facts(config.model.device);
        ASSERT_NO_FATAL_FAILURE(open());
        PrinterStatus status(link);
        s_printerState all{};
        ASSERT_EQ(checkAllStatus(status, &all), kPrinterResultSuccess);
        EXPECT_EQ(all.inkState, c.inkState);
        EXPECT_EQ(all.unitState, c.unitState);
        EXPECT_EQ(all.loadStatus, c.loadStatus);
        EXPECT_EQ(uint32_t(all.detailCode), c.detail);
        uint8_t available = 9, online = 9;
        EXPECT_EQ(printerUnitAvailable(status, &available), kPrinterResultSuccess);
        EXPECT_EQ(available, c.unitAvailable);
        EXPECT_EQ(printerOnline(status, &online), kPrinterResultSuccess);
        EXPECT_EQ(online, c.online);
        s_media media{};
        EXPECT_EQ(printerLoadMediaInfo(status, &media), c.loadResult);
        close();
    }
}

// An off-line printer is not on line; a state read that the printer
// refuses (the device service then answers "FAILURE") is not read as on
// line either, and the all-state record stays at its preset.
TEST_F(SimPrinterQuestions, OffLineAndARefusedStateRead) {
    config.model.device.online = 3;
    ASSERT_NO_FATAL_FAILURE(open());
    PrinterStatus status(link);
    uint8_t online = 9;
    EXPECT_EQ(printerOnline(status, &online), kPrinterResultSuccess);
    EXPECT_EQ(online, 0);

    // Refused both ways an attribute can be read (Get2, and GetListElement
    // after a refused Get2).
    constexpr uint16_t kRefused = 16;
    constexpr uint16_t kOpGetListElement = 103;
    for (uint16_t op : {printersim::kOpGet2, kOpGetListElement}) {
        sim->setScriptedReply({op, {}, printersim::statusReply(kRefused)});
    }
    online = 9;
    EXPECT_EQ(printerOnline(status, &online), kPrinterResultFailed);
    EXPECT_EQ(online, 0);
    s_printerState all{};
    EXPECT_NE(checkAllStatus(status, &all), kPrinterResultSuccess);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&all);
    for (size_t i = 0; i < sizeof all; ++i) {
        EXPECT_EQ(bytes[i], 7) << i;
    }
}

// ---------------------------------------------------------------- jobs

// The job list with a UCS-2 name, the remaining time, the last job's
// completion record, and the detail code that the listed jobs raise.
TEST_F(SimPrinterQuestions, JobListRemainingTimeAndCompletion) {
    config.model.jobs.remain.currentPageTime = 42;
    config.model.jobs.completion = {2, 7, 0x1001, 3, "Poster A1", 3, ""};
    ASSERT_NO_FATAL_FAILURE(open());
    JobManager jobs(link);
    ASSERT_EQ(jobs.valuesFromPrinter(kItemJobList, nullptr), kPrinterResultSuccess);
    int32_t count = 0;
    const s_jobInfo* list = jobs.jobInfoAndCount(&count);
    ASSERT_EQ(count, 2); // the printing jobs; a stored file is not one
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0].jobHandle, 0x1001);
    EXPECT_EQ(list[0].jobStatus, 5);
    EXPECT_EQ(list[0].jobReason, 1);
    EXPECT_STREQ(list[0].jobName, "Poster A1");
    EXPECT_STREQ(list[0].jobDetailName, "poster-a1.pdf");
    EXPECT_EQ(list[1].jobHandle, 0x1002);
    EXPECT_EQ(list[1].jobNameCode, 1000);
    EXPECT_STREQ(list[1].jobName, "Label"); // from UCS-2

    int32_t remain = -1;
    ASSERT_EQ(jobs.valuesFromPrinter(kItemRemainTime, &remain), kPrinterResultSuccess);
    EXPECT_EQ(remain, 42);

    s_jobCompleteInfo done{};
    ASSERT_EQ(jobs.valuesFromPrinter(kItemJobCompleteInfo, &done), kPrinterResultSuccess);
    EXPECT_EQ(done.jobHandle, 0x1001);
    EXPECT_EQ(done.state, 2);
    EXPECT_EQ(done.detailedReason, 7);
    EXPECT_STREQ(done.jobName, "Poster A1");
}

// No jobs: a count of 0 and no list.
TEST_F(SimPrinterQuestions, NoJobs) {
    config.model.jobs.jobs.clear();
    ASSERT_NO_FATAL_FAILURE(open());
    JobManager jobs(link);
    ASSERT_EQ(jobs.valuesFromPrinter(kItemJobList, nullptr), kPrinterResultSuccess);
    int32_t count = -1;
    EXPECT_EQ(jobs.jobInfoAndCount(&count), nullptr);
    EXPECT_EQ(count, 0);
}

// A cancel the printer does takes the job off the list; one it refuses (a
// job it does not have) is a failure, never a success.
TEST_F(SimPrinterQuestions, CancelAndRefusedCancel) {
    ASSERT_NO_FATAL_FAILURE(open());
    JobManager jobs(link);
    EXPECT_EQ(jobs.executeJobCancel(0x1002), kPrinterResultSuccess);
    ASSERT_EQ(jobs.valuesFromPrinter(kItemJobList, nullptr), kPrinterResultSuccess);
    int32_t count = 0;
    const s_jobInfo* list = jobs.jobInfoAndCount(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].jobHandle, 0x1001);
    EXPECT_NE(jobs.executeJobCancel(0x7777), kPrinterResultSuccess);
    constexpr uint16_t kOpCancelJob = 31;
    EXPECT_EQ(sim->executed(kOpCancelJob), 2u);
}

// ---------------------------------------------------------- colorimetry

// The measured block is fetched once (in several continued packets) and
// kept until deleted; a delete fetches it again.
TEST_F(SimPrinterQuestions, ColorimetryFetchedOnceUntilDeleted) {
    printersim::Resource block;
    block.id = kColorimetryResource;
    block.data.resize(5000);
    for (size_t i = 0; i < block.data.size(); ++i) {
        block.data[i] = uint8_t(i * 7 + 3);
    }
    block.chunkSize = 1200;
    config.model.resources = {block};
    ASSERT_NO_FATAL_FAILURE(open());
    ColorimetryData data(link);
    int32_t size = 0;
    ASSERT_EQ(colorimetryDataSize(data, &size), kPrinterResultSuccess);
    ASSERT_EQ(size, 5000);
    const size_t fetches = sim->executed(printersim::kOpAcquireResource);
    EXPECT_GE(fetches, 1u);
    const void* bytes = nullptr;
    ASSERT_EQ(colorimetryData(data, &bytes), kPrinterResultSuccess);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, block.data.data(), block.data.size()), 0);
    EXPECT_EQ(sim->executed(printersim::kOpAcquireResource), fetches); // from the cache
    data.deleteColorimetryData();
    ASSERT_EQ(colorimetryDataSize(data, &size), kPrinterResultSuccess);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(sim->executed(printersim::kOpAcquireResource), 2 * fetches);
}

// ------------------------------------------------------ measurement mode

// Mode on names port 9100; the measurement job sent there arrives whole;
// mode off forgets the port and the printer closes it.
TEST_F(SimPrinterQuestions, MeasurementModeOnJobAndOff) {
    ASSERT_NO_FATAL_FAILURE(open());
    PrinterMode mode(link);
    PrinterStatus status(link);
    int32_t result = 0, state = -1;
    ASSERT_EQ(changeMode(mode, kItemChangeModeOn, &result), kPrinterResultSuccess);
    EXPECT_EQ(result, kModeChangeDone);
    EXPECT_EQ(mode.port(), 9100);
    EXPECT_EQ(mode.channel(), 0);
    EXPECT_EQ(printerMode(status, &state), kPrinterResultSuccess);
    EXPECT_EQ(state, 1);

    CLibContext* job = nullptr;
    ASSERT_EQ(dvk->executeJobOpen2(address, &job, mode.port(), mode.channel()),
              kPrinterResultSuccess);
    JobManager jobs(link);
    std::vector<char> data(70000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = char(i % 251);
    }
    for (size_t at = 0; at < data.size();) {
        uint32_t size = uint32_t(std::min<size_t>(30000, data.size() - at));
        const bool last = at + size == data.size();
        ASSERT_EQ(jobs.executeJobSend(job, data.data() + at, &size, last ? kJobSendFlagLast : 0),
                  kPrinterResultSuccess);
        at += size;
    }
    EXPECT_EQ(dvk->executeJobClose(job, 0), kPrinterResultSuccess);

    ASSERT_EQ(changeMode(mode, kItemChangeModeOff, &result), kPrinterResultSuccess);
    EXPECT_EQ(result, kModeChangeDone);
    EXPECT_EQ(mode.port(), 0);
    EXPECT_EQ(printerMode(status, &state), kPrinterResultSuccess);
    EXPECT_EQ(state, 2); // 2: out of measurement mode
    EXPECT_FALSE(sim->jobPortListening());
    ASSERT_TRUE(sim->waitJobConnectionsEnded(1, 5000));
    const auto got = sim->jobBytes();
    EXPECT_EQ(std::vector<char>(got.begin(), got.end()), data);
}

// ---------------------------------------------- calibration, colour check

// The media-information table, the adjustment flag, and a calibration and
// a colour check polled to the end with their progress.
TEST_F(SimPrinterQuestions, CalibrationAndColourCheckRunToTheEnd) {
    ASSERT_NO_FATAL_FAILURE(open());
    Calibtation calib(link);
    const s_mit_media_info* media = nullptr;
    int32_t count = 0;
    ASSERT_EQ(mitMediaInfo(calib, &media, &count), kPrinterResultSuccess);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(media[1].mediaType, 0x0012);
    uint8_t adjust = 9;
    ASSERT_EQ(isCalibrationAdjust(calib, &adjust), kPrinterResultSuccess);
    EXPECT_EQ(adjust, 1);

    for (int32_t kind : {1, 150}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(calib.executeCalibration(kind), kPrinterResultSuccess);
        std::vector<int32_t> progress;
        int32_t status = 0, percent = 0;
        for (int poll = 0; poll < 20; ++poll) {
            ASSERT_EQ(calibrationStatus(calib, &status, &percent), kPrinterResultSuccess);
            progress.push_back(percent);
            if (status != printersim::kRunRunning) {
                break;
            }
        }
        EXPECT_EQ(status, printersim::kRunFinished);
        EXPECT_EQ(progress.back(), 100);
        ASSERT_GE(progress.size(), 3u);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_LT(progress.front(), 100);
    }
    // Each medium answers under its own panel name, as the media table lists it.
    for (const auto& [medium, name] : {std::pair<uint16_t, const char*>{0x0011, "Plain Paper"},
                                       {0x0012, "Coated Paper"},
                                       {0x0021, "Proofing Paper"}}) {
        s_calibration info{};
        ASSERT_EQ(calibrationInfo(calib, medium, 0, 1, &info), kPrinterResultSuccess);
        EXPECT_STREQ(info.mediaLcdName, name);
        EXPECT_EQ(info.deltaEValue, 0x0120);
    }
}

// A run that is cancelled ends without finishing; a start the printer
// refuses is a failure.
TEST_F(SimPrinterQuestions, CalibrationCancelAndRefusal) {
    ASSERT_NO_FATAL_FAILURE(open());
    Calibtation calib(link);
    ASSERT_EQ(calib.executeCalibration(1), kPrinterResultSuccess);
    int32_t status = 0, percent = 0;
    ASSERT_EQ(calibrationStatus(calib, &status, &percent), kPrinterResultSuccess);
    EXPECT_EQ(status, printersim::kRunRunning);
    EXPECT_EQ(calib.executeCalibration(1), kPrinterResultControlRefused); // already running
    ASSERT_EQ(calib.cancelCalibration(1), kPrinterResultSuccess);
    ASSERT_EQ(calibrationStatus(calib, &status, &percent), kPrinterResultSuccess);
    EXPECT_NE(status, printersim::kRunRunning);
    EXPECT_NE(status, printersim::kRunFinished);
}

// The colour-check threshold and schedule set and read back; a threshold
// the printer does not confirm is refused.
TEST_F(SimPrinterQuestions, ThresholdAndScheduleSetAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(open());
    Calibtation calib(link);
    ASSERT_EQ(setDeltaEInfo(calib, {2, 0x0250}), kPrinterResultSuccess);
    s_cchk_deltae deltaE{};
    ASSERT_EQ(deltaEInfo(calib, &deltaE), kPrinterResultSuccess);
    EXPECT_EQ(deltaE.deltaEType, 2);
    EXPECT_EQ(deltaE.threshold, 0x0250);
    // A threshold the printer refuses in its answer to the write.
    EXPECT_EQ(setDeltaEInfo(calib, {2, 0}), kPrinterResultThresholdRefused);
    ASSERT_EQ(deltaEInfo(calib, &deltaE), kPrinterResultSuccess);
    EXPECT_EQ(deltaE.threshold, 0x0250); // unchanged
    // A printer that takes the write but does not confirm it on the read-back.
    const std::vector<uint8_t> readBack = {0x00, 0x00, 0x02, 0x59,
                                           0x40, 0x38, 2}; // 601, 16440, read
    printersim::WirePacket unconfirmed;
    unconfirmed.data = readBack;
    unconfirmed.data.insert(unconfirmed.data.end(), {2, 0x03, 0x00, 0, 0});
    sim->setScriptedReply({printersim::kOpExecuteMethod, readBack, {unconfirmed}});
    EXPECT_EQ(setDeltaEInfo(calib, {2, 0x0300}), kPrinterResultThresholdRefused);

    const s_cchk_schedule wanted{2, (3 << 11) | (1 << 8), (14 << 24) | (30 << 16), 1, 1};
    ASSERT_EQ(setScheduleInfo(calib, wanted), kPrinterResultSuccess);
    s_cchk_schedule read{};
    ASSERT_EQ(scheduleInfo(calib, &read), kPrinterResultSuccess);
    EXPECT_EQ(read.execTiming, wanted.execTiming);
    EXPECT_EQ(read.date, wanted.date);
    EXPECT_EQ(read.time, wanted.time);
    EXPECT_EQ(read.execMode, wanted.execMode);
    EXPECT_EQ(read.autoCalibration, 1);
    ASSERT_EQ(setScheduleInfo(calib, {2, 0, 0, 1, 0}), kPrinterResultSuccess);
    ASSERT_EQ(scheduleInfo(calib, &read), kPrinterResultSuccess);
    EXPECT_EQ(read.autoCalibration, 0);
}

// ------------------------------------------------------------- wrapper

// A printer that refuses every session costs five tries, then answers "no
// connection" with no context.
TEST_F(SimPrinterQuestions, RefusedSessionCostsFiveTries) {
    config.model.v2Answer = "no";
    ASSERT_NO_FATAL_FAILURE(start());
    address = dvk->createPrinterAddressWithIOM(kPrinterInterfaceIPv4, config.address.c_str());
    ASSERT_NE(address, nullptr);
    CLibContext* context = reinterpret_cast<CLibContext*>(1);
    EXPECT_EQ(dvk->executeAdminOpen(address, &context), kPrinterResultNoConnection);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(sessionsTried(*sim), 5u);
}

// A search that finds nothing is made twice.
TEST_F(SimPrinterQuestions, EmptyPrinterListIsAskedForTwice) {
    config.model.device.modelName = "Other Model";
    ASSERT_NO_FATAL_FAILURE(start());
    in_addr_t ip = inet_addr(config.address.c_str());
    uint8_t typed[4];
    std::memcpy(typed, &ip, 4);
    DVKPrinterList* list = dvk->createDVKPrinterList(2, typed, {"Orvane Model A"});
    EXPECT_TRUE(list == nullptr || dvk->printerListGetCount(list) == 0);
    dvk->disposePrinterList(list);
    EXPECT_EQ(sessionsTried(*sim), 2u); // each search asks the found printer its model
}

} // namespace
