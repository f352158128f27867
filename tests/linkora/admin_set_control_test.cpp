// The set and control dispatchers over a core context against the
// simulated printer: the request bytes each setting and control puts on the
// wire, read-back of what was set, refusals reported as failures, a
// calibration run to its end, and measurement mode with a job sent to the
// port the printer announced.

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminRequestValues.h"
#include "DVKCore/CoreContext.h"
#include "DVKCore/lib_hrmpGlue.h"
#include "simPrinter.h"
#include "sim_fixture.h"
#include "tavowrapper/tavoTypes.h"
#include "test_support.h"
#include "usb_sim_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::ScriptedReply;
using printersim::SimPrinter;
using printersim::WirePacket;

namespace {

// Each test starts a simulated printer on a loopback address of its own, fills a request ticket
// with keys and passes it to CoreAdminOperate. It then checks up to three places: the returned
// code, the response ticket, and the printer's own request log or model. The fixture's start()
// must run before anything else in a test, because it creates the printer, the core context and a
// second session, and then empties the log. Several tests empty the log again, so that a list or
// an absence of requests speaks for one call only. The last test does without the fixture and runs
// the same kind of query over a bridged USB peer.
constexpr uint16_t kOpExecuteMethod = 29;
constexpr uint16_t kOpSet2 = 105;
constexpr uint16_t kOpCancelJob = 31;
constexpr uint16_t kOpPauseJob = 32;
// Bytes in front of the parameters in a logged request. The comparisons below start after them, so
// they cover only what a setting or control chose to send.
constexpr size_t kHeader = 20;

// Owns a ticket.
struct Ticket {
    // Freed by the destructor. Copying a Ticket would dispose the same pointer twice, so tickets
    // are passed by reference.
    TktLibTicket* t = nullptr;
    Ticket() { TktLibCreateTicket(&t); }
    ~Ticket() { TktLibDisposeTicket(t); }
    // The setters return the ticket so that calls can be chained. A failed set is recorded as a
    // test failure, but the chain goes on and the request is then sent without that key.
    Ticket& num(const char* key, int32_t v) {
        EXPECT_EQ(TktLibSetSInt32(t, key, v), kTktLibNoErr);
        return *this;
    }
    Ticket& str(const char* key, const char* v) {
        EXPECT_EQ(TktLibSetCString(t, key, v), kTktLibNoErr);
        return *this;
    }
    Ticket& data(const char* key, const Bytes& v) {
        auto* d = new TktLibData(v);
        EXPECT_EQ(TktLibSetCFData(t, key, d), kTktLibNoErr);
        // Gives up the reference that came with new, so this function holds nothing once the value
        // has been handed to the ticket.
        d->release();
        return *this;
    }
    Ticket& nums(const char* key, const std::vector<int32_t>& v) {
        TktLibArray* a = CreateNumberArray(v.data(), int32_t(v.size()));
        EXPECT_EQ(TktLibSetCFArray(t, key, a), kTktLibNoErr);
        a->release();
        return *this;
    }
    // The number under `key`, or INT32_MIN when absent.
    int32_t number(const char* key) const {
        // The return code is ignored on purpose: if the lookup writes nothing, the starting value
        // is the answer. A key that really holds INT32_MIN therefore looks the same as an absent
        // one.
        int32_t v = INT32_MIN;
        TktLibGetSInt32(t, key, &v);
        return v;
    }
    // The control result list, or empty.
    std::vector<int32_t> results() const {
        TktLibArray* a = nullptr;
        std::vector<int32_t> out;
        // A missing list and a list without entries both come back empty, so an empty result means
        // that no control reported a status. The elements are read as integers, and the list must
        // hold nothing else.
        if (TktLibGetCFArray(t, ADMIN_KEY_CONTROL_RESULTS, &a) == kTktLibNoErr) {
            for (const auto& e : a->items()) {
                out.push_back(int32_t(orv::pl::as<orv::pl::Integer>(e.get())->value()));
            }
        }
        return out;
    }
};

// The ExecuteMethod inputs of `method` that the printer received.
std::vector<Bytes> methodInputs(const SimPrinter& p, uint16_t method) {
    std::vector<Bytes> out;
    for (const auto& r : p.requests(kOpExecuteMethod)) {
        // The parameters start with a four-byte object number and a two-byte method number, high
        // byte first. For method 16440, which is 0x4038, offset 24 holds 0x40 and offset 25 holds
        // 0x38, and the inputs begin at offset 26. The size test comes first so that a shorter
        // request is skipped and not read past its end.
        if (r.size() >= kHeader + 6 && r[kHeader + 4] == uint8_t(method >> 8) &&
            r[kHeader + 5] == uint8_t(method)) {
            // A method sent without inputs still adds an entry, an empty one. An empty outer list
            // thus proves that the method was not sent at all.
            out.emplace_back(r.begin() + kHeader + 6, r.end());
        }
    }
    return out;
}

// How many requests the printer has received (replies are logged after
// they leave, so they are not counted).
size_t requestCount(const SimPrinter& p) {
    size_t n = 0;
    for (const auto& e : p.events()) {
        n += e.kind == printersim::SimEvent::Kind::Request ? 1 : 0;
    }
    return n;
}

// A scripted status answer to ExecuteMethod `method` on object `object`.
ScriptedReply refuse(uint16_t method, uint16_t status, uint32_t object = 601) {
    // The same object and method layout that methodInputs reads. With the default object,
    // refuse(16400, 16) matches the bytes 0, 0, 2, 0x59, 0x40, 0x10, since 601 is 0x0259 and 16400
    // is 0x4010.
    Bytes match = {uint8_t(object >> 24), uint8_t(object >> 16), uint8_t(object >> 8),
                   uint8_t(object),       uint8_t(method >> 8),  uint8_t(method)};
    return {kOpExecuteMethod, match, {WirePacket{status, false, {}}}};
}

// An administration context on the simulated printer, and a second,
// plain protocol session for reading back.
class AdminSetControl : public ::testing::Test {
protected:
    void SetUp() override {
        HrmpTiming t = linkora_test::fastTiming();
        // The timing is handed over without naming a context, so it has to be in place before
        // start() creates one. TearDown hands over null once the context is gone, so that this
        // pointer does not stay behind for later tests.
        CoreSetSessionTiming(&t);
    }
    void TearDown() override {
        // Everything goes down from the user to what it uses: the session before its transport,
        // the context through end, terminate and delete, and the printer last, so that the closing
        // sides still have a peer. The null tests cover a start() that failed before creating the
        // object in question.
        if (glue_) {
            glue_hrmpClose(&glue_);
            tavoDestroy(transport_);
        }
        if (context_) {
            CoreAdminEnd(context_);
            CoreAdminTerminate(context_);
            CoreDeleteContext(context_);
        }
        CoreSetSessionTiming(nullptr);
        if (printer_) {
            // UnansweredControlIsReportedAsFailure has already stopped the printer by itself, so
            // stop() must bear being called a second time.
            printer_->stop();
        }
    }
    // The config is a copy, so the address can be overwritten without touching the caller's. A
    // failed ASSERT leaves only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; without that a test would run on with null members. Give a new test
    // a host number that no other test uses.
    void start(int host, PrinterConfig config = {}) {
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer_->start(&error)) << error;
        context_ = CoreCreateContext(("lpd://" + config.address + "/").c_str());
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(CoreAdminInitialize(context_), kCoreNoErr);
        ASSERT_EQ(CoreAdminStart(context_), kCoreNoErr);
        std::string uri = "net:" + config.address;
        transport_ = tavoCreate(uri.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri.c_str(), transport_, kHrmpBindManagement, &glue_, &timing), 0);
        // Opening the context and the second session may itself cause traffic. Clearing here lets
        // the tests compare whole lists of requests and exact counts.
        printer_->clearEvents();
    }
    int32_t set(Ticket& request, Ticket& response) {
        return CoreAdminOperate(context_, kCoreOperateSet, request.t, response.t);
    }
    int32_t control(Ticket& request, Ticket& response) {
        return CoreAdminOperate(context_, kCoreOperateControl, request.t, response.t);
    }
    // A get ticket asking for the number keys `keys`; the response.
    void get(const std::vector<const char*>& keys, Ticket& response) {
        Ticket request;
        for (const char* key : keys) {
            // The number is only a filler that puts the key into the request; the answers arrive
            // in the response ticket. A failed ASSERT in this helper does not end the calling
            // test, which then reads INT32_MIN for the keys that were not answered.
            request.num(key, INT32_MIN);
        }
        ASSERT_EQ(CoreAdminOperate(context_, kCoreOperateGet, request.t, response.t), kCoreNoErr);
    }
    // Runs `read` on the simulated printer's job state.
    template <class F>
    void jobs(F&& read) {
        // The model is lent for the length of the callback, so pointers into it must not be kept
        // afterwards. An ASSERT inside the callback leaves only the callback, and the test
        // continues after it.
        printer_->withModel([&](printersim::PrinterModel& m) { read(printersim::jobState(m)); });
    }

    std::unique_ptr<SimPrinter> printer_;
    CoreContext* context_ = nullptr;
    TavoObject* transport_ = nullptr;
    GlueSession* glue_ = nullptr;
};

TEST_F(AdminSetControl, ThresholdAndScheduleAreSetAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    Ticket request, response;
    request.num(ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), 2)
        .num(ADMIN_KEY("WQDColorCheckThresholdValue"), 0x0250)
        .num(ADMIN_KEY("WQDColorCheckScheduleExecTiming"), 2)
        .num(ADMIN_KEY("WQDColorCheckScheduleDate"), 0x00001A00)
        .num(ADMIN_KEY("WQDColorCheckScheduleTime"), 0x0E1E0000)
        .num(ADMIN_KEY("WQDColorCheckScheduleExecMode"), 3)
        .num(ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib"), 1);
    ASSERT_EQ(set(request, response), kCoreNoErr);
    EXPECT_EQ(response.number(ADMIN_KEY("WQDColorCheckThresholdResult")), 1);
    // The inputs are a leading 1, the type, the threshold as two bytes with the high one first,
    // and two zeros: 0x0250 becomes 0x02, 0x50. In the schedule below, date and time take four
    // bytes each, so 0x00001A00 becomes 0, 0, 0x1A, 0.
    EXPECT_EQ(methodInputs(*printer_, 16440), (std::vector<Bytes>{{1, 2, 0x02, 0x50, 0, 0}}));
    EXPECT_EQ(methodInputs(*printer_, 16441),
              (std::vector<Bytes>{{1, 2, 0, 0, 0x1A, 0, 0x0E, 0x1E, 0, 0, 3, 1, 0}}));

    // Read back as the plug-in does, with a get ticket.
    Ticket back;
    get({ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), ADMIN_KEY("WQDColorCheckThresholdValue"),
         ADMIN_KEY("WQDColorCheckScheduleExecTiming"), ADMIN_KEY("WQDColorCheckScheduleDate"),
         ADMIN_KEY("WQDColorCheckScheduleTime"), ADMIN_KEY("WQDColorCheckScheduleExecMode"),
         ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib")},
        back);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckThresholdDeltaEType")), 2);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckThresholdValue")), 0x0250);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckScheduleExecTiming")), 2);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckScheduleDate")), 0x00001A00);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckScheduleTime")), 0x0E1E0000);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckScheduleExecMode")), 3);
    EXPECT_EQ(back.number(ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib")), 1);
}

TEST_F(AdminSetControl, EachSettingPutsItsBytesOnTheWire) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    // The twelve numbers go out with different widths: 4, 1, 1, 1, 2, 4, 4, 1, 1, 2, 1 and 1
    // bytes, 23 in all. The values are chosen so that the packed bytes simply count from 1 to
    // 0x17, and a wrong width or byte order breaks the count.
    std::vector<int32_t> preInfo = {0x01020304, 5,    6,    7,      0x0809, 0x0A0B0C0D,
                                    0x0E0F1011, 0x12, 0x13, 0x1415, 0x16,   0x17};
    Ticket request, response;
    // Some values are wider than their field, to show that just the low part is sent: 0x104 goes
    // out as the single byte 0x04, and 0x12345 as 0x23, 0x45. The media type and the tray alias
    // form one group and share one request.
    request.num(ADMIN_KEY("WQDMediaListNumber"), 0x104)
        .num(ADMIN_KEY("WQDAppointMediaTypeEx"), 0x12345)
        .num(ADMIN_KEY("WQDFixCustomMedia"), 0x0203)
        .num(ADMIN_KEY("WQDSetMediaType"), 7)
        .num(ADMIN_KEY("WQDSetTrayAlias"), 201)
        .num(ADMIN_KEY("WQDSetcMediaHeadHeight"), 3)
        .num(ADMIN_KEY("WQDSetcMediaAdsorptionPower"), 4)
        .num(ADMIN_KEY("WQDSetcMediaBoderlessPrint"), 9) // after the chain's gap
        .num(ADMIN_KEY("WQDCalibrationAdjustValue"), 5)
        .nums(ADMIN_KEY("WQDPreInfo"), preInfo);
    ASSERT_EQ(set(request, response), kCoreNoErr);
    EXPECT_EQ(response.number(ADMIN_KEY("WQDCalibrationAdjustResult")), 1);

    Bytes preInfoBytes = {1,    2,    3,    4,    5,    6,    7,    8,    9,    0x0A, 0x0B, 0x0C,
                          0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    // The request has a fixed length of 55 bytes, so the 32 bytes after the packed numbers are
    // zero.
    preInfoBytes.resize(55, 0);
    struct Case {
        uint16_t method;
        std::vector<Bytes> inputs;
    } cases[] = {
        {16400, {{0x04}}},
        {16422, {{0x23, 0x45}}},
        {16420, {{0x02, 0x03}}},
        {16423, {{7, 0x99, 0x99, 201, 0}}},
        {16421, {{0x99, 0x99, 1, 1, 3}, {0x99, 0x99, 1, 2, 4}}},
        {16438, {{1, 1, 0, 0, 5, 0, 0}}},
        {16394, {preInfoBytes}},
    };
    for (const auto& c : cases) {
        // Comparing the whole list checks the number of requests as well as their bytes, so a
        // setting sent twice would fail here too.
        EXPECT_EQ(methodInputs(*printer_, c.method), c.inputs) << c.method;
    }
}

TEST_F(AdminSetControl, StringsAreSentWithTheirCharsetAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(start(4));
    Ticket request, response;
    // The name comes without a charset and is sent with 3, whereas the location brings its own,
    // 106. The location is 300 bytes long on purpose: the length travels in one byte, so the
    // read-back below finds 255 of them.
    request.str(ADMIN_KEY("ManagerName"), "Ada")
        .data(ADMIN_KEY("DeviceLocationsByData"), Bytes(300, 'L'))
        .num(ADMIN_KEY("DeviceLocationsCode"), 106);
    ASSERT_EQ(set(request, response), kCoreNoErr);
    auto sets = printer_->requests(kOpSet2);
    ASSERT_EQ(sets.size(), 2u);
    // No selector, object 101, attribute 1017, charset 3, "Ada".
    EXPECT_EQ(Bytes(sets[0].begin() + kHeader, sets[0].end()),
              (Bytes{0, 0, 0, 0, 0, 101, 0x03, 0xF9, 0, 3, 3, 'A', 'd', 'a'}));

    uint16_t charset = 0;
    // Holds one length byte and up to 255 characters. The read goes through the second session, so
    // it shows what the printer stored and not what the core context may remember.
    uint8_t text[256] = {};
    ASSERT_EQ(glue_hrmpGetStringAttribute(glue_, 101, 1039, &charset, text), 0);
    EXPECT_EQ(charset, 106);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), std::string(255, 'L'));
}

TEST_F(AdminSetControl, IncompleteGroupsEndTheCallBeforeSending) {
    ASSERT_NO_FATAL_FAILURE(start(5));
    // A group with a key missing gives kCoreErrParam, here the schedule with four of its five
    // keys. A chain whose first key is missing counts as not asked for, so the call succeeds and
    // sends nothing for it.
    struct Case {
        const char* name;
        std::vector<const char*> keys;
        int32_t expected;
        uint16_t method; // must not be sent
    } cases[] = {
        {"media type alone", {ADMIN_KEY("WQDSetMediaType")}, kCoreErrParam, 16423},
        {"threshold type alone",
         {ADMIN_KEY("WQDColorCheckThresholdDeltaEType")},
         kCoreErrParam,
         16440},
        {"four schedule keys",
         {ADMIN_KEY("WQDColorCheckScheduleExecTiming"), ADMIN_KEY("WQDColorCheckScheduleDate"),
          ADMIN_KEY("WQDColorCheckScheduleTime"), ADMIN_KEY("WQDColorCheckScheduleExecMode")},
         kCoreErrParam,
         16441},
        {"chain without its head", {ADMIN_KEY("WQDSetcMediaInkDryingTime")}, kCoreNoErr, 16421},
    };
    for (const auto& c : cases) {
        printer_->clearEvents();
        Ticket request, response;
        for (const char* key : c.keys) {
            request.num(key, 1);
        }
        EXPECT_EQ(set(request, response), c.expected) << c.name;
        EXPECT_TRUE(methodInputs(*printer_, c.method).empty()) << c.name;
    }
    // Eleven pre-information values send nothing and the call goes on.
    printer_->clearEvents();
    Ticket request, response;
    // Twelve values are required, so eleven are passed over. The adjustment in the same ticket has
    // to reach the printer, which shows that the short list did not end the call.
    request.nums(ADMIN_KEY("WQDPreInfo"), std::vector<int32_t>(11, 1))
        .num(ADMIN_KEY("WQDCalibrationAdjustValue"), 2);
    EXPECT_EQ(set(request, response), kCoreNoErr);
    EXPECT_TRUE(methodInputs(*printer_, 16394).empty());
    EXPECT_EQ(methodInputs(*printer_, 16438).size(), 1u);
}

TEST_F(AdminSetControl, RefusedSettingsAreReportedAsFailures) {
    PrinterConfig config;
    // The replies are scripted before start(), because start() works on a copy of the config.
    // Status 16 comes back to the caller as kCoreErrPrinterRefused, not as the number itself.
    config.model.replies.push_back(refuse(16400, 16));
    config.model.replies.push_back(refuse(16438, 16));
    ASSERT_NO_FATAL_FAILURE(start(6, config));
    {
        // A refused adjustment answers no confirmation.
        Ticket request, response;
        request.num(ADMIN_KEY("WQDCalibrationAdjustValue"), 2);
        EXPECT_EQ(set(request, response), kCoreErrPrinterRefused);
        // The key must be absent, not 0. A 0 means that the printer answered and did not accept
        // the value, as in the threshold case further down, where the call itself succeeds.
        EXPECT_EQ(response.number(ADMIN_KEY("WQDCalibrationAdjustResult")), INT32_MIN);
    }
    {
        // A refused media setting ends the call; the next group is not sent.
        printer_->clearEvents();
        Ticket request, response;
        request.num(ADMIN_KEY("WQDMediaListNumber"), 1)
            .num(ADMIN_KEY("WQDCalibrationAdjustValue"), 2);
        EXPECT_EQ(set(request, response), kCoreErrPrinterRefused);
        // The return code alone would not prove this, because the adjustment is scripted to be
        // refused with the same status. Only the log shows that it never left.
        EXPECT_TRUE(methodInputs(*printer_, 16438).empty());
    }
    {
        // The printer refuses an automatic-calibration value other than 1 or 2.
        Ticket request, response;
        request.num(ADMIN_KEY("WQDColorCheckScheduleExecTiming"), 1)
            .num(ADMIN_KEY("WQDColorCheckScheduleDate"), 0)
            .num(ADMIN_KEY("WQDColorCheckScheduleTime"), 0)
            .num(ADMIN_KEY("WQDColorCheckScheduleExecMode"), 1)
            .num(ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib"), 3);
        EXPECT_EQ(set(request, response), kCoreErrPrinterRefused);
    }
    {
        // A threshold the printer answers but does not accept: result 0.
        Ticket request, response;
        request.num(ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), 1)
            .num(ADMIN_KEY("WQDColorCheckThresholdValue"), 0);
        EXPECT_EQ(set(request, response), kCoreNoErr);
        EXPECT_EQ(response.number(ADMIN_KEY("WQDColorCheckThresholdResult")), 0);
    }
    {
        // A string the printer will not take.
        printer_->setScriptedReply({kOpSet2, {}, {WirePacket{16, false, {}}}});
        Ticket request, response;
        request.str(ADMIN_KEY("DeviceName"), "Printer");
        EXPECT_EQ(set(request, response), kCoreErrPrinterRefused);
    }
}

TEST_F(AdminSetControl, FileBoxNameCarriesTheSameSelectorTwice) {
    ASSERT_NO_FATAL_FAILURE(start(7));
    Ticket request, response;
    // The name is given both as a string and as data, and each form becomes a request of its own.
    // Both must carry the password, 1234 or 0x04D2, because the printer checks it for each request
    // separately.
    request.num(ADMIN_KEY("FileBoxHandle"), 0x4002)
        .str(ADMIN_KEY("FileBoxName"), "Box")
        .data(ADMIN_KEY("FileBoxNameByData"), Bytes{'B', 'o', 'x'})
        .nums(ADMIN_KEY("FileBoxPassword"), {1234});
    ASSERT_EQ(set(request, response), kCoreNoErr);
    auto sets = printer_->requests(kOpSet2);
    ASSERT_EQ(sets.size(), 2u);
    for (const auto& s : sets) {
        // Selector flag 1, length 4, the password number big-endian.
        EXPECT_EQ(Bytes(s.begin() + kHeader, s.begin() + kHeader + 6),
                  (Bytes{1, 4, 0, 0, 0x04, 0xD2}));
    }
    // One entry with the value 0, not an empty list: the two requests together report a single
    // status.
    EXPECT_EQ(response.results(), std::vector<int32_t>{0});
    // Handle 0x4002 is the second box of the model, hence index 1;
    // JobAndFileControlsChangeThePrinter finds 0x4001 at index 0.
    jobs([](printersim::JobModelState& st) { EXPECT_EQ(st.boxes[1].name, "Box"); });

    // A wrong password: the printer refuses, the list and the call say so.
    Ticket wrong, refused;
    wrong.num(ADMIN_KEY("FileBoxHandle"), 0x4002)
        .str(ADMIN_KEY("FileBoxName"), "Other")
        .nums(ADMIN_KEY("FileBoxPassword"), {99});
    // A refused set fails the call as well as filling the list. A refused control differs: the
    // call returns kCoreNoErr and the status stands only in the list, so callers of a control must
    // read the list.
    EXPECT_EQ(set(wrong, refused), kCoreErrPrinterRefused);
    EXPECT_EQ(refused.results(), std::vector<int32_t>{printersim::kStatusWrongPassword});
    jobs([](printersim::JobModelState& st) { EXPECT_EQ(st.boxes[1].name, "Box"); });
}

TEST_F(AdminSetControl, JobNamesAreSet) {
    ASSERT_NO_FATAL_FAILURE(start(15));
    Ticket request, response;
    // The handle picks the job for both names. The detail name comes as bytes with a charset of
    // its own, which must arrive with it, whereas the plain name is set without one.
    request.num(ADMIN_KEY("JobHandle"), 0x1001)
        .str(ADMIN_KEY("JobName"), "Renamed")
        .data(ADMIN_KEY("JobDetailNameByData"), Bytes{'d', '.', 'p', 'd', 'f'})
        .num(ADMIN_KEY("JobDetailNameCode"), 106);
    ASSERT_EQ(set(request, response), kCoreNoErr);
    jobs([](printersim::JobModelState& st) {
        auto* job = printersim::findJob(st, 0x1001);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->name, "Renamed");
        EXPECT_EQ(job->detailName, "d.pdf");
        EXPECT_EQ(job->detailNameCharset, 106);
    });
}

TEST_F(AdminSetControl, CalibrationRunsToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(start(8));
    Ticket request, response;
    request.num(ADMIN_KEY("WQDTestPrint2Ex"), 145);
    ASSERT_EQ(control(request, response), kCoreNoErr);
    EXPECT_EQ(response.results(), std::vector<int32_t>{0});
    // The second byte tells a start from a cancel: 255 here, and 1 in
    // CancelWinsOverStartAndStopsTheRun.
    EXPECT_EQ(methodInputs(*printer_, 16419), (std::vector<Bytes>{{145, 255, 0, 0}}));

    // Polled as the plug-in does: status 18 while running, 1 at the end.
    std::vector<std::pair<int, int>> seen;
    // Nothing sleeps between the polls, so progress has to move with each poll: 25, 50, 75, then
    // 100 with status 1, which ends the loop after four rounds. The limit of ten keeps a run that
    // never finishes from hanging the test.
    for (int i = 0; i < 10; ++i) {
        Ticket poll;
        get({ADMIN_KEY("WQDTestPrint2ExStatus"), ADMIN_KEY("WQDTestPrint2ExProgress")}, poll);
        int status = poll.number(ADMIN_KEY("WQDTestPrint2ExStatus"));
        seen.emplace_back(status, poll.number(ADMIN_KEY("WQDTestPrint2ExProgress")));
        if (status != 18) {
            break;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{18, 25}, {18, 50}, {18, 75}, {1, 100}}));

    // The finished calibration shows in the printer's calibration
    // information and list.
    Ticket infoRequest, info;
    // These keys carry real inputs, namely mode, medium and language, so the request is built by
    // hand; the get() helper would fill them with INT32_MIN.
    infoRequest.num(ADMIN_KEY("WQDCalibrationInfo2Mode"), 1)
        .num(ADMIN_KEY("WQDCalibrationInfo2MediumTypeEx"), 0x0012)
        .num(ADMIN_KEY("WQDCalibrationInfo2LcdLanguage"), 0);
    ASSERT_EQ(CoreAdminOperate(context_, kCoreOperateGet, infoRequest.t, info.t), kCoreNoErr);
    EXPECT_EQ(info.number(ADMIN_KEY("WQDCalibrationInfo2CalibrationType")), 145);
    EXPECT_NE(info.number(ADMIN_KEY("WQDCalibrationInfo2CalibrationDate")), 0);
    EXPECT_EQ(info.number(ADMIN_KEY("WQDCalibrationInfo2DeltaEThreshold")), 0x0300);
    GlueCalibrationList list;
    // The caller supplies the handle, empty at first, and disposes of it at the end. The block
    // pointer is taken only after the call has filled the list, and the count is checked before
    // the first entry is read.
    list.entries = Pwl_Mem_NewHandle(0);
    ASSERT_EQ(glue_hrmpGetWQDCalibrationInfo(glue_, &list), 0);
    ASSERT_GT(list.count, 0);
    auto* entries = reinterpret_cast<GlueCalibrationEntry*>(list.entries->block);
    EXPECT_EQ(entries[0].mediumType, 0x0012);
    EXPECT_EQ(entries[0].calibrated, 1);
    Pwl_Mem_DisposeHandle(list.entries);
}

TEST_F(AdminSetControl, CancelWinsOverStartAndStopsTheRun) {
    ASSERT_NO_FATAL_FAILURE(start(9));
    Ticket first, firstResponse;
    first.num(ADMIN_KEY("WQDTestPrint2Ex"), 150);
    ASSERT_EQ(control(first, firstResponse), kCoreNoErr);
    // The first start used the same method number, 16419. Without clearing, its request would
    // stand in the list in front of the cancel.
    printer_->clearEvents();
    Ticket request, response;
    // Both keys stand in one ticket. Only the cancel goes out, as 150, 1, 0, 0; a start of 143
    // would add a second entry to the list.
    request.num(ADMIN_KEY("WQDTestPrint2Ex"), 143).num(ADMIN_KEY("WQDTestPrint2ExCancel"), 150);
    ASSERT_EQ(control(request, response), kCoreNoErr);
    EXPECT_EQ(response.results(), std::vector<int32_t>{0});
    EXPECT_EQ(methodInputs(*printer_, 16419), (std::vector<Bytes>{{150, 1, 0, 0}}));
    uint8_t kind = 145, status = 0, progress = 0;
    ASSERT_EQ(glue_hrmpWQDTestPrint2Ex(glue_, &kind, 0, &status, &progress), 0);
    EXPECT_NE(status, 18); // no longer running
}

TEST_F(AdminSetControl, FirstFailedControlEndsTheRequest) {
    PrinterConfig config;
    // Every cancel is refused with status 16, whichever job it names, so the outcome does not
    // depend on the jobs in the model.
    config.model.replies.push_back({kOpCancelJob, {}, {WirePacket{16, false, {}}}});
    ASSERT_NO_FATAL_FAILURE(start(10, config));
    Ticket request, response;
    request.num(ADMIN_KEY("CancelJob"), 0x2001).num(ADMIN_KEY("PauseJob"), 0x2002);
    EXPECT_EQ(control(request, response), kCoreNoErr);
    // The cancel's refusal is reported; the pause was never sent.
    EXPECT_EQ(response.results(), std::vector<int32_t>{16});
    EXPECT_TRUE(printer_->requests(kOpPauseJob).empty());

    Ticket empty, emptyResponse;
    EXPECT_EQ(control(empty, emptyResponse), kCoreNoErr);
    // A ticket without controls is not an error: the call succeeds and there is no status to
    // report.
    EXPECT_TRUE(emptyResponse.results().empty());
}

TEST_F(AdminSetControl, CancelJobRemovesTheJobAndAnUnknownJobFails) {
    ASSERT_NO_FATAL_FAILURE(start(16));
    Ticket request, response;
    request.num(ADMIN_KEY("CancelJob"), 0x1001);
    ASSERT_EQ(control(request, response), kCoreNoErr);
    EXPECT_EQ(response.results(), std::vector<int32_t>{0});
    jobs(
        [](printersim::JobModelState& st) { EXPECT_EQ(printersim::findJob(st, 0x1001), nullptr); });

    Ticket again, refused;
    // The same handle a second time: the first cancel took the job out of the model, so the
    // printer now answers that there is no such object. The call still returns kCoreNoErr.
    again.num(ADMIN_KEY("CancelJob"), 0x1001);
    ASSERT_EQ(control(again, refused), kCoreNoErr);
    EXPECT_EQ(refused.results(), std::vector<int32_t>{printersim::kStatusNoSuchObject});
}

TEST_F(AdminSetControl, JobAndFileControlsChangeThePrinter) {
    ASSERT_NO_FATAL_FAILURE(start(17));
    // The steps share one printer and build on each other, so their order matters. The second
    // resume fails because the first has already released the job, and the last delete needs 77
    // because the file was moved to box 0x4001 and that box's password was changed afterwards.
    // Changing the password takes three numbers, 0, 77, 77; with two the printer answers a wrong
    // password.
    struct Step {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> numbers;
        std::vector<std::pair<const char*, std::vector<int32_t>>> arrays;
        int32_t result;
    } steps[] = {
        {"mark suspended",
         {{ADMIN_KEY("JobHandle"), 0x1001}, {ADMIN_KEY("IndicateSuspendedJob"), 1}},
         {},
         0},
        {"mark an unknown job",
         {{ADMIN_KEY("JobHandle"), 0x7777}, {ADMIN_KEY("IndicateSuspendedJob"), 1}},
         {},
         printersim::kStatusNoSuchObject},
        {"pause", {{ADMIN_KEY("PauseJob"), 0x1002}}, {}, 0},
        {"resume", {{ADMIN_KEY("ResumeJob"), 0x1002}}, {}, 0},
        {"resume twice", {{ADMIN_KEY("ResumeJob"), 0x1002}}, {}, printersim::kStatusBadValue},
        {"promote", {{ADMIN_KEY("PromoteJob"), 0x1002}}, {}, 0},
        {"print stored",
         {{ADMIN_KEY("StoreJobPrint"), 0x3001}, {ADMIN_KEY("SetCopies"), 3}},
         {},
         0},
        {"move without password",
         {},
         {{ADMIN_KEY("ReplaceFiles"), {0x3001}}, {ADMIN_KEY("FileBoxHandle"), {0x4001}}},
         printersim::kStatusWrongPassword},
        {"move",
         {},
         {{ADMIN_KEY("ReplaceFiles"), {0x3001}},
          {ADMIN_KEY("FileBoxHandle"), {0x4001}},
          {ADMIN_KEY("FileBoxPassword"), {1234, 0}}},
         0},
        {"new password, two numbers only",
         {{ADMIN_KEY("ChangeFileBoxPassword"), 0x4001}},
         {{ADMIN_KEY("FileBoxPassword"), {0, 77}}},
         printersim::kStatusWrongPassword},
        {"new password",
         {{ADMIN_KEY("ChangeFileBoxPassword"), 0x4001}},
         {{ADMIN_KEY("FileBoxPassword"), {0, 77, 77}}},
         0},
        {"delete with the old password",
         {},
         {{ADMIN_KEY("DeleteFiles"), {0x3001}}, {ADMIN_KEY("FileBoxPassword"), {1234}}},
         printersim::kStatusWrongPassword},
        {"delete",
         {},
         {{ADMIN_KEY("DeleteFiles"), {0x3001}}, {ADMIN_KEY("FileBoxPassword"), {77}}},
         0},
    };
    for (const auto& step : steps) {
        Ticket request, response;
        for (const auto& [key, value] : step.numbers) {
            request.num(key, value);
        }
        for (const auto& [key, values] : step.arrays) {
            request.nums(key, values);
        }
        ASSERT_EQ(control(request, response), kCoreNoErr) << step.name;
        // Exactly one status per step, so a step that ran nothing or ran two controls fails even
        // if its status is right.
        EXPECT_EQ(response.results(), std::vector<int32_t>{step.result}) << step.name;
    }
    jobs([](printersim::JobModelState& st) {
        EXPECT_EQ(st.jobs.front().id, 0x1002u);              // promoted
        EXPECT_EQ(printersim::findJob(st, 0x3001), nullptr); // deleted
        // Printing the stored file made a separate job whose number the test does not know, so it
        // is found by name and by lying in no box. It has to outlast the deletion of 0x3001.
        auto printed = std::find_if(st.jobs.begin(), st.jobs.end(), [](const auto& j) {
            return j.name == "Stored chart" && j.fileBox == 0;
        });
        ASSERT_NE(printed, st.jobs.end());
        EXPECT_EQ(printed->copies, 3);
        EXPECT_EQ(st.boxes[0].password, 77u);
    });
}

TEST_F(AdminSetControl, RowsMissingAKeyRunNothing) {
    ASSERT_NO_FATAL_FAILURE(start(18));
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> numbers;
        std::vector<std::pair<const char*, std::vector<int32_t>>> arrays;
    } cases[] = {
        {"job handle alone", {{ADMIN_KEY("JobHandle"), 0x1001}}, {}},
        {"stored print without copies", {{ADMIN_KEY("StoreJobPrint"), 0x3001}}, {}},
        {"move without a box", {}, {{ADMIN_KEY("ReplaceFiles"), {0x3001}}}},
    };
    // These tickets are incomplete, not wrong: the call succeeds, reports no status and sends no
    // request of any kind. The log is cleared for each row so that the count belongs to that row.
    for (const auto& c : cases) {
        printer_->clearEvents();
        Ticket request, response;
        for (const auto& [key, value] : c.numbers) {
            request.num(key, value);
        }
        for (const auto& [key, values] : c.arrays) {
            request.nums(key, values);
        }
        EXPECT_EQ(control(request, response), kCoreNoErr) << c.name;
        EXPECT_TRUE(response.results().empty()) << c.name;
        EXPECT_EQ(requestCount(*printer_), 0u) << c.name;
    }
}

TEST_F(AdminSetControl, HeadCleaningKeepsTheCleanableMarkers) {
    PrinterConfig config;
    // Marker list: a byte, two bytes, name "Ink", a byte, then the codes.
    Bytes codes = {0, 1, 2, 5, 6, 7, 10, 11, 14, 20, 22, 23, 200};
    Bytes value = {1, 0, 0, 3, 'I', 'n', 'k', 0, uint8_t(codes.size())};
    value.insert(value.end(), codes.begin(), codes.end());
    config.model.attributes[601][2132] = value;
    ASSERT_NO_FATAL_FAILURE(start(11, config));
    Ticket request, response;
    request.num(ADMIN_KEY("HeadCleaningNumber"), 0x102);
    ASSERT_EQ(control(request, response), kCoreNoErr);
    EXPECT_EQ(response.results(), std::vector<int32_t>{0});
    // The low byte of 0x102, the number of codes kept, then the codes in the order of the
    // printer's list: 2, 4, 1, 2, 7, 22.
    EXPECT_EQ(methodInputs(*printer_, 104), (std::vector<Bytes>{{2, 4, 1, 2, 7, 22}}));
}

TEST_F(AdminSetControl, ServiceTestPrintsGoOutAsTheServiceUser) {
    ASSERT_NO_FATAL_FAILURE(start(12));
    // Kinds 1 and 131 must go out with the caller word 0xFFFF0001 and kind 2 with 0. The ordinary
    // kind comes last, so a caller word left over from the service prints would show in its
    // record.
    for (int32_t kind : {1, 131, 2}) {
        Ticket request, response;
        request.num(ADMIN_KEY("TestPrintEx"), kind);
        ASSERT_EQ(control(request, response), kCoreNoErr);
        EXPECT_EQ(response.results(), std::vector<int32_t>{0}) << kind;
    }
    std::vector<uint32_t> callers;
    printer_->withModel([&](printersim::PrinterModel& m) {
        for (const auto& r : printersim::controlState(m).records) {
            callers.push_back(r.callerWord1);
        }
    });
    EXPECT_EQ(callers, (std::vector<uint32_t>{0xFFFF0001, 0xFFFF0001, 0}));
}

TEST_F(AdminSetControl, UnansweredControlIsReportedAsFailure) {
    ASSERT_NO_FATAL_FAILURE(start(13));
    // The printer stops only after start() has set everything up, so the failure falls on the
    // control itself. The timeout appears in the result list, while the call returns kCoreNoErr as
    // it does for a refusal.
    printer_->stop();
    Ticket request, response;
    request.num(ADMIN_KEY("TestPrint"), 3);
    EXPECT_EQ(control(request, response), kCoreNoErr);
    EXPECT_EQ(response.results(), std::vector<int32_t>{kTavoErrTimeout});
}

// Waits (up to 5 s) until the printer has seen a job connection end.
bool waitForJobEnd(const SimPrinter& p) {
    // A steady clock keeps the deadline right if the system time changes. The count is read once
    // more after the loop, so an end that arrives just at the deadline still counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (p.jobConnectionsEnded() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return p.jobConnectionsEnded() > 0;
}

TEST_F(AdminSetControl, MeasurementJobReachesTheAnnouncedPort) {
    ASSERT_NO_FATAL_FAILURE(start(14));
    // This get changes the printer: asking for the on key switches measurement mode on, and the
    // same answer names the port. The job must not be started before this, since the port is taken
    // from the answer.
    Ticket on;
    get({ADMIN_KEY("WQDChangeModeOn"), ADMIN_KEY("WQDChangeModePortNumber"),
         ADMIN_KEY("WQDChangeModeChannelNumber"), ADMIN_KEY("WQDChangeModeResult")},
        on);
    ASSERT_EQ(on.number(ADMIN_KEY("WQDChangeModeResult")), 1);
    uint16_t port = uint16_t(on.number(ADMIN_KEY("WQDChangeModePortNumber")));
    EXPECT_EQ(port, 9100);
    EXPECT_EQ(on.number(ADMIN_KEY("WQDChangeModeChannelNumber")), 0);
    ASSERT_TRUE(printer_->jobPortListening());

    // The job goes through the core's job path to the announced port.
    CoreContext* job = CoreCreateContext(("lpd://" + printer_->address() + "/").c_str());
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(CoreJobInitialize(job), kCoreNoErr);
    ASSERT_EQ(CoreJobStart(job, port, 1), kCoreNoErr);
    Bytes payload(50000);
    for (size_t i = 0; i < payload.size(); ++i) {
        // Byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. Neighbouring bytes differ, and
        // a byte lost or doubled between two writes shifts the rest and shows in the comparison.
        payload[i] = uint8_t(i * 7);
    }
    size_t sent = 0;
    while (sent < payload.size()) {
        // The length goes in as what is offered and comes back as what was taken. One write may
        // take less than offered, so the loop moves on by the returned length.
        uint64_t length = payload.size() - sent;
        ASSERT_EQ(CoreJobWrite(job, payload.data() + sent, &length), kCoreNoErr);
        sent += length;
    }
    EXPECT_EQ(CoreJobEnd(job), kCoreNoErr);
    CoreJobTerminate(job);
    CoreDeleteContext(job);
    // The comparison has to wait until the printer has seen the connection end, as bytes may still
    // be on their way when CoreJobEnd returns.
    ASSERT_TRUE(waitForJobEnd(*printer_));
    EXPECT_EQ(printer_->jobBytes(), payload);

    Ticket off;
    get({ADMIN_KEY("WQDChangeModeOff"), ADMIN_KEY("WQDChangeModeResult")}, off);
    EXPECT_EQ(off.number(ADMIN_KEY("WQDChangeModeResult")), 1);
    EXPECT_FALSE(printer_->jobPortListening());
    // With measurement mode off nobody takes a job on that port.
    CoreContext* late = CoreCreateContext(("lpd://" + printer_->address() + "/").c_str());
    ASSERT_EQ(CoreJobInitialize(late), kCoreNoErr);
    EXPECT_NE(CoreJobStart(late, 9100, 1), kCoreNoErr);
    CoreDeleteContext(late);
}

} // namespace

namespace {

TEST(MeasurementModeOverUsb, AnnouncesTheJobChannel) {
    usbfake::Backend backend;
    // The scope puts the fake backend in place before the transport is created. It is declared
    // after the backend, so it is destroyed first and never outlives what it points to.
    usbfake::BackendScope scope(&backend);
    PrinterConfig config;
    config.address = orv::test::loopbackAddress(19);
    SimPrinter printer(config);
    ASSERT_TRUE(printer.start());
    auto peer = std::make_shared<usbfake::Peer1284>();
    backend.addPrinter("MFG:Maker;MDL:Model A;SERN:X1;", peer);
    usbfake::SimBridge bridge(*peer, config.address);
    // Maker, model and serial repeat the device ID given to addPrinter, with the space in the
    // model written as %20. They have to agree for the transport to find this peer, which the
    // bridge joins to the simulated printer's address.
    const char* uri = "usb://Maker/Model%20A?serial=X1";
    TavoObject* transport = tavoCreate(uri);
    ASSERT_NE(transport, nullptr);
    GlueSession* session = nullptr;
    HrmpTiming timing = linkora_test::fastTiming();
    ASSERT_EQ(glue_hrmpOpen(uri, transport, kHrmpBindManagement, &session, &timing), 0);

    // Over USB the printer answers the job channel, not a port.
    Ticket request, response;
    for (const char* key :
         {ADMIN_KEY("WQDChangeModeOn"), ADMIN_KEY("WQDChangeModePortNumber"),
          ADMIN_KEY("WQDChangeModeChannelNumber"), ADMIN_KEY("WQDChangeModeResult")}) {
        request.num(key, INT32_MIN);
    }
    // The query goes straight to the session without a core context. The request is filled as the
    // fixture's get() does it, with INT32_MIN under each key.
    ASSERT_EQ(AdminGetInfo(session, request.t, response.t), kCoreNoErr);
    EXPECT_EQ(response.number(ADMIN_KEY("WQDChangeModeResult")), 1);
    // The reverse of the network case, where the port was 9100 and the channel 0. Here the channel
    // is 0x10, the port is 0 and no job port is opened.
    EXPECT_EQ(response.number(ADMIN_KEY("WQDChangeModeChannelNumber")), 0x10);
    EXPECT_EQ(response.number(ADMIN_KEY("WQDChangeModePortNumber")), 0);
    EXPECT_FALSE(printer.jobPortListening());

    // The session closes while its transport, the bridge and the printer still exist. The bridge
    // itself goes only at the end of the scope, before the peer it refers to.
    glue_hrmpClose(&session);
    tavoDestroy(transport);
    printer.stop();
}

} // namespace
