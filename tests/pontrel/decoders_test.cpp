// The answers of each item code decoded from response tickets filled the way
// the device service fills them.

#include "Calibtation.h"
#include "ColorimetryData.h"
#include "JobManager.h"
#include "PrinterMode.h"
#include "PrinterStatus.h"
#include "response_ticket.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pontrel;
using pontrel::test::ResponseTicket;

namespace {

// The tests hand filled tickets straight to the decoding methods, so the decoders need nothing
// beyond this controller and link. GoogleTest builds a new fixture for each test, so no decoder
// state passes from one test to the next. The order of the two members matters: link is
// initialised from dvk.get(), so dvk has to be declared first.
struct Decoders : ::testing::Test {
    std::unique_ptr<DVKController> dvk = DVKControllerAccess::unstarted();
    PrinterLink link{dvk.get(), nullptr};

    // Builds a decoder on the fixture's link and binds the same controller to it. The decoder gets
    // a raw pointer to the controller; it stays valid because the returned object is a local of
    // the test body and is destroyed before the fixture.
    template <typename T>
    std::unique_ptr<T> make() {
        auto o = std::make_unique<T>(link);
        o->bindController(dvk.get());
        return o;
    }
};

// A 327-byte media-information entry with the given type, flag bytes and name.
std::vector<uint8_t> mitEntry(uint32_t type, uint8_t b32, uint8_t b33, uint8_t b34) {
    // The zero fill matters for every byte not set below: it ends the name after its 12 characters
    // and keeps the remaining fields at a known value.
    std::vector<uint8_t> e(kMitEntrySize, 0);
    // The type is stored high byte first, so 0x01020304 becomes the bytes 01 02 03 04.
    e[0] = uint8_t(type >> 24), e[1] = uint8_t(type >> 16), e[2] = uint8_t(type >> 8);
    e[3] = uint8_t(type);
    for (int i = 0; i < 16; ++i)
        e[16 + i] = uint8_t('A' + i);
    // Byte 32 follows directly on the sixteen letters at 16 to 31. With b32 set to 1 the letters
    // have no zero after them in the entry, so a decoder that expects one would run on into the
    // flag.
    e[32] = b32, e[33] = b33, e[34] = b34;
    std::memcpy(&e[55], "Glossy Paper", 12);
    const uint16_t date[6] = {2026, 12, 17, 13, 5, 0};
    // Six 16-bit words, high byte first, fill bytes 315 to 326 and so end exactly with the entry.
    // The year 2026 is 0x07EA, giving 0x07 at 315 and 0xEA at 316.
    for (int w = 0; w < 6; ++w) {
        e[315 + 2 * w] = uint8_t(date[w] >> 8);
        e[316 + 2 * w] = uint8_t(date[w]);
    }
    return e;
}

} // namespace

TEST_F(Decoders, StateReasonAndInkJudgement) {
    auto status = make<PrinterStatus>();
    ResponseTicket r;
    // One 32-bit word carries both answers: the upper half 0x0003 is the state and the lower half
    // 0x0005 the reason.
    r.num("PrinterStateAndReason", 0x00030005);
    s_stateInfo info{};
    ASSERT_EQ(status->ticketValues(r.get(), kItemStateAndReason, &info), 0);
    EXPECT_EQ(info.state, 3);
    EXPECT_EQ(info.reason, 5);

    // The list holds pairs of ink number and level, so {0, 50, 1, 10, 2, 0} means levels 50, 10
    // and 0. A level of exactly 0 gives 24 and outranks a low one, whatever the order. A level of
    // 150 gives 25, also ahead of a low one. Low levels such as 15, and the negative -3, give 23.
    // An empty list and levels of 80 and 100 give 0.
    struct Case {
        std::vector<int32_t> levels;
        int32_t state;
    } cases[] = {{{0, 50, 1, 10, 2, 0}, 24},
                 {{0, 150, 1, 10}, 25},
                 {{0, 15}, 23},
                 {{}, 0},
                 {{0, 80, 1, 100}, 0},
                 {{0, -3}, 23},
                 {{0, 10, 1, 0, 2, 5}, 24}};
    for (const auto& c : cases) {
        ResponseTicket ink;
        ink.nums("AllMarkerLingerList", c.levels);
        // Starts at a value no case expects, so a decoder that succeeds without writing its output
        // fails even the cases whose answer is 0.
        int32_t state = -1;
        EXPECT_EQ(status->ticketValues(ink.get(), kItemInkLinger, &state), 0);
        EXPECT_EQ(state, c.state) << ::testing::PrintToString(c.levels);
    }
}

TEST_F(Decoders, OnlineFailureIsNotOnline) {
    auto status = make<PrinterStatus>();
    // An answer other than "true" never counts as online, but "false" and "UNKNOWN" are still
    // successful reads. The failing row sets both the text and the state word to their failure
    // values, and there the output must be written as 0 along with the error code.
    struct Case {
        const char* text;
        int32_t stateWord;
        int32_t rc;
        uint8_t online;
    } cases[] = {{"true", 0x00030000, 0, 1},
                 {"false", 0x00030000, 0, 0},
                 {"UNKNOWN", 0x00030000, 0, 0},
                 {"FAILURE", kStateReadFailed, kPrinterResultFailed, 0}};
    for (const auto& c : cases) {
        ResponseTicket r;
        r.boolean("PrinterOnline", c.text).num("PrinterStateAndReason", c.stateWord);
        // 9 is neither yes nor no, so an output left unwritten shows up in the failing row as
        // well.
        uint8_t online = 9;
        EXPECT_EQ(status->ticketValues(r.get(), kItemOnline, &online), c.rc) << c.text;
        EXPECT_EQ(online, c.online) << c.text;
    }
}

TEST_F(Decoders, LoadedMediumChoice) {
    auto status = make<PrinterStatus>();
    // Trays: 0 manual sheet feeder, 1 roll "Roll1", 2 roll "Roll2".
    auto trays = [](ResponseTicket& r, int32_t count) {
        const std::string tl = "InputTrayList";
        // TrayCount is set apart from the lists, which have three entries in each case; a row can
        // therefore declare fewer trays than the lists describe. The two PaperAmount lists are not
        // indexed by tray: each belongs to one roll, with the amount in tenths first and a word of
        // two packed halves second.
        r.classNum(tl, "TrayCount", count)
            .texts("TrayName", {"Manual", "Roll1", "Roll2"}, tl)
            .nums("TrayType", {2, 5, 5}, tl)
            .nums("MediumType", {11, 12, 13}, tl)
            .nums("MediumTypeEx", {0, 0, 0}, tl)
            .booleans("IsMediumEx", {false, true, true}, tl)
            .nums("MediumSizeID", {21, 22, 23}, tl)
            .nums("MediumSizeWidth", {210, 610, 1118}, tl)
            .nums("MediumSizeHeight", {297, 0, 0}, tl)
            .nums("MediumLinger", {31, 32, 33}, tl)
            .nums("PaperAmount", {500, 0x00040005, 0})
            .nums("PaperAmountRollUnit2", {1234, 0x00020003, 0});
    };
    // alias, load and code are parallel lists, one position per loaded-media entry. The remaining
    // fields are the expected result code and the expected contents of s_media.
    struct Case {
        const char* what;
        int32_t trayCount;
        std::vector<int32_t> alias, load, code;
        int32_t rc, trayAlias, mediumType;
        double amount;
        // Alias 7 leads to tray 0, 201 to tray 1 and 202 to tray 2. A loaded roll wins over the
        // manual tray even when 7 comes first in the list. For 201 the amount is 500 / 10 = 50.0
        // and 0x00040005 splits into 4 and 5; for 202 it is 1234 / 10 = 123.4 with 2 and 3. With a
        // tray count of 1, index 1 is already out of range: the alias stays written but no medium
        // is read. Empty lists mean no media, while lists of unequal length are a failure.
        int32_t high, low;
    } cases[] = {
        {"roll before manual", 3, {7, 201}, {1, 1}, {70, 71}, 0, 201, 12, 50.0, 4, 5},
        {"manual when the roll is not loaded", 3, {7, 201}, {1, 0}, {70, 71}, 0, 7, 11, 0.0, 0, 0},
        {"Roll2 amounts", 3, {7, 201, 202}, {0, 0, 1}, {70, 71, 72}, 0, 202, 13, 123.4, 2, 3},
        {"nothing loaded", 3, {7, 201}, {0, 0}, {70, 71}, kPrinterResultNoMedia, 0, 0, 0, 0, 0},
        {"unequal lists", 3, {7, 201}, {1}, {70, 71}, kPrinterResultFailed, 0, 0, 0, 0, 0},
        {"empty lists", 3, {}, {}, {}, kPrinterResultNoMedia, 0, 0, 0, 0, 0},
        {"tray index equal to the count",
         1,
         {7, 201},
         {0, 1},
         {70, 71},
         kPrinterResultNoMedia,
         201,
         0,
         0,
         0,
         0},
        {"no trays", 0, {7}, {1}, {70}, kPrinterResultNoMedia, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ResponseTicket r;
        trays(r, c.trayCount);
        r.nums("WQDLoadedMediaTrayAlias", c.alias)
            .nums("WQDLoadedMediaLoadStatus", c.load)
            .nums("WQDLoadedMediaExMediumCode", c.code);
        // Zeroed first, because the rows that end in an error expect zeros in the fields the
        // decoder did not reach.
        s_media m{};
        EXPECT_EQ(status->ticketValues(r.get(), kItemLoadMedia, &m), c.rc) << c.what;
        EXPECT_EQ(m.trayAlias, c.trayAlias) << c.what;
        EXPECT_EQ(m.mediumType, c.mediumType) << c.what;
        EXPECT_DOUBLE_EQ(m.paperAmount, c.amount) << c.what;
        EXPECT_EQ(m.amountWordHigh, c.high) << c.what;
        EXPECT_EQ(m.amountWordLow, c.low) << c.what;
    }
}

TEST_F(Decoders, BasicInformationAndLocationBounds) {
    auto status = make<PrinterStatus>();
    // The location travels as raw bytes with a separate character set code, so the decoder needs
    // both items to produce the text.
    auto answer = [](ResponseTicket& r, std::vector<uint8_t> location, int32_t charset) {
        r.text("ComponentModel", "Model A")
            .num("DeviceLocationsCode", charset)
            .bytes("DeviceLocationsByData", location)
            .num("FirmVersion", 0x0102)
            .text("DeviceNumber", "SN12345")
            .num("SpectrophotometerState", 2);
    };
    {
        ResponseTicket r;
        // Under code 1000 each character takes two bytes, high byte first, so these six bytes
        // become the three letters "Lab".
        answer(r, {0x00, 'L', 0x00, 'a', 0x00, 'b'}, 1000);
        s_prnBasicInfo info{};
        ASSERT_EQ(status->ticketValues(r.get(), kItemBasicInfo, &info), 0);
        EXPECT_STREQ(info.model, "Model A");
        EXPECT_STREQ(info.location, "Lab");
        EXPECT_STREQ(info.serial, "SN12345");
        EXPECT_EQ(info.firmVersion, 0x0102);
        // The state 2 set by the helper is translated here into a yes-or-no field, and 2 comes out
        // as not available.
        EXPECT_EQ(info.unitAvailable, 0);
    }
    {
        // Exactly 256 location bytes: converted within the field, terminated.
        ResponseTicket r;
        answer(r, std::vector<uint8_t>(256, 'x'), 3);
        s_prnBasicInfo info{};
        // Filling the record with 0x55 removes any zero that happened to be there, so the
        // terminator that strlen finds must come from the decoder. Of the 256 characters 255
        // remain, since the last place goes to the zero.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(status->ticketValues(r.get(), kItemBasicInfo, &info), 0);
        EXPECT_EQ(std::strlen(info.location), 255u);
    }
    {
        ResponseTicket r;
        // One byte more than the limit is refused as a whole, not cut to fit.
        answer(r, std::vector<uint8_t>(257, 'x'), 3);
        s_prnBasicInfo info{};
        EXPECT_EQ(status->ticketValues(r.get(), kItemBasicInfo, &info), kPrinterResultFailed);
        EXPECT_STREQ(info.model, "Model A") << "fields before the failure stay written";
    }
}

TEST_F(Decoders, SensorTextsByCount) {
    auto status = make<PrinterStatus>();
    // The record has 15 places. Two texts fill two of them, 15 fill all and a sixteenth is
    // dropped. A list of 10 fills none, yet the call still succeeds, so a caller has to check the
    // pointers and not just the result code.
    struct Case {
        size_t count;
        size_t filled;
    } cases[] = {{2, 2}, {10, 0}, {15, 15}, {16, 15}, {0, 0}};
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < c.count; ++i)
            texts.push_back("s" + std::to_string(i));
        ResponseTicket r;
        r.texts("WQDSpectrophotometerSensor", texts);
        s_sensorInfo info{};
        ASSERT_EQ(status->ticketValues(r.get(), kItemSensorInfo, &info), 0) << c.count;
        // Walks the record as an array of 15 text pointers beginning at its first member. This
        // holds only while those 15 members stay consecutive pointers, so adding or reordering
        // members in s_sensorInfo affects this loop.
        const char* const* p = &info.sensorSerialStr;
        size_t filled = 0;
        for (size_t i = 0; i < 15; ++i) {
            if (p[i]) {
                EXPECT_EQ(std::string(p[i]), "s" + std::to_string(i));
                ++filled;
            }
        }
        EXPECT_EQ(filled, c.filled) << c.count;
    }
    ResponseTicket r;
    EXPECT_EQ(status->ticketValues(r.get(), kItemSensorInfo, nullptr), kPrinterResultBadArgument);
}

TEST_F(Decoders, ModeResultKeepsOrClearsPortAndChannel) {
    auto mode = make<PrinterMode>();
    // Feeds one mode-change answer to the shared mode object. Port and channel are kept in that
    // object, so the calls below build on each other and their order matters. The output starts at
    // 2, a result that none of the calls uses.
    auto answer = [&](int32_t item, int32_t result, int32_t port, int32_t channel) {
        ResponseTicket r;
        r.num("WQDChangeModeResult", result)
            .num("WQDChangeModePortNumber", port)
            .num("WQDChangeModeChannelNumber", channel);
        int32_t out = 2;
        int32_t rc = mode->ticketValues(r.get(), item, &out);
        EXPECT_EQ(out, result);
        return rc;
    };
    EXPECT_EQ(answer(kItemChangeModeOn, 1, 9100, 2), 0);
    EXPECT_EQ(mode->port(), 9100);
    EXPECT_EQ(mode->channel(), 2);
    // The ticket carries port 1 and channel 1, but with result 0 they must not replace the stored
    // 9100 and 2.
    EXPECT_EQ(answer(kItemChangeModeOn, 0, 1, 1), 0);
    EXPECT_EQ(mode->port(), 9100) << "a result other than 1 keeps them";
    EXPECT_EQ(answer(kItemChangeModeOff, 3, 0, 0), 0);
    EXPECT_EQ(mode->port(), 9100);
    // Switching off clears the pair only when the printer confirms with 1; the answer 3 just
    // before left the port in place.
    EXPECT_EQ(answer(kItemChangeModeOff, 1, 0, 0), 0);
    EXPECT_EQ(mode->port(), 0);
    EXPECT_EQ(mode->channel(), 0);
}

TEST_F(Decoders, JobListNamesAndCompletion) {
    auto jobs = make<JobManager>();
    {
        ResponseTicket r;
        r.classNum("JobList", "JobHandleCount", 0);
        // No output pointer is passed because the list is stored in the manager and read through
        // jobInfoAndCount. A count of zero is a success with a null list.
        ASSERT_EQ(jobs->ticketValues(r.get(), kItemJobList, nullptr), 0);
        int32_t count = -1;
        EXPECT_EQ(jobs->jobInfoAndCount(&count), nullptr);
        EXPECT_EQ(count, 0);
    }
    ResponseTicket r;
    const std::string jl = "JobList";
    std::vector<uint8_t> longName(600, 'n');
    // Parallel lists with one position per job. The names come as bytes with their own code, so
    // the two jobs together cover four cases: two-byte characters, a name longer than its field, a
    // single-byte accented name and an empty one.
    r.classNum(jl, "JobHandleCount", 2)
        .nums("JobHandle", {11, 12}, jl)
        .nums("JobStatus", {3, 4}, jl)
        .nums("JobReason", {0, 7}, jl)
        .blobs("JobNameByData", {{0x00, 'L', 0x00, 'a', 0x00, 'b'}, longName}, jl)
        .nums("JobNameCode", {1000, 3}, jl)
        .blobs("JobDetailNameByData", {{0xE9, 't', 0xE9}, {}}, jl)
        .nums("JobDetailNameCode", {4, 106}, jl);
    ASSERT_EQ(jobs->ticketValues(r.get(), kItemJobList, nullptr), 0);
    int32_t count = 0;
    s_jobInfo* list = jobs->jobInfoAndCount(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].jobHandle, 11);
    EXPECT_EQ(list[1].jobReason, 7);
    EXPECT_STREQ(list[0].jobName, "Lab");
    EXPECT_EQ(list[0].jobNameCode, 1000);
    // Under code 4 the single byte 0xE9 is the letter é, which takes the two bytes C3 A9 in UTF-8,
    // so converted text can be longer than its source.
    EXPECT_STREQ(list[0].jobDetailName, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(std::strlen(list[1].jobName), 512u) << "a long name is cut to the field";
    EXPECT_STREQ(list[1].jobDetailName, "");
    // The list obtained above belongs to the manager, so it must not be read after this call.
    jobs->deleteJobInfo();
    EXPECT_EQ(jobs->jobInfoAndCount(&count), nullptr);

    ResponseTicket done;
    done.num("WQDJobCompleteInfoState", 9)
        .num("WQDJobCompleteInfoDetailedReason", 0x2000001)
        .num("WQDJobCompleteInfoJobNameCode", 4)
        .bytes("WQDJobCompleteInfoJobNameByData", {'C', 'a', 'f', 0xE9})
        .num("WQDJobCompleteInfoJobHandle", 42);
    // Unlike the job list, the completion record is written into the caller's own structure.
    s_jobCompleteInfo info{};
    ASSERT_EQ(jobs->ticketValues(done.get(), kItemJobCompleteInfo, &info), 0);
    EXPECT_EQ(info.jobHandle, 42);
    EXPECT_EQ(info.state, 9);
    EXPECT_EQ(info.detailedReason, 0x2000001);
    EXPECT_STREQ(info.jobName, "Caf\xC3\xA9");
}

TEST_F(Decoders, ColorimetryCacheFilledAndEmptiedOnFailure) {
    auto colour = make<ColorimetryData>();
    ResponseTicket r;
    r.bytes("AcquireResource", {1, 2, 3, 4, 5});
    ASSERT_EQ(colour->ticketValues(r.get(), kItemColorimetry, nullptr), 0);
    ASSERT_EQ(colour->dataSize(), 5);
    EXPECT_EQ(colour->colorimetryData()[4], 5);
    // A ticket without the resource has to fail and also drop the five bytes cached before, so
    // that a failed read cannot be followed by stale data.
    ResponseTicket missing;
    EXPECT_EQ(colour->ticketValues(missing.get(), kItemColorimetry, nullptr), kPrinterResultFailed);
    EXPECT_EQ(colour->dataSize(), 0);
    EXPECT_EQ(colour->colorimetryData(), nullptr);
}

TEST_F(Decoders, MediaInformationEntries) {
    auto calib = make<Calibtation>();
    // Only whole entries of 327 bytes count: 654 is exactly two, 700 is two with 46 bytes left
    // over, and 326 is none. A short or empty block is a success with zero records.
    struct Case {
        size_t bytes;
        int32_t records;
    } sizes[] = {{654, 2}, {700, 2}, {326, 0}, {0, 0}};
    for (const auto& c : sizes) {
        std::vector<uint8_t> data;
        while (data.size() + kMitEntrySize <= c.bytes) {
            auto e = mitEntry(0x01020304, 0, 0, 0);
            data.insert(data.end(), e.begin(), e.end());
        }
        // Pads the leftover bytes with 0xEE, or cuts nothing when the size is already exact.
        data.resize(c.bytes, 0xEE);
        ResponseTicket r;
        r.bytes("MitMediaInfo", data);
        ASSERT_EQ(calib->ticketValues(r.get(), kItemMitMediaInfo, nullptr), 0) << c.bytes;
        int32_t count = -1;
        calib->mitInfoAndCount(&count);
        EXPECT_EQ(count, c.records) << c.bytes;
    }

    // Byte 33 is compared as a value, not as bits: 1 sets flag1, 2 sets flag2 and 3 sets neither.
    // Byte 34 sets flag4 for 1 and 2, and flag3 as well for 2. Byte 32 sets flag5.
    struct Flags {
        uint8_t b32, b33, b34;
        uint8_t f1, f2, f3, f4, f5;
    } flags[] = {{0, 1, 0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 1, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 0},
                 {0, 0, 2, 0, 0, 1, 1, 0}, {0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 0, 0, 1}};
    for (const auto& f : flags) {
        // The type has its top bit set, so it comes out as a negative int32_t.
        auto e = mitEntry(0xA0B0C0D0, f.b32, f.b33, f.b34);
        // Decodes the entry directly, without a ticket. Each call replaces the table of the
        // previous round, which is why the count stays 1.
        ASSERT_EQ(calib->mitInfoWithData(e.data(), e.size()), 0);
        int32_t count = 0;
        s_mit_media_info* m = calib->mitInfoAndCount(&count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(m->mediaType, int32_t(0xA0B0C0D0));
        EXPECT_STREQ(m->guid, "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(std::string(m->lcdName, 12), "Glossy Paper");
        uint16_t date[6];
        // The words are copied out instead of read through a cast pointer, which avoids any
        // question of alignment. They are expected in host byte order, so the decoder has already
        // turned them round.
        std::memcpy(date, m->targetDate, sizeof date);
        EXPECT_EQ(date[0], 2026);
        EXPECT_EQ(date[4], 5);
        EXPECT_EQ((std::vector<uint8_t>{m->flag1, m->flag2, m->flag3, m->flag4, m->flag5}),
                  (std::vector<uint8_t>{f.f1, f.f2, f.f3, f.f4, f.f5}))
            << int(f.b32) << "/" << int(f.b33) << "/" << int(f.b34);
    }
}

TEST_F(Decoders, AdjustThresholdAndSchedule) {
    auto calib = make<Calibtation>();
    // The sense is reversed between ticket and output: the value 0 means yes and becomes 1, while
    // 5 becomes 0.
    for (auto [value, yes] : {std::pair{0, 1}, std::pair{5, 0}}) {
        ResponseTicket r;
        r.num("WQDCalibrationAdjustValue", value);
        uint8_t adjust = 9;
        EXPECT_EQ(calib->ticketValues(r.get(), kItemCalibrationAdjust, &adjust), 0);
        EXPECT_EQ(adjust, yes) << value;
    }
    // Only result 1 is a success; 0 and 2 both turn into 22. The type and threshold are written in
    // either case.
    for (auto [result, rc] : {std::pair{1, 0}, std::pair{0, 22}, std::pair{2, 22}}) {
        ResponseTicket r;
        r.num("WQDColorCheckThresholdDeltaEType", 2)
            .num("WQDColorCheckThresholdValue", 30)
            .num("WQDColorCheckThresholdResult", result);
        s_cchk_deltae d{};
        EXPECT_EQ(calib->ticketValues(r.get(), kItemDeltaE, &d), rc) << result;
        EXPECT_EQ(d.deltaEType, 2);
        EXPECT_EQ(d.threshold, 30);
    }
    // The ticket says 1 for on and 2 for off, whereas the record holds 1 and 0. Date and time pass
    // through as packed words without being taken apart.
    for (auto [autoValue, autoByte] : {std::pair{1, 1}, std::pair{2, 0}}) {
        ResponseTicket r;
        r.num("WQDColorCheckScheduleExecTiming", 3)
            .num("WQDColorCheckScheduleDate", 0x1A00)
            .num("WQDColorCheckScheduleTime", 0x0D1E0000)
            .num("WQDColorCheckScheduleExecMode", 1)
            .num("WQDColorCheckScheduleExecAutoCalib", autoValue);
        s_cchk_schedule s{};
        ASSERT_EQ(calib->ticketValues(r.get(), kItemSchedule, &s), 0);
        EXPECT_EQ(s.execTiming, 3);
        EXPECT_EQ(s.date, 0x1A00);
        EXPECT_EQ(s.time, 0x0D1E0000);
        EXPECT_EQ(s.autoCalibration, autoByte) << autoValue;
    }
}

TEST_F(Decoders, CalibrationHistoryByteLayout) {
    auto calib = make<Calibtation>();
    // The media type at offset 268 is not in the ticket; it comes from this call, which therefore
    // has to precede the decoding.
    calib->setTargetMediaEx(0x0501, 2, 1);
    ResponseTicket r;
    r.num("WQDCalibrationInfo2CommonCalibrationMedia", 0x11)
        .num("WQDCalibrationInfo2DotCountNotification", 1)
        .bytes("WQDCalibrationInfo2MediaLcdNameByData", {0x00, 'P', 0x00, 'h', 0x00, 'o'})
        .num("WQDCalibrationInfo2LcdNameCode", 1000);
    const char* keys[] = {"CalibrationType",
                          "CalibrationDate",
                          "CalibrationTime",
                          "CalibrationTemperature",
                          "CalibrationHumidity",
                          "CalibrationBacking",
                          "ColorCheckType",
                          "ColorCheckDate",
                          "ColorCheckTime",
                          "ColorCheckTemperature",
                          "ColorCheckHumidity",
                          "ColorCheckBacking",
                          "ColorCheckExecGuidance",
                          "ColorCheckResult",
                          "DeltaEType",
                          "DeltaEValue",
                          "DeltaEThreshold",
                          "DotCountState"};
    // The values 0x100 to 0x111 differ from each other and do not fit in one byte, so a swapped or
    // narrowed field is noticed. Index 12 gets 1 because its field is a single byte.
    for (int i = 0; i < 18; ++i)
        r.num(std::string("WQDCalibrationInfo2") + keys[i], i == 12 ? 1 : 0x100 + i);
    s_calibration c{};
    ASSERT_EQ(calib->ticketValues(r.get(), kItemCalibrationInfo, &c), 0);

    // The record travels between processes as bytes: check them at their offsets.
    const auto* b = reinterpret_cast<const uint8_t*>(&c);
    auto at = [b](size_t off) {
        int32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
    };
    EXPECT_EQ(at(0), 0x11);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(at(8), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 12), "Pho");
    EXPECT_EQ(at(268), 0x0501);
    // Listed in the same order as keys. The 0 at index 12 is a marker that makes the loop skip the
    // one-byte field, which is checked at offset 320 afterwards. Three bytes of padding follow it,
    // so the next field begins at 324.
    const size_t offsets[] = {272, 276, 280, 284, 288, 292, 296, 300, 304,
                              308, 312, 316, 0,   324, 328, 332, 336, 340};
    for (int i = 0; i < 18; ++i) {
        if (offsets[i]) {
            EXPECT_EQ(at(offsets[i]), 0x100 + i) << keys[i];
        }
    }
    EXPECT_EQ(b[320], 1);
    EXPECT_EQ(b[321] | b[322] | b[323], 0) << "padding after a one-byte field is zero";
}
