// Getters for device identity, measurement mode, inks, media and printer
// settings against the simulated printer, including replies whose counts
// claim more than they hold.

#include "DVKCore/lib_hrmpGlue.h"
#include "sim_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::ScriptedReply;
using printersim::SimPrinter;
using printersim::WirePacket;

namespace {

// A scripted answer of method `method` on object 601 with `result` bytes.
ScriptedReply method(uint16_t method, Bytes result, Bytes input = {}, uint16_t status = 1) {
    // The script is keyed on object id 601 (0x0259) in four big-endian bytes, the method id in
    // two, then the given input bytes. Those need only be the start of the request's input: the
    // measurement mode test matches on three bytes while the request carries nine.
    Bytes match = {0, 0, 2, 0x59, uint8_t(method >> 8), uint8_t(method)};
    match.insert(match.end(), input.begin(), input.end());
    Bytes data = match;
    // Cutting back to the two ids drops the input from the answer, so a test whose reply must echo
    // its input has to write the echo into `result` itself.
    data.resize(6);
    data.insert(data.end(), result.begin(), result.end());
    return {29, match, {WirePacket{status, false, data}}};
}

// A Pascal string.
Bytes pascal(const std::string& s) {
    // The length has a single byte, so the text may be at most 255 characters; a longer one would
    // wrap the length.
    Bytes b(s.size() + 1);
    b[0] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

// Gives each test its own simulated printer and an open management session. A test scripts the
// answer first, then calls the getter, then checks the outputs and in places the recorded request.
class GlueGets : public ::testing::Test {
protected:
    void SetUp() override {
        PrinterConfig c;
        c.address = orv::test::loopbackAddress(2);
        c.model.attributes[101][1071] = pascal("SN-0042");
        // The attribute value starts with a big-endian character set, here 3, ahead of the Pascal
        // string.
        Bytes location = {0, 3};
        Bytes text = pascal("Lab 2");
        location.insert(location.end(), text.begin(), text.end());
        c.model.attributes[101][1039] = location;
        printer_ = std::make_unique<SimPrinter>(c);
        // A fatal failure in SetUp skips the test body but not TearDown, which then runs with
        // session_, and here also transport_, still null.
        ASSERT_TRUE(printer_->start());
        uri_ = "net:" + c.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing),
                  0);
    }
    void TearDown() override {
        // The session was opened over transport_, so it is closed before the transport is
        // destroyed. The printer outlives both, as its unique_ptr is released only with the
        // fixture.
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
        for (auto h : {a_, b_, c_}) {
            Pwl_Mem_DisposeHandle(h);
        }
    }
    std::unique_ptr<SimPrinter> printer_;
    std::string uri_;
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
    // Getters deliver lists through these handles, so a test reads block only after the call and
    // does not keep a pointer from before it.
    Pwl_Mem_Handle a_ = Pwl_Mem_NewHandle(4), b_ = Pwl_Mem_NewHandle(4), c_ = Pwl_Mem_NewHandle(4);
};

} // namespace

TEST_F(GlueGets, DeviceIdentityAndState) {
    // Room for the length byte and the longest Pascal text, 255 characters.
    uint8_t text[256];
    ASSERT_EQ(glue_hrmpGetDeviceNumber(session_, text), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "SN-0042");
    uint16_t charset = 0;
    ASSERT_EQ(glue_hrmpGetStringAttribute(session_, 101, 1039, &charset, text), 0);
    EXPECT_EQ(charset, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Lab 2");
    int32_t count = 0;
    ASSERT_EQ(glue_hrmpGetComponentStatus2CodeList(session_, a_, &count), 0);
    ASSERT_EQ(count, 1);
    // SetUp does not configure this code; it comes from the simulated printer's default state.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(a_->block)[0], 0x02000000u);
    EXPECT_EQ(glue_hrmpGetDeviceNumber(nullptr, text), 15850);
}

TEST_F(GlueGets, MeasurementModeOnReportsPortAndChannel) {
    // After the three echoed input bytes come the result, the state 2, the port as 0x23 0x8C =
    // 9100 and the channel 0.
    printer_->setScriptedReply(method(16418, {1, 1, 1, 1, 2, 0x23, 0x8C, 0}, {1, 1, 1}));
    // The outputs start at 9, a value the reply does not contain, so an output left unwritten
    // fails the checks.
    uint8_t result = 9, state = 9, channel = 9;
    uint16_t port = 0;
    ASSERT_EQ(glue_hrmpGetWQDChangeMode(session_, 1, 1, &result, &state, &port, &channel), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(port, 9100);
    EXPECT_EQ(channel, 0);
    auto sent = printer_->requests(29).back();
    // Offset 26 skips the 20-byte packet header and the six bytes of object and method id, leaving
    // the method's input.
    EXPECT_EQ(Bytes(sent.begin() + 26, sent.end()), (Bytes{1, 1, 1, 0, 0, 0, 0, 0, 0}));
    // Too short a reply for the fields is refused.
    printer_->setScriptedReply(method(16418, {1, 1}, {1, 0}));
    // Two result bytes end before the state at index 4. These tests expect code 2 wherever a reply
    // is shorter than its fields or its count require.
    EXPECT_EQ(glue_hrmpGetWQDChangeMode(session_, 0, 1, &result, &state, &port, &channel), 2);
}

TEST_F(GlueGets, CountsBeyondTheReplyAreRefused) {
    int32_t count = 7;
    // Two whole entries read; then a reply claiming 255 entries in 11 bytes.
    printer_->setScriptedReply(method(16424, {2, 1, 1, 0, 5, 0, 2, 0, 0, 6, 0}));
    ASSERT_EQ(glue_hrmpGetWQDLoadedMediaInfo2(session_, a_, b_, c_, &count), 0);
    ASSERT_EQ(count, 2);
    // Entries take five bytes after the count, so the second is 2, 0, 0, 6, 0 and its fourth byte
    // supplies the 6.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(c_->block)[1], 6u);
    // This takes the place of the earlier script for the same method. 255 entries would need 1275
    // bytes after the count, but ten follow.
    printer_->setScriptedReply(method(16424, {255, 1, 1, 0, 5, 0, 2, 0, 0, 6, 0}));
    EXPECT_EQ(glue_hrmpGetWQDLoadedMediaInfo2(session_, a_, b_, c_, &count), 2);
    // A refusal must also clear the count, or a caller would walk the two entries of the previous
    // call.
    EXPECT_EQ(count, 0);

    uint32_t pairs = 9;
    printer_->setScriptedReply(method(16402, {2, 1, 0x01, 0x2C, 7, 0x00, 0xC8}));
    ASSERT_EQ(glue_hrmpGetInktankMaxAmount(session_, a_, &pairs), 0);
    // The count is in 32-bit words, not entries: two three-byte entries become four words, with
    // 0x012C = 300 at index 1.
    ASSERT_EQ(pairs, 4u);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(a_->block)[1], 300u);
    printer_->setScriptedReply(method(16402, {200, 1, 0x01, 0x2C}));
    EXPECT_EQ(glue_hrmpGetInktankMaxAmount(session_, a_, &pairs), 2);
    EXPECT_EQ(pairs, 0u);
    // A printer without the method: no inks, no error (status-free).
    printer_->setScriptedReply(method(16402, {}, {}, 11));
    // pairs is already 0 from the refusal above, so this check rests on the return code alone.
    EXPECT_EQ(glue_hrmpGetInktankMaxAmount(session_, a_, &pairs), 0);
}

TEST_F(GlueGets, MediaAndJobResults) {
    printer_->setScriptedReply(
        method(16391, {0, 0, 0x27, 0x10, 0, 1, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2}));
    // selector is both input and output: its 2 ends the nine matched input bytes and is read back
    // from the last reply byte.
    uint32_t amount = 0, a = 0, b = 0, selector = 2;
    ASSERT_EQ(glue_hrmpGetWQDPaperAmount(session_, &amount, &a, &b, &selector), 0);
    EXPECT_EQ(amount, 10000u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(selector, 2u);

    // State 3, reason 7, job 0x1001 and name code 1 fill nine bytes. The detail code has no fixed
    // offset: "Chart 1" takes eight bytes with its length, which puts the code at index 17.
    Bytes complete = {3, 0, 7, 0, 0, 0x10, 1, 0, 1};
    Bytes name = pascal("Chart 1"), detail = pascal("done");
    complete.insert(complete.end(), name.begin(), name.end());
    complete.insert(complete.end(), {0, 9});
    complete.insert(complete.end(), detail.begin(), detail.end());
    printer_->setScriptedReply(method(16435, complete));
    uint8_t state = 0;
    uint16_t reason = 0, nameCode = 0, detailCode = 0;
    int32_t job = 0;
    uint8_t nameOut[256], detailOut[256];
    ASSERT_EQ(glue_hrmpGetWQDJobCompleteInfo(session_, &state, &reason, &job, &nameCode, nameOut,
                                             &detailCode, detailOut),
              0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(reason, 7);
    EXPECT_EQ(job, 0x1001);
    EXPECT_EQ(nameCode, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(nameOut + 1), nameOut[0]), "Chart 1");
    EXPECT_EQ(detailCode, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(detailOut + 1), detailOut[0]), "done");

    // The page is the first two bytes, the time 60 ends at index 6, and the job id ends with 0x10,
    // 1 at indices 17 and 18.
    Bytes remain = {0, 4, 0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 1, 0};
    printer_->setScriptedReply(method(16412, remain));
    GluePrintRemainTime time;
    ASSERT_EQ(glue_hrmpGetWQDPrintRemainTime(session_, &time), 0);
    EXPECT_EQ(time.page, 4);
    EXPECT_EQ(time.currentPageTime, 60u);
    EXPECT_EQ(time.job, 0x1001u);
}

TEST_F(GlueGets, PasswordIsPaddedWithZerosAndOtherSettings) {
    Bytes answer(17, 0);
    // The result byte follows 16 bytes of password field, hence index 16.
    answer[16] = 1;
    printer_->setScriptedReply(method(16446, answer));
    // A short password followed by other bytes in the caller's buffer.
    uint8_t password[32] = {3, 'a', 'b', 'c', 'S', 'E', 'C', 'R', 'E', 'T'};
    int32_t result = 0;
    ASSERT_EQ(glue_hrmpAdminAuthenticationPassword(session_, password, &result), 0);
    EXPECT_EQ(result, 1);
    auto sent = printer_->requests(29).back();
    Bytes want = {'a', 'b', 'c'};
    // Only the three counted characters may be sent. Copying a fixed-size field would put the S of
    // the leftover bytes at index 3, where a zero is expected.
    want.resize(18, 0);
    EXPECT_EQ(Bytes(sent.begin() + 26, sent.end()), want);

    printer_->setScriptedReply(method(16447, {2, 1, 0}));
    uint8_t value = 0;
    ASSERT_EQ(glue_hrmpJobLogPrintSetting(session_, 2, &value), 0);
    EXPECT_EQ(value, 1);
    // The reply repeats the requested 5 before the value, so 42 is read from index 2.
    printer_->setScriptedReply(method(16451, {1, 5, 42}));
    int32_t info = 0;
    ASSERT_EQ(glue_hrmpSupplementalInfo(session_, 5, &info), 0);
    EXPECT_EQ(info, 42);
    printer_->setScriptedReply(method(16445, {}));
    EXPECT_EQ(glue_hrmpAdministratorPasswordState(session_, &info), 2); // no byte to read
}

TEST_F(GlueGets, CalibrationAndColourCheck) {
    // Three calibration entries of 14 bytes each.
    Bytes list = {2, 3};
    for (uint8_t i = 1; i <= 3; ++i) {
        // The year is the first twelve bits of 0x7E 0x99, 0x7E9 = 2025. The medium type is 0x012C
        // = 300, the hour 0x0E = 14, and the mode the last byte.
        list.insert(list.end(),
                    {i, 5, 0x01, 0x2C, 1, 0x7E, 0x99, 0x18, 0x00, 0x0E, 0x1F, 0x75, 0x30, 7});
    }
    printer_->setScriptedReply(method(16403, list, {1, 0}));
    GlueCalibrationList calibrations;
    // The list struct only borrows the handle: it must be set before the call, and TearDown still
    // disposes of it.
    calibrations.entries = a_;
    ASSERT_EQ(glue_hrmpGetWQDCalibrationInfo(session_, &calibrations), 0);
    EXPECT_EQ(calibrations.mode, 2);
    ASSERT_EQ(calibrations.count, 3);
    auto* entries = reinterpret_cast<GlueCalibrationEntry*>(a_->block);
    EXPECT_EQ(entries[2].listId, 3);
    EXPECT_EQ(entries[2].mediumType, 300);
    EXPECT_EQ(entries[2].date[0], 2025);
    EXPECT_EQ(entries[2].date[3], 14); // kept in the printer's time
    EXPECT_EQ(entries[2].mode, 7);
    // Four entries need 2 + 4 * 14 = 58 bytes, but the reply holds 44.
    list[1] = 4; // one more entry declared than sent
    printer_->setScriptedReply(method(16403, list, {1, 0}));
    EXPECT_EQ(glue_hrmpGetWQDCalibrationInfo(session_, &calibrations), 2);
    EXPECT_EQ(calibrations.count, 0);

    // The threshold travels as 0x00 0x96 = 150 in both directions; the result is the byte after
    // the echoed input.
    printer_->setScriptedReply(method(16440, {1, 2, 0x00, 0x96, 1}, {1, 2, 0x00, 0x96}));
    uint8_t type = 2, result = 0;
    uint16_t threshold = 150;
    ASSERT_EQ(glue_hrmpColorCheckThreshold(session_, 1, &type, &threshold, &result), 0);
    EXPECT_EQ(threshold, 150);
    EXPECT_EQ(result, 1);
    Bytes sent = printer_->requests(29).back();
    EXPECT_EQ(Bytes(sent.begin() + 26, sent.end()), (Bytes{1, 2, 0x00, 0x96, 0, 0}));

    // After the echoed 2 come the timing, the date and the time as four big-endian bytes each
    // (0x0E10 = 3600), then the mode and the automatic calibration flag.
    printer_->setScriptedReply(method(16441, {2, 1, 0, 0x13, 0x51, 0x2C, 0, 0, 0x0E, 0x10, 1, 1}));
    uint8_t timing = 0, mode = 0, autoCalibration = 0;
    uint32_t date = 0, time = 0;
    ASSERT_EQ(
        glue_hrmpColorCheckSchedule(session_, 2, &timing, &date, &time, &mode, &autoCalibration),
        0);
    EXPECT_EQ(timing, 1);
    EXPECT_EQ(date, 0x0013512Cu);
    EXPECT_EQ(time, 3600u);
    EXPECT_EQ(autoCalibration, 1);

    printer_->setScriptedReply(method(16438, {1, 2, 0, 0, 0, 1}, {1, 2}));
    uint8_t value = 9;
    int32_t adjust = 0;
    ASSERT_EQ(glue_hrmpWQDCalibrationAdjust(session_, 2, &value, &adjust), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(adjust, 1);

    // Both test print getters use method 16419 and are told apart by the first input byte, 145
    // here and 142 below.
    printer_->setScriptedReply(method(16419, {145, 0, 2, 40}, {145, 0}));
    uint8_t kind = 145, status = 0, progress = 0;
    ASSERT_EQ(glue_hrmpWQDTestPrint2Ex(session_, &kind, 0, &status, &progress), 0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(progress, 40);
    // This reply has no progress byte, and the status getter must accept it at three bytes.
    printer_->setScriptedReply(method(16419, {142, 0, 3}, {142, 0}));
    int32_t printStatus = 0;
    ASSERT_EQ(glue_hrmpGetWQDTestPrint2Status(session_, &printStatus), 0);
    EXPECT_EQ(printStatus, 3);
}
