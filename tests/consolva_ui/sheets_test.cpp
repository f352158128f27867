// The colour-check schedule sheet (how the user's choice is packed over the
// printer's stored schedule, which times are refused, when the user is asked
// first) and the calibration detail sheet (what it shows for a calibration
// dictionary).

#include "ac_error_dialog.h"
#include "ac_string_utils.h"
#include "console_ui_fixture.h"
#include "consolva_ui/cv_calibration_detail_sheet.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_schedule_sheet.h"
#include "consolva_ui/cv_view_support.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <tuple>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

// The schedule the printer holds before each case: monthly on the 15th
// (a Wednesday stored as weekday 3) at 07:30, large patches, calibration after.
const QVariantMap kStored{{kPM_CcshTimingKey, 5}, {kPM_CcshDayKey, 15},    {kPM_CcshWeekKey, 3},
                          {kPM_CcshHourKey, 7},   {kPM_CcshMinuteKey, 30}, {kPM_CcshModeKey, 2},
                          {kPM_CcshAutoKey, true}};

// The seven schedule values as plain fields. The expected rows and packedOf() fill it by position,
// and six of the fields are ints, so a changed field order still compiles and compares the wrong
// values.
struct Packed {
    int timing, day, week, hour, minute, mode;
    bool autoCalib;
};

// Gives each test a registry with one printer that already holds kStored, and a context whose
// callbacks lead back into the fixture. What a sheet does to the outside is then read from two
// logs: the schedules it sends and the menu switches it makes.
class Sheets : public ConsoleUiTest {
protected:
    void SetUp() override {
        ConsoleUiTest::SetUp();
        reg_ = makeRegistry();
        id_ = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, ""},
                                             {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                                             {kPM_ModelNameKey, "Lmx T7200"},
                                             {kPM_SerialNumberKey, "SN1"},
                                             {kPM_ConnectionAddressKey, "127.0.0.9"}});
        // Goes through the registry so that scheduleSheet() reads the schedule back by printer id,
        // as the views in the later tests also do.
        reg_->setPrinterCalibrationSchedule(kStored, id_);
        ctx_.registry = reg_.get();
        // Callbacks capture the fixture and read id_ when they are called, so a view asks for the
        // current printer each time instead of keeping a copy from here.
        ctx_.selectedPrinterId = [this] { return id_; };
        ctx_.setAllMenusStatus = [this](bool on) { menus_.push_back(on); };
    }

    // A sheet showing the stored schedule, whose writes land in sent_.
    std::unique_ptr<ScheduleViewController> scheduleSheet() {
        auto s = std::make_unique<ScheduleViewController>(ctx_);
        // The recorder takes the place of a real write, so a test sees exactly which map left the
        // sheet and how many times.
        s->setDispatch([this](const QVariantMap& d) { sent_.push_back(d); });
        s->setViewItems(reg_->PrinterCalibrationSchedule(id_));
        // The sheet has to be on screen, because the tests tell a finished sheet from a refused
        // one by isVisible().
        s->showPanel(nullptr);
        return s;
    }
    // Sends key events instead of calling setText(), so the text passes through whatever input
    // checks the field has. The old text is removed first: typing "9" over a stored "7" must give
    // "9", not "79". An empty text sends no keys and leaves the field empty, which the
    // missing-hour case relies on.
    static void typeInto(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }
    // Reads through QVariant conversions, so a key that is absent from the map comes out as 0 or
    // false and not as an error.
    static Packed packedOf(const QVariantMap& d) {
        return {d.value(kPM_CcshTimingKey).toInt(), d.value(kPM_CcshDayKey).toInt(),
                d.value(kPM_CcshWeekKey).toInt(),   d.value(kPM_CcshHourKey).toInt(),
                d.value(kPM_CcshMinuteKey).toInt(), d.value(kPM_CcshModeKey).toInt(),
                d.value(kPM_CcshAutoKey).toBool()};
    }

    // Owns the registry, while ctx_ only points to it. It is declared before ctx_ and therefore
    // destroyed after it.
    std::unique_ptr<QVCAPrinterManager> reg_;
    QString id_;
    ConsoleViewContext ctx_;
    // One map per write, in order. It is filled through the sheet's dispatch function, and tests
    // that loop over cases clear it per case so that its size counts the writes of that case
    // alone.
    std::vector<QVariantMap> sent_;
    // Every menu switch in call order: false when menus go off, true when they come back on. The
    // order and the number of entries are compared, not just the last state.
    std::vector<bool> menus_;
};

// Works each sheet through its widgets as a user would, presses OK and compares the one map that
// is sent. Fields that the chosen timing does not use must keep their value from kStored.
TEST_F(Sheets, ScheduleChoicesArePackedOverTheStoredSchedule) {
    // row is the number at the end of the radio button's object name. weekIndex, dayIndex and
    // pattern are combo box positions counted from 0, while the stored values count from 1.
    struct Case {
        const char* name;
        bool on;
        int row, weekIndex, dayIndex;
        const char *hour, *minute;
        int pattern;
        bool calib;
        Packed want;
    };
    // Rows 0 to 4 pack as timing 3, 2, 4, 5 and 6, and an unticked schedule packs as timing 1. In
    // the weekly case index 4 becomes weekday 5 and day 15 stays; in the monthly case index 9
    // becomes day 10 and weekday 3 stays. Pattern 0 packs as mode 1 and pattern 1 as mode 2. With
    // the schedule off only the timing changes, although pattern and calibration were altered too.
    const Case cases[] = {
        {"off keeps everything", false, 1, 5, 3, "9", "9", 0, false, {1, 15, 3, 7, 30, 2, true}},
        {"fixed occasion A", true, 0, 0, 14, "8", "5", 0, false, {3, 15, 3, 8, 5, 1, false}},
        {"fixed occasion B", true, 1, 0, 14, "0", "0", 1, true, {2, 15, 3, 0, 0, 2, true}},
        {"weekly keeps the day", true, 2, 4, 2, "10", "5", 0, false, {4, 15, 5, 10, 5, 1, false}},
        {"monthly keeps the weekday",
         true,
         3,
         6,
         9,
         "23",
         "59",
         1,
         false,
         {5, 10, 3, 23, 59, 2, false}},
        {"monthly on the 28th", true, 3, 0, 27, "6", "0", 0, true, {5, 28, 3, 6, 0, 1, true}},
        {"timing 6 keeps the time",
         true,
         4,
         1,
         1,
         "11",
         "11",
         1,
         false,
         {6, 15, 3, 7, 30, 2, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent_.clear();
        ui_.clear();
        auto sheet = scheduleSheet();
        child<QCheckBox>(sheet.get(), "oExecScheduleCkBtn")->setChecked(c.on);
        // The row is chosen only when the schedule is on, so the row number in the "off" case has
        // no effect.
        if (c.on) {
            QTest::mouseClick(
                child<QRadioButton>(sheet.get(),
                                    ("oSelectScheduleRadioBtn_" + std::to_string(c.row)).c_str()),
                Qt::LeftButton);
        }
        // setCurrentIndex() works on a disabled combo box as well. Each case therefore puts a
        // value into both boxes, and the one that does not belong to the timing must not reach the
        // result: the weekly case selects day index 2, yet day 15 is expected.
        child<QComboBox>(sheet.get(), "oOneWeekDayPopUpBtn")->setCurrentIndex(c.weekIndex);
        child<QComboBox>(sheet.get(), "oDaysPopUpBtn")->setCurrentIndex(c.dayIndex);
        auto* hour = child<QLineEdit>(sheet.get(), "oHourTxtField");
        auto* minute = child<QLineEdit>(sheet.get(), "oMinTxtField");
        // The time fields are disabled for timing 6 and for a schedule that is off. Their 11:11
        // and 9:09 are never typed, and the stored 7:30 has to come out.
        if (hour->isEnabled()) {
            typeInto(hour, QString::fromLatin1(c.hour));
            typeInto(minute, QString::fromLatin1(c.minute));
        }
        child<QComboBox>(sheet.get(), "oPatternSizePopup")->setCurrentIndex(c.pattern);
        child<QCheckBox>(sheet.get(), "oExecCalibrationCkBtn")->setChecked(c.calib);
        QTest::mouseClick(child<QPushButton>(sheet.get(), "oOKBtn"), Qt::LeftButton);

        // Stops the test here if nothing was sent, since the next line reads the first element.
        ASSERT_EQ(sent_.size(), 1u);
        const Packed got = packedOf(sent_[0]);
        // Compared field by field so that a failure names the value that is wrong.
        EXPECT_EQ(got.timing, c.want.timing);
        EXPECT_EQ(got.day, c.want.day);
        EXPECT_EQ(got.week, c.want.week);
        EXPECT_EQ(got.hour, c.want.hour);
        EXPECT_EQ(got.minute, c.want.minute);
        EXPECT_EQ(got.mode, c.want.mode);
        EXPECT_EQ(got.autoCalib, c.want.autoCalib);
        EXPECT_TRUE(ui_.alertTexts().isEmpty()) << ui_.alertTexts().join(',').toStdString();
        EXPECT_FALSE(sheet->isVisible()) << "the sheet ends with the write";
    }
}

// Tries both ends of the clock and the first value past each upper limit: 23:59 and 0:00 are sent,
// hour 24 and minute 60 are not. An empty hour is refused as well and not taken as 0.
TEST_F(Sheets, ScheduleTimesOutsideTheClockAreRefused) {
    struct Case {
        const char *hour, *minute;
        bool sent;
    };
    const Case cases[] = {{"24", "0", false},
                          {"0", "60", false},
                          {"", "10", false},
                          {"23", "59", true},
                          {"0", "0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + ":" + c.minute);
        sent_.clear();
        ui_.clear();
        auto sheet = scheduleSheet();
        // Row 1 enables the time fields without needing a weekday or a day of the month, so only
        // the time can decide whether the sheet accepts the input.
        QTest::mouseClick(child<QRadioButton>(sheet.get(), "oSelectScheduleRadioBtn_1"),
                          Qt::LeftButton);
        typeInto(child<QLineEdit>(sheet.get(), "oHourTxtField"), QString::fromLatin1(c.hour));
        typeInto(child<QLineEdit>(sheet.get(), "oMinTxtField"), QString::fromLatin1(c.minute));
        QTest::mouseClick(child<QPushButton>(sheet.get(), "oOKBtn"), Qt::LeftButton);
        EXPECT_EQ(sent_.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_TRUE(ui_.alertTexts().isEmpty());
            // Folds hour and minute into one number, 23:59 into 2359. Minutes stay below 100, so
            // two different times cannot give the same number.
            EXPECT_EQ(packedOf(sent_[0]).hour * 100 + packedOf(sent_[0]).minute,
                      QString::fromLatin1(c.hour).toInt() * 100 +
                          QString::fromLatin1(c.minute).toInt());
        } else {
            EXPECT_EQ(ui_.alertTexts(), QStringList{"WID615"});
            EXPECT_EQ(ui_.shown()[0].type, 1) << "a warning";
            EXPECT_TRUE(sheet->isVisible()) << "the sheet stays for a correction";
        }
    }
}

// Day 28 exists in every month and is written without a question. For a later day the sheet asks
// first: the first button leaves it open with nothing sent, the second sends the chosen day
// unchanged.
TEST_F(Sheets, MonthlyDaysNotInEveryMonthAskFirst) {
    struct Case {
        int day;
        std::vector<int64_t> answers;
        bool asked, sent;
    };
    const Case cases[] = {{28, {}, false, true},
                          {29, {app::kAlertFirstButtonReturn}, true, false},
                          {31, {app::kAlertSecondButtonReturn}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        sent_.clear();
        ui_.clear();
        // The answer has to be in place before the OK click, because that click raises the
        // question. Day 28 has no answer, as no question is expected.
        for (int64_t a : c.answers) {
            ui_.answerAlerts({a});
        }
        auto sheet = scheduleSheet();
        QTest::mouseClick(child<QRadioButton>(sheet.get(), "oSelectScheduleRadioBtn_3"),
                          Qt::LeftButton);
        // Index 0 is day 1, so day 31 is index 30.
        child<QComboBox>(sheet.get(), "oDaysPopUpBtn")->setCurrentIndex(c.day - 1);
        if (c.day == 28) {
            keepPicture(sheet.get(), "schedule_monthly");
            EXPECT_TRUE(child<QComboBox>(sheet.get(), "oDaysPopUpBtn")->isEnabled());
            EXPECT_FALSE(child<QComboBox>(sheet.get(), "oOneWeekDayPopUpBtn")->isEnabled());
        }
        // Cleared after the sheet has opened, so that only menu switches caused by the OK click
        // are compared.
        menus_.clear();
        QTest::mouseClick(child<QPushButton>(sheet.get(), "oOKBtn"), Qt::LeftButton);
        EXPECT_EQ(ui_.alertTexts(), c.asked ? QStringList{"WID409"} : QStringList{});
        if (c.asked) {
            EXPECT_EQ(ui_.shown()[0].type, 3);
        }
        // Must hold before sent_[0] is read below.
        ASSERT_EQ(sent_.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(packedOf(sent_[0]).day, c.day);
            EXPECT_EQ(menus_, std::vector<bool>{true}) << "menus back on when the sheet ends";
        } else {
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_TRUE(menus_.empty());
        }
    }
}

// The reverse of the packing test: a stored schedule goes in, and the widgets must show the
// matching row and enable only the fields that this timing uses.
TEST_F(Sheets, ScheduleSheetShowsTheStoredSchedule) {
    struct Case {
        int timing;
        bool checked;
        int row;
        bool timeEnabled, weekEnabled, dayEnabled;
    };
    // Timing 1 means no schedule, and the unknown timing 9 is shown the same way: unticked, with
    // row 0 selected. The time can be edited for timings 3, 4 and 5, the weekday only for 4 and
    // the day only for 5.
    const Case cases[] = {
        {1, false, 0, false, false, false}, {3, true, 0, true, false, false},
        {4, true, 2, true, true, false},    {5, true, 3, true, false, true},
        {6, true, 4, false, false, false},  {9, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timing);
        // Only the timing differs between the cases, so the time, weekday, day and pattern checked
        // below must be shown whatever the timing is, even in disabled fields.
        QVariantMap stored = kStored;
        stored[kPM_CcshTimingKey] = c.timing;
        ScheduleViewController sheet(ctx_);
        sheet.setViewItems(stored);
        EXPECT_EQ(child<QCheckBox>(&sheet, "oExecScheduleCkBtn")->isChecked(), c.checked);
        const QString row = QStringLiteral("oSelectScheduleRadioBtn_%1").arg(c.row);
        EXPECT_TRUE(sheet.findChild<QRadioButton*>(row)->isChecked());
        EXPECT_EQ(child<QLineEdit>(&sheet, "oHourTxtField")->isEnabled(), c.timeEnabled);
        EXPECT_EQ(child<QComboBox>(&sheet, "oOneWeekDayPopUpBtn")->isEnabled(), c.weekEnabled);
        EXPECT_EQ(child<QComboBox>(&sheet, "oDaysPopUpBtn")->isEnabled(), c.dayEnabled);
        EXPECT_EQ(child<QLineEdit>(&sheet, "oHourTxtField")->text(), "7");
        EXPECT_EQ(child<QLineEdit>(&sheet, "oMinTxtField")->text(), "30");
        // Stored values count from 1 and combo boxes from 0: weekday 3 is index 2, day 15 is index
        // 14 and mode 2 is index 1.
        EXPECT_EQ(child<QComboBox>(&sheet, "oOneWeekDayPopUpBtn")->currentIndex(), 2);
        EXPECT_EQ(child<QComboBox>(&sheet, "oDaysPopUpBtn")->currentIndex(), 14);
        EXPECT_EQ(child<QComboBox>(&sheet, "oPatternSizePopup")->currentIndex(), 1);
        EXPECT_EQ(child<QComboBox>(&sheet, "oOneWeekDayPopUpBtn")->count(), 7);
        EXPECT_EQ(child<QComboBox>(&sheet, "oOneWeekDayPopUpBtn")->itemText(0), "WID122");
    }
}

// Feeds one sheet with a series of calibration dictionaries and checks each field after each one,
// then closes the sheet and opens its help.
TEST_F(Sheets, CalibrationDetailShowsTheMediumsLastCalibrationAndCheck) {
    const QDateTime when(QDate(2026, 2, 3), QTime(14, 5));
    // The expected text comes from the application's own formatter, so the test does not fix a
    // date format.
    const QString date = app::ResultDateString(when);
    struct Case {
        const char* name;
        int calibType;
        bool calibrated;
        int cchkType, cchkResult;
        bool guidance;
        // Both numbers are read by their hex digits, the high byte before the decimal point and
        // the low byte after it: 0x0235 is shown as 2.35 and 0x0310 as 3.10.
        int value, threshold;
        // Shown: calibration type, pattern, medium, backing, level; check
        // pattern, threshold, delta E, red.
        const char *type, *pattern, *medium, *backing;
        // What is left of 100 after the dot count: the count of 12 given below yields 88. A medium
        // that was never calibrated shows 0.
        int level;
        const char *cchkPattern, *thrText, *deltaE;
        bool red;
    };
    // Calibration types 1 and 2 show a pattern and a backing, types 3 and 4 show neither. Type 3
    // names the common medium when this one is not calibrated itself. Check types 1 and 2 count as
    // a check; results 1 and 3 then show only a message, without pattern or threshold. A value
    // above the threshold turns red and shows its number only in the case with guidance.
    const Case cases[] = {
        {"never calibrated nor checked", 0, false, 0, 0, false, 0x0100, 0x0200, "", "", "", "", 0,
         "", "", "", false},
        {"small patches, under threshold", 1, true, 1, 0, false, 0x0135, 0x0235, "WID145", "WID131",
         "Glossy", "Black", 88, "WID131", "2.35", "1.35 WID004", false},
        {"large patches, guidance", 2, true, 2, 5, true, 0x0310, 0x0235, "WID145", "WID115",
         "Glossy", "Black", 88, "WID115", "2.35", "3.10 WID095", true},
        {"above threshold without guidance", 2, true, 1, 0, false, 0x0310, 0x0235, "WID145",
         "WID115", "Glossy", "Black", 88, "WID131", "2.35", "WID004", false},
        {"multi-sensor of the common medium", 3, false, 1, 1, false, 0, 0, "WID146", "",
         "Common Matte", "", 88, "", "", "WID415", false},
        {"multi-sensor of this medium", 3, true, 2, 3, false, 0, 0, "WID146", "", "Glossy", "", 88,
         "", "", "WID417", false},
        {"type 4", 4, false, 4, 0, false, 0x0100, 0x0200, "WID146", "", "Glossy", "", 88, "", "",
         "", false},
    };
    // One sheet serves all cases, so every setViewItems() must also remove what the case before it
    // left behind. The red text of the guidance case, for example, must be gone in the next one.
    CalibrationDetailViewController sheet(ctx_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dates, backings and dot count are present in every case, even for a medium never
        // calibrated. An empty field is thus the sheet's decision and not the result of missing
        // data. The two backings differ, so mixing them up would show.
        const QVariantMap dict{
            {kPM_CiPaperKindKey, "Glossy"},        {kPM_CiCalibTypeKey, c.calibType},
            {kPM_CiIsCalibratedKey, c.calibrated}, {kPM_CiCalibDateKey, when},
            {kPM_CiCalibBackingkey, "Black"},      {kPM_CiDotCountValueKey, 12},
            {kPM_CiCchkTypeKey, c.cchkType},       {kPM_CiCchkDateKey, when},
            {kPM_CiCchkBackingKey, "White"},       {kPM_CiCchkDeltaEThrKey, c.threshold},
            {kPM_CiCchkDeltaEKey, c.value},        {kPM_CiCchkResultKey, c.cchkResult},
            {kPM_CiCchkExecGuidKey, c.guidance}};
        sheet.setViewItems(dict, "Common Matte");
        auto text = [&](const char* name) { return child<QLineEdit>(&sheet, name)->text(); };
        EXPECT_EQ(sheet.windowTitle(), "WID412");
        EXPECT_EQ(text("oPaperKindTxtField"), "Glossy");
        EXPECT_EQ(text("oCalibTypeTxtField"), c.type);
        EXPECT_EQ(text("oCalibPatternSizeTxtField"), c.pattern);
        EXPECT_EQ(text("oCalibMediaTxtField"), c.medium);
        EXPECT_EQ(text("oCalibBackingTxtField"), c.backing);
        EXPECT_EQ(text("oCalibDateTxtField"), c.calibType ? date : QString());
        // Stays empty in every case, although the date passed in carries the time 14:05.
        EXPECT_EQ(text("oCalibTimeTxtField"), "");
        EXPECT_EQ(child<QProgressBar>(&sheet, "oCalibTimeLevel")->value(), c.level);
        EXPECT_EQ(text("oCchkPatternSizeTxtField"), c.cchkPattern);
        EXPECT_EQ(text("oCchkDeltaEThrTxtField"), c.thrText);
        EXPECT_EQ(text("oCchkDeltaETxtField"), c.deltaE);
        // Type 4 is not treated as a check here, so its date must stay hidden.
        const bool checked = c.cchkType == 1 || c.cchkType == 2;
        EXPECT_EQ(text("oCchkDateTxtField"), checked ? date : QString());
        // The backing of the check appears only with results 0 and 5, the two that also show a
        // threshold.
        EXPECT_EQ(text("oCchkBackingTxtField"),
                  checked && (c.cchkResult == 0 || c.cchkResult == 5) ? "White" : "");
        const QColor colour =
            child<QLineEdit>(&sheet, "oCchkDeltaETxtField")->palette().color(QPalette::Text);
        // Comparing the test for red with the expected flag also catches a field that is red when
        // it should not be.
        EXPECT_EQ(colour == QColor(Qt::red), c.red);
    }
    menus_.clear();
    sheet.showPanel(nullptr);
    keepPicture(&sheet, "calibration_detail");
    QTest::mouseClick(child<QPushButton>(&sheet, "oCloseBtn"), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(menus_, std::vector<bool>{true});
    // Closing only hides the sheet. The object lives until the end of the test, so its help button
    // can still be clicked.
    QTest::mouseClick(child<QPushButton>(&sheet, "oHelpBtn"), Qt::LeftButton);
    // Filtered by kind, so that alerts do not count towards the single help page expected.
    const auto help = ui_.shown(orv::test::Shown::Kind::Help);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].text, "about/abt000098043.html");
}

// Checks the two text functions directly, without a view: first the guidance sentence, then the
// short status text.
TEST_F(Sheets, ManagementGuidanceFollowsPaperStatusTargetAndListState) {
    struct Case {
        const char* name;
        bool loaded;
        int paperStatus;
        int targetLatest; // -1: absent, 0: NO, 1: YES
        int listState;
        const char* text;
    };
    // The list state decides the text only in the cases where nothing is loaded; with a medium
    // loaded the paper status does. An outdated target puts WID646 and a blank line in front:
    // status 2 keeps its own WID655 after it, while status 8 loses WID656 and shows the prefix
    // alone.
    const Case cases[] = {
        {"no printer", false, 0, -1, -1, ""},
        {"nothing loaded, read", false, 0, -1, 0, "WID648"},
        {"nothing loaded, no address", false, 0, -1, 4, "WID772"},
        {"nothing loaded, not IPv6", false, 0, -1, 5, "WID780"},
        {"nothing loaded, not connected", false, 0, -1, 1, "WID057"},
        {"calibrated", true, 1, -1, 0, "WID650"},
        {"status 2", true, 2, 1, 0, "WID655"},
        {"status 3", true, 3, -1, 0, "WID654"},
        {"status 5", true, 5, -1, 0, "WID649"},
        {"shared 6", true, 6, -1, 0, "WID652 Common"},
        {"shared 7", true, 7, -1, 0, "WID651 Common"},
        {"shared 9", true, 9, -1, 0, "WID653 Common"},
        {"status 8", true, 8, 1, 0, "WID656"},
        {"status 8, target outdated", true, 8, 0, 0, "WID646\n\n"},
        {"status 2, target outdated", true, 2, 0, 0, "WID646\n\nWID655"},
        {"status 10", true, 10, -1, 0, "WID418"},
        {"status 11", true, 11, -1, 0, ""},
    };
    // The three sentences about a shared calibration get a %@ placeholder, so "WID652 Common"
    // proves that the name of the common medium was filled in.
    app::installStringTable(orv::test::keyTable({{"WID652", "WID652 %@"},
                                                 {"WID651", "WID651 %@"},
                                                 {"WID653", "WID653 %@"},
                                                 {"WID650", "WID650"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QVariantMap> item;
        // List state -1 stands for no selected printer: the item stays empty and the text must be
        // empty as well.
        if (c.listState >= 0) {
            item = QVariantMap{{kPM_LoadMediaPaperStatusKey, c.paperStatus},
                               {kPM_LoadMediaCommonNameKey, "Common"}};
            if (c.loaded) {
                // With nothing loaded the name key is left out altogether, not set to an empty
                // string.
                item->insert(kPM_LoadMediaNameKey, "Glossy");
            }
            // Absent and NO are different inputs. Without the key no warning is expected, as for
            // status 5; with NO the text starts with WID646.
            if (c.targetLatest >= 0) {
                item->insert(kPM_LoadMediaIsTargetLatestKey, c.targetLatest == 1);
            }
        }
        EXPECT_EQ(calibrationGuidanceText(item, c.listState), QString::fromUtf8(c.text));
    }
    struct Status {
        int value;
        const char* text;
    };
    // Several statuses share one text: 0 and 1, 2 and 10, 4 and 5, and the group 6, 7 and 9, which
    // names the common medium. The values 11 and -1 give an empty text.
    const Status statuses[] = {{0, "WID659"},
                               {1, "WID659"},
                               {2, "WID672"},
                               {10, "WID672"},
                               {3, "WID671"},
                               {4, "WID658"},
                               {5, "WID658"},
                               {6, "WID670 Common"},
                               {7, "WID670 Common"},
                               {9, "WID670 Common"},
                               {8, "WID673"},
                               {11, ""},
                               {-1, ""}};
    app::installStringTable(orv::test::keyTable({{"WID670", "WID670 %@"}, {"WID659", "WID659"}}));
    for (const Status& st : statuses) {
        EXPECT_EQ(calibrationStatusText(st.value, "Common"), QString::fromUtf8(st.text))
            << st.value;
    }
}

// The management view as a person reads it: every sentence with its value
// (the medium whose calibration is shared, the schedule's values, the
// calibration state), and a sentence whose value is unknown left out.
TEST_F(Sheets, ManagementViewShowsEachSentenceWithItsValue) {
    app::installStringTable({}); // the shipped English texts
    // Builds both the media and the common calibration they refer to. The media are not calibrated
    // themselves and point to common type 1, which is the type given to "Proofing" below.
    const auto calibration = [](int type, const char* name, int calibType) {
        return QVariantMap{{kPM_CiMediaTypeKey, type},
                           {kPM_CiPaperKindKey, name},
                           {kPM_CiMediaGUIDKey, QByteArray(name)},
                           {kPM_CiCommonMediaTypeKey, 1},
                           {kPM_CiIsCalibratedKey, false},
                           {kPM_CiCalibTypeKey, calibType},
                           {kPM_CiCalibDateKey, QDateTime(QDate(2026, 3, 2), QTime(9, 0))},
                           {kPM_CiDotCountValueKey, 5},
                           {kPM_CiIsShowPanelKey, true},
                           {kPM_CiCanSPCalibKey, true}};
    };
    const struct {
        const char* what;
        int calibType;      // of both media; 0: never calibrated
        bool commonKnown;   // the printer named the common calibration's medium
        bool schedule;      // the printer's schedule was read
        const char* status; // the loaded medium's status cell
        const char* guidance;
        bool calibrationState; // the "Calibration state:" row is shown
    } cases[] = {
        {"shares the common calibration", 3, true, true, "Shares the calibration of Proofing",
         "This medium uses the calibration of \"Proofing\"; a new calibration will soon be due.",
         true},
        {"shares a calibration the printer does not name", 3, false, true, "", "", true},
        {"never calibrated, no schedule read", 0, true, false, "Not calibrated",
         "This medium has not been calibrated yet. Run a calibration.", false},
    };
    reg_->setPrinterBasicInformation(
        {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "SN1"}, {kPM_PbUnitKey, true}}, id_);
    // Type 19 is "Photo Semi-gloss", which makes that medium the loaded one whose row and guidance
    // are checked.
    reg_->setPrinterLoadedMediaTypeEx(19, id_);
    // Builds the item anew at each call, so the view sees the registry as the current case has
    // filled it.
    ctx_.selectedOutlineItem = [this] { return outlineItemOf(*reg_, id_); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reg_->setPrinterCalibrationInformations(
            QVariantList{calibration(18, "Photo Glossy", c.calibType),
                         calibration(19, "Photo Semi-gloss", c.calibType)},
            id_);
        // An invalid QVariant stands for a printer that did not name the common medium. The status
        // and guidance must then be empty instead of naming nobody.
        reg_->setPrinterCommonCalibInfomation(
            c.commonKnown ? QVariant(calibration(1, "Proofing", c.calibType)) : QVariant(), id_);
        QVariantMap schedule = kStored;
        schedule[kPM_CcshTimingStringKey] = QStringLiteral("Monthly 15 - 07:30");
        reg_->setPrinterCalibrationSchedule(c.schedule ? schedule : QVariantMap(), id_);
        reg_->setPrinterAllCalibrationInfoGetted(true, id_);

        ManagementViewController view(ctx_);
        view.resize(760, 560);
        view.show();
        view.selectPaperListIndex(1);  // every medium, calibrated or not
        QApplication::processEvents(); // the layout of what was shown or hidden
        auto* table = child<QTableView>(&view, "oCalibrationTblView");
        // The row is looked up by name, because its position depends on the sort order. It stays
        // -1 if the medium is missing, and the assertion below stops the test before that is used
        // as a row.
        int loadedRow = -1;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (cellText(table, r, 1) == "Photo Semi-gloss") {
                loadedRow = r;
            }
        }
        ASSERT_GE(loadedRow, 0);
        EXPECT_EQ(c.status, cellText(table, loadedRow, 2));
        const QString guidance =
            child<QPlainTextEdit>(&view, "oCalibrationGuidTextView")->toPlainText();
        EXPECT_EQ(c.guidance, guidance);
        EXPECT_FALSE(guidance.contains("\"\"")) << "no sentence around an empty name";

        auto* level = child<QProgressBar>(&view, "oCalibrationGuidanceLevel");
        // isVisible() is true only if all parents are visible too, which is why the view was shown
        // first.
        EXPECT_EQ(c.calibrationState, level->isVisible());
        if (c.calibrationState) {
            // A dot count of 5 leaves 95 of 100.
            EXPECT_EQ("95 %", level->text());
        }
        // Each entry holds the label's object name, the label's text and the text of the value
        // beside it. The value's widget is named after the label with "Value" added, such as
        // oPatchSizeLabelValue. "On" and "Large (safety margin)" come from the true flag and mode
        // 2 in kStored.
        for (const auto& [title, value, text] :
             {std::tuple{"oScheduleDateLabel", "Schedule date:", "Monthly 15 - 07:30"},
              std::tuple{"oAutoCalibrationLabel", "Calibration:", "On"},
              std::tuple{"oPatchSizeLabel", "Patch size:", "Large (safety margin)"}}) {
            auto* label = child<QLabel>(&view, title);
            auto* shown = child<QLabel>(&view, (std::string(title) + "Value").c_str());
            EXPECT_EQ(c.schedule, label->isVisible() && shown->isVisible()) << title;
            if (!c.schedule) {
                continue;
            }
            EXPECT_EQ(value, label->text());
            EXPECT_EQ(text, shown->text());
            EXPECT_GE(shown->width(), shown->sizeHint().width()) << "not clipped: " << title;
            // Both rectangles are mapped into the view's coordinates first, since positions
            // relative to different parents could not be compared.
            EXPECT_FALSE(QRect(label->mapTo(&view, QPoint()), label->size())
                             .intersects(QRect(shown->mapTo(&view, QPoint()), shown->size())));
        }
        // c refers to an element of the array, so the pointer difference is its index and the
        // pictures are numbered 0 to 2.
        keepPicture(&view, QStringLiteral("management_view_%1").arg(&c - cases));
    }
}

// The media table as a user sorts it: after a rebuild the loaded medium
// first, the others by name, and the first row selected; a header click sorts by
// that column going up (a second click too), from the order shown, and
// keeps the selected medium selected.
TEST_F(Sheets, ManagementTableSortKeepsTheSelectedMedium) {
    // Leaves out the calibration date on purpose of the by-date step below, where all rows must
    // tie.
    const auto medium = [](int type, const char* name) {
        return QVariantMap{{kPM_CiMediaTypeKey, type},
                           {kPM_CiPaperKindKey, name},
                           {kPM_CiMediaGUIDKey, QByteArray(name)},
                           {kPM_CiIsCalibratedKey, false},
                           {kPM_CiIsShowPanelKey, true}};
    };
    reg_->setPrinterLoadedMediaTypeEx(20, id_); // before the media: they are flagged with it
    // Handed over in an order that matches neither expected list, so both orders must come from
    // sorting.
    reg_->setPrinterCalibrationInformations(
        QVariantList{medium(18, "Photo Glossy"), medium(20, "Canvas"), medium(21, "Art Paper"),
                     medium(19, "Photo Semi-gloss")},
        id_);
    ManagementViewController view(ctx_);
    view.resize(760, 560);
    view.show();
    view.selectPaperListIndex(1); // every medium
    auto* table = child<QTableView>(&view, "oCalibrationTblView");
    const QStringList rebuilt{"Canvas", "Art Paper", "Photo Glossy", "Photo Semi-gloss"};
    EXPECT_EQ(rebuilt, columnTexts(table, 1));
    EXPECT_EQ(QList<int>{0}, selectedRowsOf(table));
    EXPECT_TRUE(cellData(table, 0, 0, kCurrentPaperRole).toBool()) << "the loaded medium";

    // Photo Glossy is row 2 in both the rebuilt order and the order by name, so the selected row
    // number stays 2 throughout the header clicks.
    table->selectRow(2); // Photo Glossy
    const QStringList byName{"Art Paper", "Canvas", "Photo Glossy", "Photo Semi-gloss"};
    for (int click = 0; click < 2; ++click) {
        clickHeader(table, 1);
        EXPECT_EQ(byName, columnTexts(table, 1)) << "click " << click;
        EXPECT_EQ(QList<int>{2}, selectedRowsOf(table)) << "click " << click;
    }
    clickHeader(table, 3); // by date: none has one, so the order shown stays
    EXPECT_EQ(byName, columnTexts(table, 1));
    // Starting from the order by name, only Canvas moves to the top and the rest keep their
    // places, which gives the rebuilt order again.
    clickHeader(table, 0); // loaded first, the others in the order shown
    EXPECT_EQ(rebuilt, columnTexts(table, 1));
    EXPECT_EQ(QList<int>{2}, selectedRowsOf(table));
    // The row number alone cannot show which medium is selected, so the name behind row 2 is
    // checked too.
    EXPECT_EQ(view.paperList().value(2).toMap().value(kPM_CiPaperKindKey), "Photo Glossy");

    // Sorting by name first makes the table differ from the rebuilt order; otherwise the rebuild
    // could do nothing and still pass. It also moves the selection back to the first row.
    clickHeader(table, 1);
    view.makeCalibrationPaperList(false);
    EXPECT_EQ(rebuilt, columnTexts(table, 1)) << "a rebuild sorts as at first";
    EXPECT_EQ(QList<int>{0}, selectedRowsOf(table));
}

TEST_F(Sheets, MeasurementViewScheduleAlertsAndIcon) {
    MeasurementViewController view(ctx_);
    view.printerConnectionErrorAlert();
    view.sceheduleSetError();
    // Both alerts must exist, in this order, before their types are read by index.
    ASSERT_EQ(ui_.alertTexts(), (QStringList{"WID133", "WID135"}));
    EXPECT_EQ(ui_.shown()[0].type, 2);
    EXPECT_EQ(ui_.shown()[1].type, 2);
    auto* icon = child<QWidget>(&view, "oSchedulingImageView");
    view.show();
    // The management view's schedule row follows too: after a schedule
    // write the thread calls only this view back.
    ManagementViewController management(ctx_);
    view.setManagementViewController(&management);
    management.show();
    auto* scheduleDate = child<QLabel>(&management, "oScheduleDateLabelValue");
    // The words are taken from the stored timing string and not worked out from the timing: "Daily
    // 07:30" is expected although timing 5 is monthly. The icon follows the timing number, visible
    // for 5 and hidden for 1.
    for (const auto& [timing, shown, words] :
         {std::tuple{5, true, "Daily 07:30"}, std::tuple{1, false, "Off"}}) {
        QVariantMap stored = kStored;
        stored[kPM_CcshTimingKey] = timing;
        stored[kPM_CcshTimingStringKey] = QString::fromLatin1(words);
        reg_->setPrinterCalibrationSchedule(stored, id_);
        // Only the measurement view is told about the change. The management view's label can
        // follow only through the link set above.
        view.setSchedulingIcon();
        EXPECT_EQ(icon->isVisible(), shown) << timing;
        EXPECT_EQ(words, scheduleDate->text()) << timing;
    }
    // The sheet opens on the stored schedule with the menus off.
    menus_.clear();
    view.showSchedulePanel();
    ASSERT_NE(view.scheduleSheet(), nullptr);
    EXPECT_TRUE(view.scheduleSheet()->isVisible());
    // The loop ended with timing 1 stored, so the sheet must open with the schedule unticked.
    EXPECT_FALSE(child<QCheckBox>(view.scheduleSheet(), "oExecScheduleCkBtn")->isChecked());
    EXPECT_EQ(menus_, std::vector<bool>{false});
}

} // namespace
