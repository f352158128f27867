// The device operator over the test printer controller plug-in: chunked job
// send, the first-job summary, trays, language codes, address checks and the
// colorimetry block's bound check.

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "stub_access.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace orv::app;

namespace {

// Drives a DVKOperator over a stub plug-in that is loaded once for the suite, and watches both
// sides of the boundary. A test writes the answers it wants into the StubControl block, calls the
// operator, then reads from the same block which exports were reached and with what arguments. The
// block belongs to the loaded library and outlives a single test, so SetUp zeroes it before making
// a new operator. Tests that loop over cases reset the counters they compare themselves. The tray
// and language checks are static and need neither plug-in nor operator.
const std::string kStub = ORVANE_TEST_PONTREL_STUB;

// A job file of `size` bytes numbered 0, 1, 2, ... (mod 256).
std::string writeJob(const std::string& dir, size_t size) {
    // The size in the name keeps jobs of different lengths apart within one test's directory.
    const std::string path = dir + "/job-" + std::to_string(size) + ".prn";
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) {
        // A byte's value is its offset modulo 256, so the first byte of a block shows where in the
        // file it was read: offset 65535 holds 0xFF, and offset 65536 would hold 0 again.
        out.put(static_cast<char>(i & 0xFF));
    }
    // The stream is destroyed on return, which flushes and closes the file before the caller hands
    // the path to jobSend.
    return path;
}

struct DeviceOperator : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(BDLWRAP_initProcAddressFromBunlde(kStub)); }
    // The bound exports are shared by the whole process. Dropping them here is also what lets
    // DeviceOperatorUnloaded find no plug-in when it runs after this suite.
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        control = loadedStubControl(kStub, "PontrelStub");
        ASSERT_NE(control, nullptr);
        // Zero is a usable starting state as well as a clean one: it makes the stub take whole
        // blocks and answer with success, which JobSendWithTheSettingsDefaults relies on without
        // setting anything. Clearing after a test has set its answers would lose them.
        std::memset(control, 0, sizeof *control);
        op = DVKOperator::create();
        ASSERT_TRUE(op);
        dir = orv::test::makeTempDir("dvk");
    }

    // Sends `path` with `oneTime` bytes a call and counts the pauses.
    PrinterResultCode send(const std::string& path, uint32_t oneTime, uint32_t retry = 100) {
        JobSendTuning tuning;
        tuning.oneTimeSize = oneTime;
        tuning.retryCount = retry;
        // The pause arrives through a callback, so a test can count how often the send waits. The
        // tuning leaves the pause length alone, which makes 20000 the default being checked. The
        // counter is not reset here; a test that sends more than once and compares pauses has to
        // do that itself.
        return op->jobSend(path, tuning, [this](uint32_t us) {
            ++pauses;
            EXPECT_EQ(us, 20000u);
        });
    }

    // The (offered, flag) pairs of the recorded jobsend calls.
    std::vector<std::pair<uint32_t, uint32_t>> jobCalls() const {
        std::vector<std::pair<uint32_t, uint32_t>> calls;
        for (int i = 0; i < control->jobCallCount; ++i) {
            calls.emplace_back(control->jobCalls[i].offered, control->jobCalls[i].flag);
        }
        return calls;
    }

    // Points into the loaded stub and is not owned; it must not be used after TearDownTestSuite.
    StubControl* control = nullptr;
    // Destroying the operator calls dispose exports, so it has to go while the plug-in is still
    // loaded. As a fixture member it ends with each test, before the suite's teardown.
    std::unique_ptr<DVKOperator> op;
    std::string dir;
    int pauses = 0;
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(DeviceOperator, JobIsSentInBlocksOfTheOneTimeSize) {
    struct Case {
        size_t fileSize;
        uint32_t oneTime;
        StubControl::Take take;
        // The flag tells the plug-in where a block stands: 1 when file bytes remain beyond it, 16
        // when it reaches the end of the file. A file of exactly one block therefore goes out as a
        // single call with 16, and one byte more gives a call with 1 followed by a one-byte call
        // with 16.
        Calls calls;
        std::vector<uint8_t> firstBytes;
    } cases[] = {
        {65535, 65535, StubControl::kTakeAll, {{65535, 16}}, {0}},
        {65536, 65535, StubControl::kTakeAll, {{65535, 1}, {1, 16}}, {0, 0xFF}},
        {10, 4, StubControl::kTakeAll, {{4, 1}, {4, 1}, {2, 16}}, {0, 4, 8}},
        // Half taken: the rest is offered again from where the plug-in stopped.
        {10,
         8,
         StubControl::kTakeHalf,
         {{8, 1}, {6, 16}, {3, 16}, {2, 16}, {1, 16}},
         {0, 4, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileSize) + " bytes by " + std::to_string(c.oneTime));
        control->jobCallCount = 0;
        // With half taken, 10 bytes by 8 run like this: 8 offered and 4 taken, then the remaining
        // 6 offered from offset 4 and 3 taken, then 3 from offset 7, 2 from 8 and 1 from 9. Half
        // is rounded down but is at least one byte, so the send gets to its end. The flag becomes
        // 16 as soon as the remainder fits one block, and stays so while that remainder is offered
        // again.
        control->take = c.take;
        pauses = 0;
        EXPECT_EQ(send(writeJob(dir, c.fileSize), c.oneTime), kPrinterResultSuccess);
        EXPECT_EQ(jobCalls(), c.calls);
        // Both bounds are needed because a row may list fewer first bytes than calls: the
        // 65535-byte row names just one.
        for (size_t i = 0; i < c.firstBytes.size() && i < c.calls.size(); ++i) {
            EXPECT_EQ(control->jobCalls[i].firstByte, c.firstBytes[i]) << "call " << i;
        }
        EXPECT_EQ(pauses, static_cast<int>(c.calls.size())) << "a pause after every call";
    }
}

TEST_F(DeviceOperator, JobSendWithTheSettingsDefaults) {
    // No tuning and no pause callback are passed. A file one byte longer than 65535 splits in two,
    // which shows that the default block size is 65535.
    EXPECT_EQ(op->jobSend(writeJob(dir, 65536)), kPrinterResultSuccess);
    EXPECT_EQ(jobCalls(), (Calls{{65535, 1}, {1, 16}}));
}

TEST_F(DeviceOperator, JobSendGivesUpWhenThePrinterTakesNothing) {
    control->take = StubControl::kTakeNone;
    // The default retry count of 100 comes on top of the first attempt, giving 101 offers of the
    // same 100 bytes. The abort is a call of its own, with no data and flag 256.
    EXPECT_EQ(send(writeJob(dir, 100), 65535), DVKOperator::kJobSendAborted);
    const Calls calls = jobCalls();
    // This has to be an ASSERT, since the checks below index up to calls[101].
    ASSERT_EQ(calls.size(), 102u) << "101 data calls, then the abort";
    for (size_t i = 0; i < 101; ++i) {
        EXPECT_EQ(calls[i], (std::pair<uint32_t, uint32_t>{100, 16}));
    }
    EXPECT_EQ(calls[101], (std::pair<uint32_t, uint32_t>{0, 256}));

    // A retry count beyond 16 bits is still honoured and still ends.
    control->jobCallCount = 0;
    // 70000 retries make 70001 data calls and one abort. A count cut to 16 bits would become 4464
    // and stop after 4466 calls.
    EXPECT_EQ(send(writeJob(dir, 100), 65535, 70000), DVKOperator::kJobSendAborted);
    EXPECT_EQ(control->jobCallCount, 70002);
}

TEST_F(DeviceOperator, JobSendFailures) {
    // A failed call ends the send at once: no pause, no abort.
    control->jobsendResult = kPrinterResultNoConnection;
    EXPECT_EQ(send(writeJob(dir, 100000), 65535), kPrinterResultNoConnection);
    // The file needs two blocks, 65535 and 34465 bytes, so a single recorded call shows that the
    // second was not tried.
    EXPECT_EQ(jobCalls(), (Calls{{65535, 1}}));
    EXPECT_EQ(pauses, 0);

    // A job that cannot be read, or holds nothing, is never reported sent.
    control->jobCallCount = 0;
    // The three paths are a file that does not exist, an empty file and a directory. The stub is
    // still set to fail with kPrinterResultNoConnection, so getting kJobFileUnusable instead shows
    // that the file is judged before the plug-in is asked.
    for (const std::string& path : {dir + "/missing.prn", writeJob(dir, 0), dir}) {
        EXPECT_EQ(send(path, 65535), DVKOperator::kJobFileUnusable) << path;
    }
    EXPECT_EQ(control->jobCallCount, 0) << "the plug-in is not called";
}

TEST_F(DeviceOperator, FirstJobSummary) {
    // Starting from -1 makes the zeros below prove that an empty job list still writes all four
    // outputs.
    int32_t handle = -1, reason = -1, state = -1, count = -1;
    EXPECT_EQ(op->jobInfo(&handle, &reason, &state, &count, true), kPrinterResultSuccess);
    EXPECT_EQ(std::tie(handle, reason, state, count), std::make_tuple(0, 0, 0, 0));
    // The list obtained from the plug-in is given back even when it holds no jobs, and once per
    // jobInfo call, so the count is 2 after the next one.
    EXPECT_EQ(control->deleteJobInfoCalls, 1);

    control->jobs[0].jobHandle = 41;
    control->jobs[0].jobStatus = 3;
    control->jobs[0].jobReason = 7;
    control->jobs[1].jobHandle = 42;
    control->jobCount = 2;
    EXPECT_EQ(op->jobInfo(&handle, &reason, &state, &count, true), kPrinterResultSuccess);
    // The summary takes handle, reason and state from the first job, while the count covers both.
    // Reason 7 and status 3 differ so that swapping the two would show.
    EXPECT_EQ(std::tie(handle, reason, state, count), std::make_tuple(41, 7, 3, 2));
    EXPECT_EQ(control->deleteJobInfoCalls, 2);

    const int calls = control->calls;
    EXPECT_EQ(op->jobInfo(&handle, nullptr, &state, &count, true), kPrinterResultBadArgument);
    // A null output is refused before any export is called, so there is no list left to release on
    // this path.
    EXPECT_EQ(control->calls, calls);
}

TEST_F(DeviceOperator, AddressIsMadeOnceAndDisposedWithTheOperator) {
    const s_prnConnectionInfo info{"IPv4", "127.0.0.9", "SN1", nullptr};
    EXPECT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
    EXPECT_TRUE(op->isAddressCreated());
    EXPECT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
    EXPECT_EQ(control->setConnectionCalls, 1) << "an existing address is kept";

    EXPECT_EQ(op->printerConnectionName(), "127.0.0.1");
    EXPECT_EQ(op->printerObjectName(), std::nullopt) << "no text from the plug-in";
    EXPECT_EQ(op->PrinterAllStatus(nullptr, true), kPrinterResultBadArgument);

    // Resetting by hand lets the dispose counts be read while the stub is still loaded. The
    // fixture's own cleanup then finds an empty pointer.
    op.reset();
    EXPECT_EQ(control->disposeAddressCalls, 1);
    EXPECT_EQ(control->disposeHandleCalls, 1);
}

// Every forwarding method calls its one export with the operator's handle,
// the caller's pointers and numbers in order and the open flag as given, and
// hands the export's answer back unchanged.
TEST_F(DeviceOperator, ForwardingMethodsPassArgumentsAndOpenFlag) {
    // Separate variables give each output its own address, so two pointers passed in the wrong
    // order fail the comparison.
    int32_t n1 = 0, n2 = 0, n3 = 0;
    int32_t* codes = nullptr;
    uint8_t byte = 0;
    s_printerState state{};
    s_media media{};
    s_prnBasicInfo basic{};
    s_sensorInfo sensor{};
    s_jobCompleteInfo complete{};
    s_jobInfo* jobs = nullptr;
    s_mit_media_info* mit = nullptr;
    s_calibration calibration{};
    s_cchk_schedule schedule{};
    s_cchk_deltae deltaE{};
    s_bonjour bonjour{};
    // The setters unpack these structs, so the table expects their fields as separate numbers in
    // declaration order, not as a pointer.
    const s_cchk_schedule newSchedule{2, 0x1300, 0x0A1E0000, 1, 1};
    const s_cchk_deltae newDeltaE{1, 300};
    constexpr int kNoFlag = -1;
    using Call = std::function<std::optional<PrinterResultCode>(DVKOperator&, bool)>;
    // Methods that return a code are wrapped here; those returning nothing yield an empty optional
    // instead, and the answer check is skipped for them.
    auto code = [](PrinterResultCode rc) { return std::optional<PrinterResultCode>(rc); };
    struct Case {
        const char* exportName;
        Call call;
        std::vector<const void*> pointers;
        std::vector<int64_t> numbers;
        bool takesOpenFlag;
    };
    const Case cases[] = {
        {"check_all_state",
         [&](DVKOperator& o, bool f) { return code(o.PrinterAllStatus(&state, f)); },
         {&state},
         {},
         true},
        {"check_idle_state",
         [&](DVKOperator& o, bool f) { return code(o.CheckPrinterIdleState(&n1, f)); },
         {&n1},
         {},
         true},
        {"check_printer_status",
         [&](DVKOperator& o, bool f) { return code(o.CheckPrinerStatus(&n1, f)); },
         {&n1},
         {},
         true},
        {"printer_detail_code_list",
         [&](DVKOperator& o, bool f) { return code(o.PrinterDetailCodeList(&codes, &n1, f)); },
         {&codes, &n1},
         {},
         true},
        {"delete_detail_code_list",
         [&](DVKOperator& o, bool) {
             o.DeletePrinterDetailCode();
             return std::optional<PrinterResultCode>();
         },
         {},
         {},
         false},
        {"check_online_state",
         [&](DVKOperator& o, bool f) { return code(o.CheckPrinterOnline(&byte, f)); },
         {&byte},
         {},
         true},
        {"check_mode_state",
         [&](DVKOperator& o, bool f) { return code(o.CheckPrinterMode(&n1, f)); },
         {&n1},
         {},
         true},
        {"check_unit_state",
         [&](DVKOperator& o, bool f) { return code(o.CheckUnitState(&n1, f)); },
         {&n1},
         {},
         true},
        {"check_unit_available",
         [&](DVKOperator& o, bool f) { return code(o.CheckUnitAvailable(&byte, f)); },
         {&byte},
         {},
         true},
        {"check_ink_linger",
         [&](DVKOperator& o, bool f) { return code(o.CheckInkLinger(&n1, f)); },
         {&n1},
         {},
         true},
        {"get_component_info",
         [&](DVKOperator& o, bool f) { return code(o.ComponentInfo(&n1, &n2, &n3, f)); },
         {&n1, &n2, &n3},
         {},
         true},
        {"change_mode_on",
         [&](DVKOperator& o, bool f) { return code(o.ChangeMode(true, &n1, f)); },
         {&n1},
         {},
         true},
        {"change_mode_off",
         [&](DVKOperator& o, bool f) { return code(o.ChangeMode(false, &n2, f)); },
         {&n2},
         {},
         true},
        {"get_load_media_info",
         [&](DVKOperator& o, bool f) { return code(o.loadedMediaInfo(&media, f)); },
         {&media},
         {},
         true},
        {"get_printer_basic_info",
         [&](DVKOperator& o, bool f) { return code(o.basicInformation(&basic, f)); },
         {&basic},
         {},
         true},
        {"get_sensor_info",
         [&](DVKOperator& o, bool f) { return code(o.sensorInfomation(&sensor, f)); },
         {&sensor},
         {},
         true},
        {"delete_sensor_info",
         [&](DVKOperator& o, bool) {
             o.deleteSensorInfomation();
             return std::optional<PrinterResultCode>();
         },
         {},
         {},
         false},
        {"jobcancel",
         [&](DVKOperator& o, bool f) { return code(o.jobCancelWithHandle(77, f)); },
         {},
         {77},
         true},
        {"get_job_info",
         [&](DVKOperator& o, bool f) { return code(o.jobInfo(&jobs, &n1, f)); },
         {&jobs, &n1},
         {},
         true},
        {"get_job_remain_time",
         [&](DVKOperator& o, bool f) { return code(o.jobRemainTime(&n1, f)); },
         {&n1},
         {},
         true},
        {"get_jobsend_complete_info",
         [&](DVKOperator& o, bool f) { return code(o.JobCompleatedInfo(&complete, f)); },
         {&complete},
         {},
         true},
        {"get_mit_media_info",
         [&](DVKOperator& o, bool f) { return code(o.mitMediaInfo(&mit, &n1, f)); },
         {&mit, &n1},
         {},
         true},
        {"delete_mit_media_info",
         [&](DVKOperator& o, bool) {
             o.disposeMitMediaInfo();
             return std::optional<PrinterResultCode>();
         },
         {},
         {},
         false},
        {"delete_colorimetry_data",
         [&](DVKOperator& o, bool) {
             o.disposeVerifyDataOfPrinter();
             return std::optional<PrinterResultCode>();
         },
         {},
         {},
         false},
        {"get_calibration_info",
         [&](DVKOperator& o, bool f) { return code(o.calibrationInfo(12, 3, 1, f, &calibration)); },
         {&calibration},
         {12, 3, 1},
         true},
        {"admin_open",
         [&](DVKOperator& o, bool) { return code(o.executeAdminOpen()); },
         {},
         {},
         false},
        {"admin_close",
         [&](DVKOperator& o, bool) { return code(o.executeAdminClose()); },
         {},
         {},
         false},
        {"get_cchk_schedule_info",
         [&](DVKOperator& o, bool f) { return code(o.calibrationSchedule(&schedule, f)); },
         {&schedule},
         {},
         true},
        {"set_cchk_schedule_info",
         [&](DVKOperator& o, bool f) { return code(o.setCalibrationSchedule(newSchedule, f)); },
         {},
         {2, 0x1300, 0x0A1E0000, 1, 1},
         true},
        {"get_calibration_adjust",
         [&](DVKOperator& o, bool f) { return code(o.calibrationAdjust(&byte, f)); },
         {&byte},
         {},
         true},
        {"calibration",
         [&](DVKOperator& o, bool f) { return code(o.executeCalibration(5, f)); },
         {},
         {5},
         true},
        {"abort_calibration",
         [&](DVKOperator& o, bool f) { return code(o.abortCalibration(6, f)); },
         {},
         {6},
         true},
        {"get_calibration_status",
         [&](DVKOperator& o, bool f) { return code(o.calibrationStatus(&n1, &n2, f)); },
         {&n1, &n2},
         {},
         true},
        {"get_cchk_deltae_info",
         [&](DVKOperator& o, bool f) { return code(o.deltaESetting(&deltaE, f)); },
         {&deltaE},
         {},
         true},
        {"set_cchk_deltae_info",
         [&](DVKOperator& o, bool f) { return code(o.setDeltaESetting(newDeltaE, f)); },
         {},
         {1, 300},
         true},
        // The echo time-outs come from the settings: 10 s for IPv4, 5 s for IPv6.
        {"exist_check_use_IPAddress",
         [&](DVKOperator& o, bool) {
             o.checkExistPrinterForIPAddress();
             return std::optional<PrinterResultCode>();
         },
         {},
         {10, 5},
         false},
        {"bonjour_printer_info",
         [&](DVKOperator& o, bool) {
             o.bonjourPrinterInfomation(&bonjour);
             return std::optional<PrinterResultCode>();
         },
         {&bonjour},
         {},
         false},
        {"canUSBSearch",
         [&](DVKOperator& o, bool) {
             o.canUSBSearch();
             return std::optional<PrinterResultCode>();
         },
         {},
         {},
         false},
        {"delete_searchPrinter_info",
         [&](DVKOperator& o, bool) {
             o.deleteSearchPrinterData();
             return std::optional<PrinterResultCode>();
         },
         {},
         {},
         false},
    };
    // The answer goes up before each call, starting at 41, so a result left over from an earlier
    // row or a fixed success code cannot match.
    PrinterResultCode answer = 40;
    for (const Case& c : cases) {
        for (bool openflag : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.exportName << " open " << openflag);
            std::memset(control->lastCall, 0, sizeof control->lastCall);
            control->lastHandle = nullptr;
            // -2 is neither a flag value nor the -1 recorded by exports that take no flag, so a
            // call that records nothing is noticed.
            control->lastOpenFlag = -2;
            control->answer = ++answer;
            const int callsBefore = control->calls;
            const auto rc = c.call(*op, openflag);
            // One call exactly also means that the operator does not open or close the connection
            // on its own around a forwarded request; that choice travels in the flag.
            EXPECT_EQ(control->calls, callsBefore + 1) << "one export call";
            EXPECT_STREQ(control->lastCall, c.exportName);
            // 0x5eed is the handle the stub gives out; it is compared and not dereferenced.
            EXPECT_EQ(control->lastHandle, reinterpret_cast<PrinterObjectHandle>(0x5eed));
            EXPECT_EQ(control->lastOpenFlag, c.takesOpenFlag ? int(openflag) : kNoFlag);
            // The loop runs over all recorded slots, not just the expected ones, so a surplus
            // argument fails too: slots past the row's list must be null, and the numbers below
            // must be 0.
            for (size_t i = 0; i < std::size(control->lastPointers); ++i) {
                EXPECT_EQ(control->lastPointers[i], i < c.pointers.size() ? c.pointers[i] : nullptr)
                    << "pointer " << i;
            }
            for (size_t i = 0; i < std::size(control->lastNumbers); ++i) {
                EXPECT_EQ(control->lastNumbers[i], i < c.numbers.size() ? c.numbers[i] : 0)
                    << "number " << i;
            }
            if (rc) {
                EXPECT_EQ(*rc, answer) << "the export's answer, unchanged";
            }
        }
    }
}

TEST(DeviceOperatorUnloaded, NoOperatorWithoutThePlugIn) {
    // A plain TEST without the fixture, so nothing has loaded the plug-in; create then answers
    // null, which callers have to check before use.
    EXPECT_EQ(DVKOperator::create(), nullptr);
}

TEST(DeviceOperatorTrays, LoadedRollAndManualTrays) {
    struct Case {
        int32_t tray;
        int32_t load;
        bool roll;
        bool manual;
    } cases[] = {
        {201, 1, true, false}, {202, 1, true, false},  {203, 1, true, false},
        {211, 1, true, false}, {201, 2, false, false}, {7, 1, false, true},
        {18, 1, false, true},  {19, 1, false, true},   {20, 1, false, true},
        {20, 0, false, false}, {204, 1, false, false}, {8, 1, false, false},
    };
    // A tray counts as loaded only at status 1; 0 and 2 both fail. The accepted aliases are single
    // values and not ranges, which 204 and 8 show by sitting right beside accepted ones. No row is
    // both roll and manual.
    for (const auto& c : cases) {
        s_media media{};
        media.trayAlias = c.tray;
        media.loadStatus = c.load;
        EXPECT_EQ(DVKOperator::isLoadedRollTray(media), c.roll) << c.tray << "/" << c.load;
        EXPECT_EQ(DVKOperator::isLoadedManualTray(media), c.manual) << c.tray << "/" << c.load;
    }
}

TEST(DeviceOperatorLanguage, LanguageCodes) {
    const std::pair<const char*, int32_t> cases[] = {
        {"English", 2}, {"Japanese", 1}, {"French", 3}, {"Italian", 5}, {"German", 4},
        {"Spanish", 6}, {"zh_CN", 7},    {"Korean", 9}, {"Dutch", 2},   {"", 2},
    };
    for (const auto& [name, code] : cases) {
        // Dutch and the empty name are not known and fall back to 2, the code of English, so a
        // caller gets a usable code for an unknown language.
        EXPECT_EQ(DVKOperator::langCodeFor(name), code) << name;
    }
    EXPECT_EQ(DVKOperator::DVKLang().size(), 8u);
    EXPECT_EQ(DVKOperator::langCode(), DVKOperator::langCodeFor("English"))
        << "the test runs in the C locale";
}

TEST_F(DeviceOperator, OnlyAddressLiteralsAreCheckedForExistence) {
    for (const char* good : {"127.0.0.5", "::1", "fe80::1%eth0", "fe80::2%en_0.1-a"}) {
        control->pingCalls = 0;
        EXPECT_TRUE(op->checkExistPrinterWithAddressStr(good)) << good;
        EXPECT_EQ(control->pingCalls, 1) << good;
        // The text reaches the plug-in unchanged, including the zone after the percent sign, which
        // a link-local IPv6 address needs to pick its interface.
        EXPECT_STREQ(control->pingAddress, good);
    }
    EXPECT_GT(control->pingV4, 0) << "time-outs from the settings";
    EXPECT_GT(control->pingV6, 0);

    // Cleared once and not per address, so the zero checked at the end covers all refused strings
    // together. They include a host name, an octet of 256, an empty zone and valid addresses with
    // extra text around them.
    control->pingCalls = 0;
    for (const char* bad :
         {"", "printer.local", "127.0.0.1; reboot", "-c 1 127.0.0.1", "127.0.0.1 -f",
          "fe80::1%eth0;id", "fe80::1%", "127.0.0.256", "$(id)", "fe80::1%eth 0"}) {
        EXPECT_FALSE(op->checkExistPrinterWithAddressStr(bad)) << bad;
    }
    // The explicit length of 11 keeps the zero byte and the x behind it. A check that stopped at
    // the zero byte would see a valid 127.0.0.1.
    EXPECT_FALSE(op->checkExistPrinterWithAddressStr(std::string("127.0.0.1\0x", 11)));
    EXPECT_EQ(control->pingCalls, 0) << "nothing else reaches the echo tool";
}

// A colorimetry block with one chart of `columns` × 1 patches of 62 bytes.
std::vector<uint8_t> colorimetryBlock(uint8_t columns) {
    const uint32_t bytesPerPatch = 62;
    // A block is 37 header bytes, 21 record bytes and then the patches; three columns give 37 + 21
    // + 186 = 244 bytes.
    std::vector<uint8_t> b(37 + 21 + columns * bytesPerPatch, 0);
    b[0] = 1; // format
    b[1] = 1; // one chart
    // The record's length leaves out its first five bytes, the identifier and the length field
    // itself, so 16 of the 21 record bytes are counted. Three columns give 202, stored with the
    // highest byte first.
    const uint32_t length = 16 + columns * bytesPerPatch;
    uint8_t* rec = b.data() + 37;
    rec[0] = 5; // chart identifier
    rec[1] = uint8_t(length >> 24);
    rec[2] = uint8_t(length >> 16);
    rec[3] = uint8_t(length >> 8);
    rec[4] = uint8_t(length);
    rec[8] = columns; // patch count
    rec[10] = columns;
    rec[12] = 1; // rows
    rec[20] = bytesPerPatch;
    return b;
}

TEST_F(DeviceOperator, ColorimetryBlockIsHandedOutOnlyWhenItsRecordsFit) {
    const auto block = colorimetryBlock(3);
    // The whole block is in place for each row and only the reported size changes, so a refusal
    // comes from the bound check and not from damaged data. With 244 bytes needed, 254 passes
    // because trailing bytes are allowed, while 243 cuts the last patch short.
    std::memcpy(control->colorimetry, block.data(), block.size());
    struct Case {
        int32_t reportedSize;
        PrinterResultCode rc;
    } cases[] = {
        {static_cast<int32_t>(block.size()), kPrinterResultSuccess},
        {static_cast<int32_t>(block.size()) + 10, kPrinterResultSuccess},
        {static_cast<int32_t>(block.size()) - 1, DVKOperator::kColorimetryMalformed},
        {37 + 21, DVKOperator::kColorimetryMalformed},
        {37, DVKOperator::kColorimetryMalformed},
        {0, DVKOperator::kColorimetryMalformed},
        {-1, DVKOperator::kColorimetryMalformed},
    };
    for (const auto& c : cases) {
        control->colorimetrySize = c.reportedSize;
        // Both outputs start with values that are neither valid nor empty, so the null and 0
        // expected on refusal must have been written by the call.
        const void* data = reinterpret_cast<const void*>(1);
        int32_t size = -2;
        EXPECT_EQ(op->ColorVerifyData(&data, &size, true), c.rc) << c.reportedSize;
        if (c.rc == kPrinterResultSuccess) {
            // On success the caller gets the plug-in's own buffer and not a copy.
            EXPECT_EQ(data, control->colorimetry);
            EXPECT_EQ(size, c.reportedSize);
        } else {
            EXPECT_EQ(data, nullptr) << c.reportedSize;
            EXPECT_EQ(size, 0);
        }
    }

    // A failed size query ends the fetch with its code.
    control->colorimetrySizeResult = kPrinterResultNoConnection;
    const void* data = nullptr;
    int32_t size = 0;
    EXPECT_EQ(op->ColorVerifyData(&data, &size, true), kPrinterResultNoConnection);
    // The size query is still the last call recorded, so the data itself was not requested after
    // the failure.
    EXPECT_STREQ(control->lastCall, "get_colorimetry_data_size");
}

} // namespace
