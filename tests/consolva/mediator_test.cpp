// The device mediator's conversions and its applier of calibration runner
// records, against a real registry (no printer): texts and records both
// ways, which calibration a media shows, the colour-check and calibration
// status values, and which runner records are applied or refused.

#include "ac_calib_record.h"
#include "ac_string_utils.h"
#include "registry/rg_dvk_mediator.h"
#include "registry_fixture.h"

#include <cstdint>
#include <cstring>

using namespace orv::consolva;
using namespace orv::consolva::test;
namespace rec = orv::app::calib_record;

namespace {

class Mediator : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Each key stands for its own text, so the tests can compare keys and do not depend on
        // wording.
        QHash<QString, QString> keys;
        for (const char* k : {"WID098", "WID099", "WID100", "WID102", "WID108", "WID109", "WID408",
                              "WID051", "WID052", "WID343", "WID643"}) {
            keys.insert(k, k);
        }
        orv::app::installStringTable(keys);
        reg_ = makeRegistry();
        // The registry gives out the id, and the mediator is bound to it. Later calls must use the
        // same id to see what the mediator changed.
        id_ = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, ""},
                                             {kPM_ConnectionTypeKey, "IPv4"},
                                             {kPM_ModelNameKey, "Lmx T7200"},
                                             {kPM_SerialNumberKey, "S1"},
                                             {kPM_ConnectionAddressKey, "127.0.0.5"}});
        mediator_ = std::make_unique<DVKMediator>(nullptr, id_, *reg_);
    }

    // Holds a common calibration of `mediaType` made at `date`/`time`.
    void holdCommon(int32_t mediaType, int32_t date, int32_t time) {
        s_calibration c{};
        c.commonCalibrationMedia = mediaType;
        c.calibrationType = 1;
        c.calibrationDate = date;
        c.calibrationTime = time;
        c.dotCountState = 30;
        reg_->setPrinterCommonCalibInfomation(mediator_->calibrationInfoToDictionary(c, {}, true),
                                              id_);
    }

    // Declared before the mediator, so it is destroyed after it: the mediator works on this
    // registry through a reference.
    std::unique_ptr<QVCAPrinterManager> reg_;
    QString id_;
    std::unique_ptr<DVKMediator> mediator_;
};

const int32_t kDate = orv::app::encodeHrmpDateWord({2026, 3, 15, 0});
const int32_t kTime = orv::app::encodeHrmpTimeWord({9, 5});
// One day after kDate, with the same time in use, so the date alone decides whether two
// calibrations match.
const int32_t kOtherDate = orv::app::encodeHrmpDateWord({2026, 3, 16, 0});

TEST(MediatorTexts, FirmwareAndDeltaE) {
    EXPECT_EQ(DVKMediator::stringWithHRMPFirmVersion(0x01020000), "01.02");
    // The two upper bytes are shown as lower-case hex and the rest is dropped: 0xFEAB1234 gives
    // "fe.ab". The value is negative as a signed number, so this also catches a shift that carries
    // the sign along.
    EXPECT_EQ(DVKMediator::stringWithHRMPFirmVersion(int32_t(0xFEAB1234)), "fe.ab");
    struct Case {
        const char* text;
        int32_t packed;
    };
    // The decimal digits are packed as hex digits: 2.35 becomes 0x0235, with the whole part in the
    // upper byte. Text that is not one plain number gives 0, and the type is still taken over.
    for (const Case& c : {Case{"2.50", 0x0250}, Case{"2.00", 0x0200}, Case{"2.35", 0x0235},
                          Case{"abc", 0}, Case{"1.5.0", 0}}) {
        SCOPED_TRACE(c.text);
        const s_cchk_deltae out = DVKMediator::deltaeInfoDictionaryToCChkDeltae(
            {{kPM_DeltaeTypeKey, 3}, {kPM_DeltaeThresoldKey, c.text}});
        EXPECT_EQ(out.threshold, c.packed);
        EXPECT_EQ(out.deltaEType, 3);
    }
    // Packing, unpacking and packing again must not lose a digit to rounding.
    for (int32_t packed : {0x0250, 0x0235, 0x0200}) {
        const QVariantMap d = DVKMediator::deltaeInfoToDictionary({1, packed});
        EXPECT_EQ(DVKMediator::deltaeInfoDictionaryToCChkDeltae(d).threshold, packed);
    }
}

// The text depends on the timing: 5 shows a day and a time, 2 and 3 a time, 4 a weekday and a
// time, and the others no time at all. Timing 4 takes week 1 to 7; week 0 names no day, so there
// is no dictionary.
TEST_F(Mediator, ScheduleTextsAndRecordsBothWays) {
    struct Case {
        int32_t timing, week, day, hour, minute;
        const char* text; // nullptr: no text, not stored
    };
    const Case cases[] = {
        {5, 0, 15, 9, 5, "WID109 15 - 09:05"},
        {2, 0, 0, 23, 59, "WID100 23:59"},
        {3, 0, 0, 0, 0, "WID408 00:00"},
        {4, 1, 0, 7, 30, "WID102 07:30"},
        {4, 7, 0, 7, 30, "WID108 07:30"},
        {4, 0, 0, 7, 30, nullptr},
        {6, 0, 0, 0, 0, "WID099"},
        {1, 0, 0, 0, 0, "WID098"},
        {0, 0, 0, 0, 0, "WID098"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timing " << c.timing << " week " << c.week);
        s_cchk_schedule s{};
        s.execTiming = c.timing;
        // The week starts at bit 8 and the day at bit 11, so the week has three bits and 7 is its
        // largest value. In the time word the minute starts at bit 16 and the hour at bit 24:
        // 09:05 is 5 * 65536 + 9 * 16777216 = 151322624.
        s.date = c.week * 256 + c.day * 2048;
        s.time = c.minute * 65536 + c.hour * 16777216;
        s.execMode = 2;
        s.autoCalibration = 1;
        const auto dict = DVKMediator::scheduleInfoToDictionary(s);
        if (!c.text) {
            EXPECT_FALSE(dict);
            continue;
        }
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->value(kPM_CcshTimingStringKey).toString(), c.text);
        EXPECT_EQ(dict->value(kPM_CcshDayKey).toInt(), c.day);
        EXPECT_EQ(dict->value(kPM_CcshHourKey).toInt(), c.hour);
        EXPECT_EQ(dict->value(kPM_CcshMinuteKey).toInt(), c.minute);
        EXPECT_TRUE(dict->value(kPM_CcshAutoKey).toBool());
        const s_cchk_schedule back = DVKMediator::scheduleInfoDictionaryToCChkSchedule(*dict);
        // Timings 0 and 1 show the same text, so the way back must use the stored number and not
        // the text.
        EXPECT_EQ(back.execTiming, s.execTiming);
        EXPECT_EQ(back.date, s.date);
        EXPECT_EQ(back.time, s.time);
        EXPECT_EQ(back.execMode, 2);
        EXPECT_EQ(back.autoCalibration, 1);
    }
}

// The sensor reports its values as text, and a field may be no number or a null pointer. Text that
// is no number counts as 0, while a field without a value gives an empty string.
TEST(MediatorTexts, SensorFieldsReadAsNumbersOrNothing) {
    s_sensorInfo s{};
    s.temperatureStr = "23";
    s.humidityStr = "abc";
    s.backingInfoStr = "2";
    s.sensorSerialStr = "SER";
    QHash<QString, QString> keys{{"WID643", "C"}, {"WID051", "black"}};
    orv::app::installStringTable(keys);
    QVariantMap d = DVKMediator::sensorInfoToDictionary(s);
    EXPECT_EQ(d.value(kPM_SenTempKey).toString(), orv::app::temperatureString(23, "C"));
    EXPECT_EQ(d.value(kPM_SenHumidKey).toString(), orv::app::himidityString(0));
    EXPECT_EQ(d.value(kPM_SenBackingKey).toString(), "black");
    EXPECT_EQ(d.value(kPM_SenSerialKey).toString(), "SER");
    EXPECT_EQ(d.value(kPM_SenWtileKey).toString(), "");
    s.backingInfoStr = nullptr;
    EXPECT_EQ(DVKMediator::sensorInfoToDictionary(s).value(kPM_SenBackingKey).toString(), "");
    // The string table is shared by the whole program, and this test has no fixture to set it
    // again.
    orv::app::installStringTable({});
}

// The result value is worked out first and then feeds the status. Without notify, values 1 to 3
// give status 1, 4 gives 2 and 5 gives 3. With notify, value 1 no longer gives a status of its
// own, and a used-up dot count gives 3.
TEST(MediatorValues, ColourCheckResultAndStatus) {
    struct Case {
        int32_t result, type;
        uint8_t guidance, notify;
        int32_t dotCountState;
        int32_t value, status;
    };
    const Case cases[] = {
        {20, 1, 0, 0, 50, 1, 1}, {21, 1, 0, 0, 50, 2, 1}, {1, 0, 0, 0, 50, 4, 2},
        {1, 1, 1, 0, 50, 5, 3},  {1, 1, 0, 0, 50, 0, 0},  {9, 1, 0, 0, 50, 3, 1},
        {1, 1, 1, 1, 50, 5, 3},  {1, 1, 0, 1, 50, 0, 0},  {1, 1, 0, 1, 100, 0, 3},
        {1, 1, 0, 1, 0, 0, 0},   {20, 1, 0, 1, 99, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " notify " << int(c.notify)
                                        << " dot " << c.dotCountState);
        s_calibration cal{};
        cal.colorCheckResult = c.result;
        cal.colorCheckType = c.type;
        cal.colorCheckExecGuidance = c.guidance;
        const int32_t value = DVKMediator::colorCheckResultValue(cal);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(DVKMediator::calibrationStatus(
                      value, c.notify != 0,
                      DVKMediator::convertPrinterDotCountToAppDotCoutValue(c.dotCountState)),
                  c.status);
    }
    // The printer counts up and the application counts down from 100: 30 becomes 70. States above
    // 100 stop at 0, while one below zero goes past 100, as -5 gives 105.
    EXPECT_EQ(DVKMediator::convertPrinterDotCountToAppDotCoutValue(30), 70);
    EXPECT_EQ(DVKMediator::convertPrinterDotCountToAppDotCoutValue(100), 0);
    EXPECT_EQ(DVKMediator::convertPrinterDotCountToAppDotCoutValue(250), 0);
    // A state below zero (a damaged record, a runner's record from another
    // process) is out of range, down to the lowest one without overflowing.
    EXPECT_EQ(DVKMediator::convertPrinterDotCountToAppDotCoutValue(-5), 105);
    // 100 minus the lowest int32_t does not fit into 32 bits. Only "above 100" is asked for, so
    // the exact result is left open.
    EXPECT_GT(DVKMediator::convertPrinterDotCountToAppDotCoutValue(INT32_MIN), 100);
    // A value above 100 is treated like a used-up one and gives status 3, so a damaged record does
    // not look like a good calibration.
    EXPECT_EQ(DVKMediator::calibrationStatus(
                  0, true, DVKMediator::convertPrinterDotCountToAppDotCoutValue(INT32_MIN)),
              3);
}

// Decides whether a media shows its own calibration or the common one. Type 3 is its own unless
// its date and time equal those of the held common one. Type 0 has none and borrows the common one
// if there is one.
TEST_F(Mediator, CalibrationSourceRule) {
    struct Case {
        const char* name;
        bool common;     // a common calibration of media 10 at kDate is held
        int32_t type;    // calibration type of the record (media 20)
        int32_t date;    // its calibration date
        bool calibrated; // isCalibratedThisMedia
        bool fromCommon; // the calibration keys come from the held common one
    };
    const Case cases[] = {
        {"type 1", true, 1, kOtherDate, true, false},
        {"type 2", true, 2, kOtherDate, true, false},
        {"type 4", true, 4, kOtherDate, true, false},
        {"type 3, the common one's date", true, 3, kDate, false, true},
        {"type 3, another date", true, 3, kOtherDate, true, false},
        {"type 3, nothing held", false, 3, kDate, true, false},
        {"type 0, common held", true, 0, kOtherDate, false, true},
        {"type 0, nothing held", false, 0, kOtherDate, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry is shared by all cases, so the common calibration of the case before has to
        // go first.
        reg_->setPrinterCommonCalibInfomation(QVariant(), id_);
        if (c.common) {
            holdCommon(10, kDate, kTime);
        }
        s_calibration cal{};
        cal.mediaTypeEx = 20;
        cal.commonCalibrationMedia = 10;
        cal.calibrationType = c.type;
        cal.calibrationDate = c.date;
        cal.calibrationTime = kTime;
        cal.calibrationBacking = 2;
        cal.dotCountState = 80;
        EXPECT_EQ(mediator_->isCalibratedThisMedia(cal), c.calibrated);
        const QVariantMap d = mediator_->calibrationInfoToDictionary(cal, {}, false);
        EXPECT_EQ(d.value(kPM_CiIsCalibratedKey).toBool(), c.calibrated);
        // The media type stays 20 even when the calibration keys are borrowed from media 10.
        EXPECT_EQ(d.value(kPM_CiMediaTypeKey).toInt(), 20);
        if (c.fromCommon) {
            EXPECT_EQ(d.value(kPM_CiCalibTypeKey).toInt(), 1);
            // 70 comes from the held record's state of 30, and 20 below from this record's own
            // state of 80. The empty backing belongs to the common record too, as this one has
            // backing 2.
            EXPECT_EQ(d.value(kPM_CiDotCountValueKey).toInt(), 70);
            EXPECT_EQ(d.value(kPM_CiCalibBackingkey).toString(), "");
        } else {
            EXPECT_EQ(d.value(kPM_CiCalibTypeKey).toInt(), c.type);
            EXPECT_EQ(d.value(kPM_CiDotCountValueKey).toInt(), 20);
            EXPECT_EQ(d.value(kPM_CiCalibBackingkey).toString(), "WID051");
            EXPECT_EQ(d.value(kPM_CiCalibDateKey).toDateTime(),
                      orv::app::dateWithHrmpDate(c.date, kTime));
        }
    }
    // A common record names the common media and never counts as the media's own.
    s_calibration cal{};
    cal.mediaTypeEx = 20;
    cal.commonCalibrationMedia = 10;
    cal.calibrationType = 1;
    const QVariantMap d = mediator_->calibrationInfoToDictionary(cal, {}, true);
    EXPECT_EQ(d.value(kPM_CiMediaTypeKey).toInt(), 10);
    EXPECT_FALSE(d.value(kPM_CiIsCalibratedKey).toBool());
    EXPECT_FALSE(d.contains(kPM_CiMediaGUIDKey));
}

// A runner record: the history of `mediaType` with the given list state.
QByteArray runnerRecord(int32_t mediaType, int32_t listState, int32_t loaded) {
    QByteArray r(388, '\0');
    const auto put = [&](size_t offset, int32_t v) { std::memcpy(r.data() + offset, &v, 4); };
    put(rec::kRecordMediaType, mediaType);
    put(272, 1); // calibration type
    put(276, kDate);
    put(280, kTime);
    std::memcpy(r.data() + 12, "Glossy", 6);
    std::memcpy(r.data() + rec::kGuid, "0123456789abcdef", 16);
    const int16_t target[6] = {2026, 2, 1, 8, 30, 0};
    std::memcpy(r.data() + rec::kTargetDate, target, sizeof target);
    r[rec::kFlagUnique] = 1;
    r[rec::kFlagPanel] = 1;
    put(rec::kLoadedMediaType, loaded);
    put(rec::kListState, listState);
    return r;
}

TEST_F(Mediator, RunnerRecordsAppliedOrRefused) {
    QByteArray unterminated = runnerRecord(42, 0, 42);
    // Fills the whole name field of 256 bytes, from 12 to 267, so no zero byte ends it. A reader
    // that looks for the end of the string would run on into the fields behind it.
    std::memset(unterminated.data() + 12, 'x', 256);
    QByteArray badUtf8 = runnerRecord(42, 0, 42);
    // The fourth byte copied is the zero that ends the literal. The name is thus three bytes long,
    // and the rest of "Glossy" behind it is not read.
    std::memcpy(badUtf8.data() + 12, "\xff\xfe\x80", 4);
    struct Case {
        const char* name;
        std::optional<QByteArray> data;
        bool applied;
        int32_t listState;
        int32_t loaded;
        bool stored; // a calibration of media 42
    };
    // A record is refused for a wrong size or a list state out of range, but not for a bad panel
    // name, which is only shown. No record at all is accepted: the loaded media becomes 0 and the
    // list state stays.
    const Case cases[] = {
        {"no record", std::nullopt, true, 1, 0, false},
        {"388 zero bytes", QByteArray(388, '\0'), true, 0, 0, false},
        {"full record", runnerRecord(42, 0, 42), true, 0, 42, true},
        {"state 4", runnerRecord(42, 4, 7), true, 4, 7, true},
        {"387 bytes", runnerRecord(42, 0, 42).left(387), false, 1, -1, false},
        {"389 bytes", runnerRecord(42, 0, 42) + QByteArray(1, '\0'), false, 1, -1, false},
        {"list state 9", runnerRecord(42, 9, 42), false, 1, -1, false},
        {"list state -1", runnerRecord(42, -1, 42), false, 1, -1, false},
        {"unterminated panel name", unterminated, true, 0, 42, true},
        {"panel name not UTF-8", badUtf8, true, 0, 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values 1 and -1 differ from what the accepted records carry, so a refused
        // record that still changed something would show up.
        reg_->setPrinterListState(1, id_);
        reg_->setPrinterLoadedMediaTypeEx(-1, id_);
        reg_->setPrinterCalibrationInformations(std::nullopt, id_);
        EXPECT_EQ(mediator_->changeCalibrationHistory(c.data), c.applied);
        EXPECT_EQ(reg_->PrinterListState(id_), c.listState);
        EXPECT_EQ(reg_->PrinterLoadedMediaTypeEx(id_), c.loaded);
        const auto held = reg_->PrinterCalibrationInformationWithMediaType(42, id_);
        ASSERT_EQ(held.has_value(), c.stored);
        if (!held) {
            continue;
        }
        EXPECT_EQ(held->value(kPM_CiMediaGUIDKey).toByteArray(), "0123456789abcdef");
        EXPECT_EQ(held->value(kPM_CiTargetCreateDateKey).toDateTime(),
                  QDateTime(QDate(2026, 2, 1), QTime(8, 30), Qt::LocalTime));
        // runnerRecord sets two flag bytes and leaves the others zero, so two of these three keys
        // are true and one is false.
        EXPECT_TRUE(held->value(kPM_CiIsShowPanelKey).toBool());
        EXPECT_TRUE(held->value(kPM_CiCanMSCalibKey).toBool());
        EXPECT_FALSE(held->value(kPM_CiCanSPCalibKey).toBool());
        EXPECT_TRUE(held->value(kPM_CiIsCalibratedKey).toBool());
    }
    // The panel name is cut to the field and ends in it.
    ASSERT_TRUE(mediator_->changeCalibrationHistory(unterminated));
    EXPECT_EQ(reg_->PrinterCalibrationInformationWithMediaType(42, id_)
                  ->value(kPM_CiPaperKindKey)
                  .toString(),
              QString(255, QLatin1Char('x')));
    ASSERT_TRUE(mediator_->changeCalibrationHistory(badUtf8));
    EXPECT_EQ(reg_->PrinterCalibrationInformationWithMediaType(42, id_)
                  ->value(kPM_CiPaperKindKey)
                  .toString()
                  .left(1),
              QString(QChar::ReplacementCharacter));
}

} // namespace
