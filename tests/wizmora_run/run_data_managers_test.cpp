// The wizard's task, status and layout singletons: their initial values,
// resets and releases, the layout tables and the layout's unit conversions.
#include "ac_identifiers.h"
#include "ac_param_manager.h"
#include "mivo_accessor.h"
#include "mivo_fixture.h"
#include "plist/pl_codec.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace orv::wizmora;
namespace fs = std::filesystem;

namespace {

// A queue list holding the one queue "Q1" of model "Lmx X-1".
std::unique_ptr<PrinterDataManager> oneQueue() {
    // The entry is built so that it gets listed: its driver text starts with the maker's name and
    // ends in "(CUPS)", and the flag beside it is false. The last field, "Q1", is the id that a
    // later setPrinterId() must repeat for lookups to find this queue.
    return std::make_unique<PrinterDataManager>(std::vector<std::pair<PrintQueueEntry, bool>>{
        {{"Big One", "Orvane Lmx X-1 (CUPS)", "usb://x", "Q1"}, false}});
}

// One getter and setter pair as data, so that a single loop can cover members of many types. Each
// value is read into a QVariant. What has no handy text or number is reduced first: a list to its
// size, a date to its validity, the printer data to whether it is there.
struct TaskRow {
    const char* name;
    std::function<QVariant(const TaskDataManager&)> read;
    QVariant initial;
    // Puts a value other than the initial one.
    std::function<void(TaskDataManager&)> change;
    // A text, list, dictionary, date or the printer data: released.
    bool released = false;
};

// Lets std::string getters be compared with the QString() in the table; an empty std::string gives
// an empty QString, which equals it.
QVariant text(const std::string& s) {
    return QString::fromStdString(s);
}

// Shared by the reset test, which uses every row, and the release test, which checks only rows
// marked released. A new row needs a change whose result reads differently from its initial value,
// or the first test fails on it. CupsJobPath is a text but stays unmarked, because releaseMemory()
// keeps it.
const TaskRow kTaskRows[] = {
    {"SavePaper", [](auto& t) { return QVariant(t.SavePaper()); }, true,
     [](auto& t) { t.setSavePaper(false); }},
    {"SavePaperCntlState", [](auto& t) { return QVariant(t.SavePaperCntlState()); }, true,
     [](auto& t) { t.setSavePaperCntlState(false); }},
    {"ResultApplyLab", [](auto& t) { return QVariant(t.ResultApplyLab()); }, true,
     [](auto& t) { t.setResultApplyLab(false); }},
    {"RunColorCheck", [](auto& t) { return QVariant(t.RunColorCheck()); }, true,
     [](auto& t) { t.setRunColorCheck(false); }},
    {"isMilli", [](auto& t) { return QVariant(t.isMilli()); }, true,
     [](auto& t) { t.setIsMilli(false); }},
    {"RenderingIntent", [](auto& t) { return QVariant(t.RenderingIntent()); }, 0xFFFFFFFFu,
     [](auto& t) { t.setRenderingIntent(1); }},
    {"TestResult", [](auto& t) { return QVariant(t.TestResult()); }, 0u,
     [](auto& t) { t.setTestResult(0x10002); }},
    {"PaperSizeID", [](auto& t) { return QVariant(t.PaperSizeID()); }, 0u,
     [](auto& t) { t.setPaperSizeID(9); }},
    {"CgatsSettingType", [](auto& t) { return QVariant(uint(t.CgatsSettingType())); }, 0u,
     [](auto& t) { t.setCgatsSettingType(2); }},
    {"ResolutionQuialityID", [](auto& t) { return QVariant(uint(t.ResolutionQuialityID())); }, 0u,
     [](auto& t) { t.setResolutionQualityID(4); }},
    {"CertificationAvgDeltaE", [](auto& t) { return QVariant(t.CertificationAvgDeltaE()); }, 0.0,
     [](auto& t) { t.setCertificationAvgdeltaE(1.5); }},
    {"PrintLabel", [](auto& t) { return QVariant(t.PrintLabel()); }, false,
     [](auto& t) { t.setPrintLabel(true); }},
    {"FanMode", [](auto& t) { return QVariant(uint(t.FanMode())); }, 0u,
     [](auto& t) { t.setFanMode(1); }},
    {"PrinterDataMgr", [](auto& t) { return QVariant(t.PrinterDataMgr() != nullptr); }, false,
     [](auto& t) { t.setPrinterDataMgr(oneQueue()); }, true},
    {"PrinterId", [](auto& t) { return text(t.PrinterId()); }, QString(),
     [](auto& t) { t.setPrinterId("Q1"); }, true},
    {"PrinterNameForUI", [](auto& t) { return text(t.PrinterNameForUI()); }, QString(),
     [](auto& t) { t.setPrinterNameForUI("Lmx X-1 (Q1)"); }, true},
    {"PrinterPort", [](auto& t) { return text(t.PrinterPort()); }, QString(),
     [](auto& t) { t.setPrinterPort("net"); }, true},
    {"Location", [](auto& t) { return text(t.Location()); }, QString(),
     [](auto& t) { t.setLocation("Hall 2"); }, true},
    {"MitMediaArray", [](auto& t) { return QVariant(qulonglong(t.MitMediaArray().size())); }, 0ull,
     [](auto& t) {
         // The row reads the list's size, so two entries move it from 0 to 2; the entries
         // themselves are not compared.
         t.setMitMediaArray({1, 2});
     },
     true},
    {"RGBArray", [](auto& t) { return QVariant(qulonglong(t.RGBArray().size())); }, 0ull,
     [](auto& t) {
         // One colour triple is one entry, so the size read goes from 0 to 1.
         t.setRGBArray({{1, 2, 3}});
     },
     true},
    {"AutoIccFile", [](auto& t) { return text(t.AutoIccFile()); }, QString(),
     [](auto& t) { t.setAutoIccFile("a.icc"); }, true},
    {"OldTaskDict", [](auto& t) { return QVariant(t.OldTaskDict()); }, QVariantMap(),
     [](auto& t) {
         // This row compares the whole dictionary, so one key is enough to differ from the empty
         // map.
         t.setOldTaskDict({{"kT_TaskName", "Weekly"}});
     },
     true},
    {"MivoIccName", [](auto& t) { return text(t.MivoIccName()); }, QString(),
     [](auto& t) { t.setMivoIccName("m.icc"); }, true},
    {"DstProfilePath", [](auto& t) { return text(t.DstProfilePath()); }, QString(),
     [](auto& t) { t.setDstProfilePath("/p/a.icc"); }, true},
    {"TaskStartDate", [](auto& t) { return QVariant(t.TaskStartDate().isValid()); }, false,
     [](auto& t) { t.setTaskStartDate(QDateTime::fromSecsSinceEpoch(5)); }, true},
    {"CupsJobPath", [](auto& t) { return text(t.CupsJobPath()); }, QString(),
     [](auto& t) { t.setCupsJobPath("/w/job.prn"); }},

};

} // namespace

// Runs first in its process: the fresh object has the initial values, and a
// reset brings back every one of them after they were all changed.
TEST(TaskDataModel, InitialValuesAndTheirReset) {
    TaskDataManager& t = TaskDataManager::sharedDataManager();
    for (const TaskRow& row : kTaskRows) {
        // Each row is read just before it is changed, while the rows above it already hold new
        // values. A setter that also wrote a later row's member would therefore show up here as a
        // wrong fresh value.
        EXPECT_EQ(row.read(t), row.initial) << row.name << " (fresh)";
        row.change(t);
        // Without this check, a change that had no effect would let the reset below pass without
        // proving anything.
        EXPECT_NE(row.read(t), row.initial) << row.name << " (changed)";
    }
    t.initializeMember();
    for (const TaskRow& row : kTaskRows) {
        EXPECT_EQ(row.read(t), row.initial) << row.name << " (reset)";
    }
}

TEST(TaskDataModel, ReleaseKeepsOnlyTheCaptureFileAndTheNumbers) {
    TaskDataManager& t = TaskDataManager::sharedDataManager();
    // The object is shared by the whole process, so the test starts from a reset instead of
    // relying on what earlier tests left.
    t.initializeMember();
    for (const TaskRow& row : kTaskRows) {
        row.change(t);
    }
    // The end date and the work folder have no row in the table, so they are set and checked by
    // hand.
    t.setTaskEndDate(QDateTime::fromSecsSinceEpoch(9));
    t.setCurrentWorkDirectory("/w");
    t.releaseMemory();
    EXPECT_EQ(t.CupsJobPath(), "/w/job.prn");
    EXPECT_EQ(t.TestResult(), 0x10002u) << "numbers are not released";
    // The row's change put false here and the initial value is true, so false shows that a release
    // does not restore initial values as a reset does.
    EXPECT_FALSE(t.SavePaper());
    for (const TaskRow& row : kTaskRows) {
        // Rows not marked are skipped because they keep their changed value, such as 0x10002 for
        // TestResult.
        if (row.released) {
            EXPECT_EQ(row.read(t), row.initial) << row.name;
        }
    }
    EXPECT_FALSE(t.TaskEndDate().isValid());
    EXPECT_EQ(t.CurrentWorkDirectory(), "");
    t.initializeMember();
    EXPECT_EQ(t.CupsJobPath(), "") << "a reset clears it";
}

TEST(StatusFlags, InitialValuesSettersAndReset) {
    using S = StatusDataManager;
    // Holds pointers to member functions, so one loop can call each flag's own getter and setter
    // on the shared object through the .* operator.
    struct Row {
        const char* name;
        bool (S::*get)() const;
        void (S::*set)(bool);
        bool initial;
    };
    // Only isNewTask and isCloseWindow start as true, so a reset that merely cleared the flags
    // would fail on those two rows.
    const Row rows[] = {
        {"isProceeding", &S::isProceeding, &S::setProceeding, false},
        {"isNewTask", &S::isNewTask, &S::setNewTask, true},
        {"isShownRegBtn", &S::isShownRegBtn, &S::setShownRegBtn, false},
        {"isErrOrder", &S::isErrOrder, &S::setErrOrder, false},
        {"isLJob", &S::isLJob, &S::setLJob, false},
        {"isPJob", &S::isPJob, &S::setPJob, false},
        {"isCloseWindow", &S::isCloseWindow, &S::setCloseWindowState, true},
        {"isFavorite", &S::isFavorite, &S::setFavorite, false},
        {"isNewTaskBacking", &S::isNewTaskBacking, &S::setNewTaskBacking, false},
    };
    S& s = S::sharedDataManager();
    for (const Row& r : rows) {
        // As in the task test, a flag is read before its own setter runs but after those of the
        // rows above, which exposes a setter that touches another row's flag.
        EXPECT_EQ((s.*r.get)(), r.initial) << r.name << " (fresh)";
        (s.*r.set)(!r.initial);
        EXPECT_EQ((s.*r.get)(), !r.initial) << r.name;
    }
    s.initializeMember();
    for (const Row& r : rows) {
        EXPECT_EQ((s.*r.get)(), r.initial) << r.name << " (reset)";
    }
    // The start and stop calls take no argument and drive the same flag that setProceeding() sets
    // in the table.
    s.setStartProceeding();
    EXPECT_TRUE(s.isProceeding());
    s.setStopProceeding();
    EXPECT_FALSE(s.isProceeding());
}

namespace {

// A wizard bundle whose printer list gives model "Lmx X-1" its own limits.
orv::app::AppContext wizardWithLimits(const std::string& jobPixels, const std::string& chartMm) {
    // Every call builds its bundle below a folder from makeTempDir(), laid out as
    // Contents/Resources, where the printer list is written.
    const std::string bundle = orv::test::makeTempDir("suite") + "/Wizmora.app";
    const std::string resources = bundle + "/Contents/Resources";
    fs::create_directories(resources);
    // The limits are stored as text, yet the layout test reads them back as numbers: "12000"
    // becomes 12000u.
    auto entry = orv::pl::make<orv::pl::Dictionary>();
    entry->set("paper.length.max.pixel", orv::pl::str(jobPixels));
    entry->set("chart.length.max.mm", orv::pl::str(chartMm));
    auto printers = orv::pl::make<orv::pl::Dictionary>();
    // The key has to equal the queue's parameter key name. For Q1 that is the driver text "Orvane
    // Lmx X-1 (CUPS)" without the maker and the suffix, which leaves "Lmx X-1".
    printers->set("Lmx X-1", entry);
    auto root = orv::pl::make<orv::pl::Dictionary>();
    root->set("PRINTERS", printers);
    EXPECT_TRUE(orv::pl::writeFile(resources + "/dqraqvcp.plist", *root, orv::pl::Format::Xml));
    return {bundle, orv::app::ColorVerifyIdentifier};
}

} // namespace

TEST(LayoutData, ResetReadsTheLimitsOfTheTasksPrinter) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // The layout's reset looks at the task's printer, so the task is reset first to make sure that
    // none is set.
    task.initializeMember();
    ImageDataManager& img = ImageDataManager::sharedDataManager();
    const orv::app::ExternalParamManager params(wizardWithLimits("12000", "2000"));

    // The parameters already hold limits for Lmx X-1, but with no printer chosen there is no model
    // to look up and the built-in values stay.
    img.initializeMember(params);
    EXPECT_EQ(img.MaxJobHeight(), 18661u) << "no printer yet: the built-in limits";
    EXPECT_EQ(img.ChartHeight(), 3600u);

    // The reset below needs both calls: the queue list turns an id into a model, and the id picks
    // the queue.
    task.setPrinterDataMgr(oneQueue());
    task.setPrinterId("Q1");
    // From here on each member gets a value unlike its initial one, so the checks after the second
    // reset can tell restored members from untouched ones.
    img.setRollWidth(1500);
    img.setUserImagePortrate(false);
    img.setUserImagePosition(2);
    img.setUserImageExpansion(false);
    img.setPrinterMargin(PrinterMargin{1, 2, 3, 4});
    img.setMinimumPaperHeight(2000);
    img.setJobCount(2);
    img.setJobPixelSizes({QSizeF(1, 1)});
    img.setBaseChartHeights({100, 200});
    img.setColorConvertionErrored(true);
    img.initializeMember(params);
    EXPECT_EQ(img.MaxJobHeight(), 12000u);
    EXPECT_EQ(img.ChartHeight(), 2000u);
    EXPECT_EQ(img.RollWidth(), 0u);
    EXPECT_TRUE(img.UserImagePortrate());
    EXPECT_EQ(img.UserImagePosition(), 1);
    EXPECT_TRUE(img.UserImageExpansion());
    EXPECT_FALSE(img.PrintUserImage());
    EXPECT_EQ(img.PrinterMargin(), PrinterMargin{});
    EXPECT_EQ(img.MinimumPaperHeight(), 0u);
    EXPECT_EQ(img.JobCount(), 0);
    // The empty size is spelled out as 0 x 0 because a default QSizeF is -1 x -1, which would not
    // compare equal.
    EXPECT_EQ(img.JobPixelSize(0), QSizeF(0, 0));
    EXPECT_EQ(img.BaseChartHeightCount(), 0);
    EXPECT_FALSE(img.ColorConvertionErrored());
    // Drops the printer again, so that layout resets in later tests do not pick up this model.
    task.initializeMember();
}

// Jobs of 3, 1 and 2 charts: every (job, chart) answers its own point, and
// everything outside the tables answers the empty value.
TEST(LayoutData, PositionsByJobAndChart) {
    ImageDataManager& img = ImageDataManager::sharedDataManager();
    // After a reset the tables are empty, so even index 0 lies outside them and must answer the
    // empty value.
    img.initializeMember();
    EXPECT_EQ(img.ChartCountOfJob(0), 0);
    EXPECT_EQ(img.ChartPosition(0, 0), QPointF());
    EXPECT_EQ(img.JobPointSize(0), QSizeF(0, 0));
    EXPECT_FALSE(img.JobCutFlag(0));
    EXPECT_EQ(img.BaseChartHeight(0), 0);

    // The x value carries the job and the y value the chart, so a swapped or shifted index gives a
    // visibly wrong point. The uneven counts also catch a lookup that assumes the same number of
    // charts in every job.
    const std::vector<std::vector<QPointF>> charts = {
        {QPointF(1, 10), QPointF(1, 20), QPointF(1, 30)},
        {QPointF(2, 10)},
        {QPointF(3, 10), QPointF(3, 20)}};
    // Shifting each point by (0.5, 0.25) keeps the two tables apart: no bar position equals a
    // chart position, so reading the wrong table fails.
    std::vector<std::vector<QPointF>> bars = charts;
    for (auto& job : bars) {
        for (QPointF& p : job) {
            p += QPointF(0.5, 0.25);
        }
    }
    img.setJobCount(3);
    img.setChartCountOfJobs({3, 1, 2});
    img.setChartPositions(charts);
    img.setPosBarPositions(bars);
    img.setJobCutFlags({false, true, false});
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(img.ChartCountOfJob(j), charts[size_t(j)].size());
        for (int32_t c = 0; c < 3; ++c) {
            // Job 1 has a single chart, so chart 1 of job 1 must answer QPointF() and not run on
            // into job 2's first point, (3, 10).
            const bool inJob = size_t(c) < charts[size_t(j)].size();
            SCOPED_TRACE(testing::Message() << "job " << j << " chart " << c);
            EXPECT_EQ(img.ChartPosition(j, c), inJob ? charts[size_t(j)][size_t(c)] : QPointF());
            EXPECT_EQ(img.PosBarPosition(j, c), inJob ? bars[size_t(j)][size_t(c)] : QPointF());
        }
    }
    EXPECT_TRUE(img.JobCutFlag(1));
    EXPECT_FALSE(img.JobCutFlag(2));
    // One index before the start, one just past the end and one far beyond. Job 0 has three
    // charts, so 3 is also the first chart index past its end.
    for (int32_t bad : {-1, 3, 1000}) {
        EXPECT_EQ(img.ChartCountOfJob(bad), 0);
        EXPECT_EQ(img.ChartPosition(bad, 0), QPointF());
        EXPECT_EQ(img.ChartPosition(0, bad), QPointF());
        EXPECT_FALSE(img.JobCutFlag(bad));
    }

    img.setBaseChartHeights({510, 520, 530});
    EXPECT_EQ(img.BaseChartHeightCount(), 3);
    EXPECT_EQ(img.BaseChartHeight(2), 530);
    EXPECT_EQ(img.BaseChartHeight(3), 0);

    // JobCount stays at 3 after this, so a loop over the jobs still runs but gets empty values
    // from the released tables.
    img.releaseMemory();
    EXPECT_EQ(img.ChartPosition(0, 0), QPointF());
    EXPECT_EQ(img.ChartCountOfJob(0), 0);
    EXPECT_EQ(img.BaseChartHeightCount(), 0);
    EXPECT_EQ(img.JobCount(), 3) << "only the tables are released";
}

// The job tables: points and pixels answer their own units, the label job
// at JobCount, 0.1 mm from the pixels.
TEST(LayoutData, JobSizesInEachUnit) {
    ImageDataManager& img = ImageDataManager::sharedDataManager();
    img.initializeMember();
    img.setResolution(300);
    // With one job, index 0 is that job and index 1 the label job, so the size tables hold one
    // entry more than the count.
    img.setJobCount(1);
    img.setJobPixelSizes({QSizeF(4725, 4252), QSizeF(600, 150)});
    img.setJobSizes({QSizeF(1134, 1021), QSizeF(144, 36)});
    EXPECT_EQ(img.JobPixelSize(0), QSizeF(4725, 4252));
    EXPECT_EQ(img.JobPointSize(0), QSizeF(1134, 1021));
    // Lengths are rounded up: 4725 x 254 / 300 = 4000.5 gives 4001, and 4252 x 254 / 300 = 3600.03
    // gives 3601.
    EXPECT_EQ(img.JobMiliSize(0), QSizeF(4001, 3601));
    EXPECT_EQ(img.JobMiliSize(1), QSizeF(508, 127)) << "the label job";
    EXPECT_EQ(img.JobMiliSize(2), QSizeF(0, 0));
    // The pixel table is unchanged, so the new answer shows that the length is worked out from the
    // current resolution on each call.
    img.setResolution(0);
    EXPECT_EQ(img.JobMiliSize(0), QSizeF(0, 0)) << "no resolution, no length";
}

TEST(LayoutUnits, ConversionsInSinglePrecision) {
    using IM = ImageManager;
    struct Row {
        const char* name;
        uint16_t dpi;
        // The call is wrapped in a function because it must run after the loop has set the row's
        // resolution; a plain value would be computed while the table is built.
        std::function<double()> convert;
        double expected;
    };
    // Most rows show the rounding. At 300 dpi, 3600 x 300 / 254 = 4251.97, which pixel() cuts to
    // 4251 and ceilPixel() raises to 4252. usePixcelValue() scales from 300 dpi: 18661 x 60 / 300
    // = 3732.2 gives 3732. pixelToPoint() rounds up: 4252 x 72 / 300 = 1020.48 gives 1021. A
    // result too large for 32 bits stops at UINT32_MAX, and 0 dpi gives 0.
    const Row rows[] = {
        {"pixel 3600", 300, [] { return IM::pixel(3600); }, 4251},
        {"pixel 3600 at 60", 60, [] { return IM::pixel(3600); }, 850},
        {"ceilPixel 3600", 300, [] { return IM::ceilPixel(3600); }, 4252},
        {"ceilPixel 254", 300, [] { return IM::ceilPixel(254); }, 300},
        {"x10mmToPixel 3600", 300, [] { return IM::x10mmToPixel(3600); }, 4251},
        {"usePixcelValue 18661 at 60", 60, [] { return IM::usePixcelValue(18661); }, 3732},
        {"usePixcelValue 18661 at 300", 300, [] { return IM::usePixcelValue(18661); }, 18661},
        {"pixelToPoint 4252", 300, [] { return IM::pixelToPoint(4252); }, 1021},
        {"pixelToPoint 4725", 300, [] { return IM::pixelToPoint(4725); }, 1134},
        {"x100PointToPixel 7200", 300, [] { return IM::x100PointToPixel(7200); }, 300},
        // 300 / 72 x 0.24 is a hair below 1 in single precision.
        {"x100PointToPixel 24", 300, [] { return IM::x100PointToPixel(24); }, 0},
        {"pixel at 0 dpi", 0, [] { return IM::pixel(3600); }, 0},
        {"ceilPixel at 0 dpi", 0, [] { return IM::ceilPixel(3600); }, 0},
        {"pixelToPoint at 0 dpi", 0, [] { return IM::pixelToPoint(4252); }, 0},
        {"ceilPixel past u32", 65535, [] { return IM::ceilPixel(UINT32_MAX); }, UINT32_MAX},
    };
    ImageDataManager& img = ImageDataManager::sharedDataManager();
    for (const Row& r : rows) {
        // The conversions take no resolution argument; they read it from the shared layout object,
        // so it has to be set before each call.
        img.setResolution(r.dpi);
        EXPECT_EQ(r.convert(), r.expected) << r.name;
    }
    img.setResolution(300);
    EXPECT_EQ(IM::pointSize(QSizeF(4725, 4252)), QSizeF(1134, 1021));
    EXPECT_EQ(IM::pixelSize(3600, 254), QSizeF(4251, 300));
    EXPECT_EQ(IM::pixelPoint(254, 3600), QPointF(300, 4251));
    img.setPrinterMargin(PrinterMargin{50, 30, 30, 50});
    // Margins are cut, not rounded up: 50 x 300 / 254 = 59.06 gives 59, and 30 x 300 / 254 = 35.4
    // gives 35.
    EXPECT_EQ(IM::pixelMarginSize(), (PrinterMargin{59, 35, 35, 59}));
    img.initializeMember();
}

// The margins and the shortest page come from the model's media data: the
// x offset on the sides, the y offset top and bottom.
TEST(LayoutData, MarginsAndMinimumLengthFromTheMediaData) {
    const std::string lists = orv::test::makeTempDir("lists");
    const std::string maker = orv::test::makeTempDir("maker");
    const std::string media = maker + "/VOLQ/Frameworks";
    fs::create_directories(media);
    orv::mivo::test::writeFixture(lists, media);
    // Points the media lookup at the temporary folder filled above; the last argument, 1, replaces
    // a value that is already set.
    setenv("ORVANE_MAKER_ROOT", maker.c_str(), 1);
    QVariantList ids;
    for (uint16_t id : orv::mivo::test::fixturePrinterIds()) {
        ids.append(int(id));
    }

    ImageDataManager& img = ImageDataManager::sharedDataManager();
    img.initializeMember();
    // An accessor without a model is accepted by both setters and leaves the margins and the
    // minimum length at zero.
    orv::mivo::MivoAccessor none;
    img.setPrinterMargin(none);
    img.setMinimumPaperHeight(none);
    EXPECT_EQ(img.PrinterMargin(), PrinterMargin{}) << "no media data, no margins";
    EXPECT_EQ(img.MinimumPaperHeight(), 0u);

    orv::mivo::MivoAccessor accessor;
    // Stops the test on failure, since the values checked below come from the model loaded here.
    ASSERT_TRUE(accessor.setModelAndList("Lmx F1", QString::fromStdString(lists), &ids));
    img.setPrinterMargin(accessor);
    img.setMinimumPaperHeight(accessor);
    EXPECT_EQ(img.PrinterMargin(), (PrinterMargin{50, 30, 30, 50}));
    EXPECT_EQ(img.MinimumPaperHeight(), 2000u);
    // The variable belongs to the whole process, so it is removed before other tests run.
    unsetenv("ORVANE_MAKER_ROOT");
    img.initializeMember();
}
