// The measurement history's exports: the CSV of history rows against a
// golden file (a comma in a name, absent keys), exactly the selected rows,
// and the measured data of one task through its panel (a byte copy over an
// existing file, delimited text, the proposed name, one alert per failure),
// and both reached from the measurement view for its selected runs.
#include "ac_cdl_loader.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_measured_file.h"
#include "console_ui_fixture.h"
#include "consolva_ui/cv_history_export.h"
#include "consolva_ui/cv_measurement_view.h"
#include "scripted_interaction.h"
#include "test_support.h"
#include "ts_history_accessor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orv::consolva;
using orv::consolva::test::clickHeader;
using orv::consolva::test::columnTexts;
using orv::consolva::test::selectedRowsOf;
using orv::taskstore::HistoryAccessor;
using orv::test::ScriptedInteraction;
using orv::test::Shown;

namespace {

// The thousand keys WID000 to WID999, padded to three digits, so 7 gives WID007. They go to
// uiTestApplication in SetUp, and the tests then expect an alert's text to be its bare key, which
// shows which message was raised without depending on its wording.
const QStringList kKeys = [] {
    QStringList k;
    for (int i = 0; i < 1000; ++i) {
        k << QStringLiteral("WID%1").arg(i, 3, 10, QLatin1Char('0'));
    }
    return k;
}();

// Opened as binary so that line ends reach the comparison unchanged. A file that cannot be opened
// gives an empty string, not an error, so a caller for whom "missing" and "empty" differ has to
// check for that itself.
std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line reads it. An existing file is cut to nothing first.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Arguments run from year to second, and the result is in the machine's local time.
QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A complete task, and one lacking several keys with a comma and a quote in
// its names and no end date.
HistoryTask fullTask() {
    // A new map at each call, so a test may change its copy: the selection test renames each row,
    // and the failed-run test takes out kT_TestResult.
    return {
        {"kT_ExecMode", 0u},
        {"kT_FriendlyName", "Lab printer"},
        {"kT_ModelName", "Orvane Lmx T7200"},
        {"kT_SerialNumber", "SN0001"},
        {"kT_ChartPath", "/charts/basic.txt"},
        {"kT_RollWidthStr", "24 in"},
        {"kT_PaperSaveMode", true},
        {"kT_PaperTypeStr", "Photo Glossy"},
        {"kT_PrintTypeStr", "Photo"},
        {"kT_QualityStr", "High"},
        {"kT_PaperTray", 2u},
        {"kT_PaperCut", 3u},
        {"kT_ApplyLabel", false},
        {"kT_EnvMode", 1u},
        {"kT_PatchLong", true},
        {"kT_UseDryFan", true},
        {"kT_FanTime", "12"},
        {"kT_NaturalTime", "99"},
        {"kT_FanDuty", 4u},
        {"kT_ApplyFanMaxTime", true},
        {"kT_DryPos", 1u},
        {"kT_Light", 2u},
        {"kT_Degree", 0u},
        {"kT_Uvcut", true},
        {"kT_ResultApplyLab", true},
        {"kT_ResultApplyXyz", false},
        {"kT_ResultApplySpectro", true},
        {"kT_TestResult", 1u},
        {"kT_TaskStartDate", local(2025, 3, 3, 9, 5, 0)},
        {"kT_TaskEndDate", local(2025, 3, 3, 9, 25, 5)},
    };
}

// The comma in the friendly name makes its CSV field a quoted one, so a test that splits this row
// at commas finds the name spread over two parts.
HistoryTask sparseTask() {
    return {
        {"kT_ExecMode", 1u},
        {"kT_FriendlyName", "Lab, north"},
        {"kT_ModelName", "Orvane Lmx T7200"},
        {"kT_ChartPath", "/charts/\"big\" chart.txt"},
        {"kT_UseDryFan", false},
        {"kT_FanTime", "12"},
        {"kT_NaturalTime", "30"},
        {"kT_FanDuty", 9u},
        {"kT_Light", 7u},
        {"kT_ResultApplyLab", false},
        {"kT_ResultApplyXyz", false},
        {"kT_ResultApplySpectro", false},
        {"kT_TestResult", 2u},
        {"kT_TaskStartDate", local(2025, 3, 4, 14, 0, 0)},
    };
}

// Base of the CSV and view tests and, through MeasuredData, of the panel tests. Panel answers are
// queued in ui before the code under test opens a panel, and ui then reports which panels and
// alerts were shown.
struct HistoryExport : ::testing::Test {
    void SetUp() override {
        orv::test::uiTestApplication(kKeys);
        // A fixed locale, so that text formatted by the default locale does not vary with the
        // machine running the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        dir = QString::fromStdString(orv::test::makeTempDir("export"));
    }
    ScriptedInteraction ui;
    QString dir;
};

TEST_F(HistoryExport, CsvOfAllRowsMatchesGoldenFile) {
    const QString out = dir + "/history.csv";
    // Queued before the export starts, because saveCsvData opens the save panel itself and returns
    // only after it has been answered.
    ui.answerPanels({{QDialog::Accepted, out}});
    // The selection is empty, yet both rows are written: the last argument asks for all rows.
    ASSERT_TRUE(saveCsvData({fullTask(), sparseTask()}, {}, true));
    const std::string golden = readAll(QString::fromStdString(
        orv::test::sourceDir() + "/tests/consolva_ui/data/history_golden.csv"));
    // readAll gives an empty string for a missing file. Without this check a golden file that was
    // not found would equal an output that was not written, and the comparison would pass.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, readAll(out));
    ASSERT_EQ(1u, ui.shown(Shown::Kind::SavePanel).size());
    // A successful export also ends in an alert, WID630; a failed write shows WID629 instead.
    EXPECT_EQ((QStringList{"WID630"}), ui.alertTexts());
}

TEST_F(HistoryExport, EveryRowHasTheHeadersColumnCount) {
    // An empty task: every column empty, none dropped.
    const QString row = csvRow({});
    // 26 commas part 27 columns. The row for an empty task must have as many as the header, or
    // values would slide under the wrong heading.
    EXPECT_EQ(26, row.count(','));
    EXPECT_EQ(26, csvHeader().count(','));
    // The row is nothing but commas: an absent key gives an empty field, with no quotes and no
    // placeholder such as 0.
    EXPECT_EQ(QString(26, ','), row);
}

// A field is put in quotes if it holds a comma, a quote, a line feed or a carriage return, and
// quotes inside it are doubled. Plain and empty fields stay bare. The line break itself is kept,
// so one record may span several lines of the file.
TEST_F(HistoryExport, CsvFieldQuoting) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.out), csvField(QString::fromUtf8(c.in))) << c.in;
    }
}

TEST_F(HistoryExport, SelectionExportsExactlyTheSelectedRows) {
    QList<HistoryTask> rows;
    for (int i = 0; i < 5; ++i) {
        HistoryTask t = fullTask();
        t["kT_FriendlyName"] = QStringLiteral("P%1").arg(i);
        rows << t;
    }
    const QString out = dir + "/selected.csv";
    ui.answerPanels({{QDialog::Accepted, out}});
    // The selection is given as 3, 1, but the rows come out in list order, P1 before P3: the order
    // in which a user picked rows does not reach the file.
    ASSERT_TRUE(saveCsvData(rows, {3, 1}, false));
    const QStringList lines = QString::fromStdString(readAll(out)).split('\n');
    ASSERT_EQ(4, lines.size()); // header, two rows, and the empty rest after the last break
    EXPECT_TRUE(lines[1].contains(",P1,"));
    EXPECT_TRUE(lines[2].contains(",P3,"));
    EXPECT_EQ("", lines[3]);

    // With all rows asked for, the selection is ignored: {2} of three rows gives 0, 1, 2.
    EXPECT_EQ((QList<int>{0, 1, 2}), csvExportRows({2}, 3, true));
    // For three rows the valid indexes are 0 to 2, so 7 and -1 are dropped. The second 2 is a
    // duplicate and counts once, and the rest is sorted, which leaves 0, 2.
    EXPECT_EQ((QList<int>{0, 2}), csvExportRows({2, 7, -1, 0, 2}, 3, false));
}

TEST_F(HistoryExport, CancelledOrUnwritableCsv) {
    // Cancelling and failing both return false. They differ in the alert: none after a cancel,
    // since the user knows of it, and WID629 if the file cannot be opened.
    ui.answerPanels({{QDialog::Rejected, {}}});
    EXPECT_FALSE(saveCsvData({fullTask()}, {0}, false));
    EXPECT_TRUE(ui.alertTexts().isEmpty());

    ui.answerPanels({{QDialog::Accepted, dir + "/no/such/folder/x.csv"}});
    EXPECT_FALSE(saveCsvData({fullTask()}, {0}, false));
    EXPECT_EQ((QStringList{"WID629"}), ui.alertTexts());
}

// The measured-data export of a run the store holds, stored as the wizard
// stores a finished run: its result file is copied into the run's task folder.
struct MeasuredData : HistoryExport {
    // Builds a store with one finished run, step by step: a work root, a work folder in it, the
    // result file, then the record that takes the file over. Each step needs the one before, so
    // each is asserted. The base SetUp comes first because it makes the application and dir.
    void SetUp() override {
        HistoryExport::SetUp();
        // Paired with the dispose call in TearDown, which the test framework runs even if an
        // assertion here ends SetUp early.
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_BRISOL));
        store = std::make_unique<HistoryAccessor>(dir.toStdString() + "/LmxQVCA", 10);
        const auto workRoot = store->createWorkRootDirectory("/work");
        ASSERT_TRUE(workRoot);
        std::string work;
        ASSERT_TRUE(store->WorkDirectory(*workRoot, &work));
        ASSERT_TRUE(store->createTmpWorkDirectory(work, true));
        // Must be in the work folder before addTaskFromTemp, which stores the files found with the
        // run's record.
        writeFile(work + "/resultchart.txt", kResult);
        // kT_InternalResult is a bare file name here, next to the tasks.xml named by kT_LogPath.
        // The record read back from the store below has the path of the stored copy instead.
        const HistoryTask run{{"kT_LogPath", QString::fromStdString(work + "/tasks.xml")},
                              {"kT_FriendlyName", "P"},
                              {"kT_TaskName", "Run"},
                              {"kT_TaskStartDate", local(2025, 3, 3, 9, 5, 0)},
                              {"kT_InternalResult", "resultchart.txt"}};
        ASSERT_TRUE(store->addTaskFromTemp(run, true, false));
        ASSERT_TRUE(store->saveHistory());
        const std::string printer = "P";
        QList<HistoryTask> tasks;
        // The run is read back through the store, so the tests use the record as the history hands
        // it out, not the one put together above.
        ASSERT_TRUE(store->Tasks(&printer, 0, true, &tasks));
        ASSERT_EQ(1, tasks.size());
        task = tasks[0];
        result = task.value("kT_InternalResult").toString();
        // The tests rely on this: result lies in the run's own task folder, the place the panel
        // accepts files from. Changing or deleting that file therefore changes what an export
        // finds.
        ASSERT_EQ(QFileInfo(task.value("kT_LogPath").toString()).absolutePath(),
                  QFileInfo(result).absolutePath());
    }
    // The store is a member and so is still alive here; it goes with the fixture afterwards.
    void TearDown() override { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }

    // Runs the panel, with `fill` done on the open panel before OK.
    QString runPanel(MeasureDataPanel& panel, std::function<void(MeasureDataPanel&)> fill) {
        // showMeasureData holds the control until the panel closes, so the input has to be queued
        // before the call. The zero timer fires once the panel's own event loop runs. The panel is
        // also the timer's context, so the callback cannot run after the panel is gone.
        QTimer::singleShot(0, &panel, [&panel, fill] {
            fill(panel);
            panel.findChild<QPushButton*>("oOutputOKBtn")->click();
        });
        // Returns the key of the alert that ended the export, or an empty string after a cancel.
        return panel.showMeasureData(task, store.get());
    }

    // Two samples with L, a and b values. The first L is 50.5, which a byte copy keeps and the
    // delimited formats write as 50.50, so a test can tell the two kinds of output apart.
    static constexpr const char* kResult =
        "CGATS.17\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 50.5 1.25 -2\n2 60 3 4\nEND_DATA\n";
    std::unique_ptr<HistoryAccessor> store;
    // Path of the stored result file; the failure test deletes and overwrites it.
    QString result;
    HistoryTask task;
};

TEST_F(MeasuredData, CopyReplacesAnExistingFileByteForByte) {
    const QString out = dir + "/existing.csv"; // the extension does not change a copy
    // With a file already in place, the comparison below fails if the export refuses to overwrite,
    // appends, or leaves the old text.
    writeFile(out.toStdString(), "old contents that are longer than nothing");
    MeasureDataPanel panel;
    // The type pop-up is not touched, so the panel's initial choice is what is tested here: the
    // plain copy.
    const QString key = runPanel(panel, [&](MeasureDataPanel& p) {
        p.findChild<QLineEdit*>("oOutputFileTxtField")->setText(out);
    });
    // WID623 reports success. It is both returned and shown, so a caller can learn the outcome
    // without looking at the alert.
    EXPECT_EQ("WID623", key);
    EXPECT_EQ(std::string(kResult), readAll(out));
    EXPECT_EQ((QStringList{"WID623"}), ui.alertTexts());
}

TEST_F(MeasuredData, DelimitedTextByType) {
    for (int type : {orv::app::kMeasuredComma, orv::app::kMeasuredTab}) {
        // The type's number goes into the file name, and the listing at the end expects text1.out
        // and text2.out. The same number serves as the pop-up's index, so the order of its items
        // must keep to these constants.
        const QString out = dir + QStringLiteral("/text%1.out").arg(type);
        writeFile(out.toStdString(), "to be replaced");
        MeasureDataPanel panel;
        EXPECT_EQ("WID623", runPanel(panel, [&](MeasureDataPanel& p) {
                      auto* popup = p.findChild<QComboBox*>("oOutputTypePopupBtn");
                      popup->setCurrentIndex(type);
                      p.findChild<QLineEdit*>("oOutputFileTxtField")->setText(out);
                  }));
        const std::string text = readAll(out);
        const char sep = type == orv::app::kMeasuredTab ? '\t' : ',';
        // L comes out with two decimals: 50.5 becomes 50.50, followed by the separator and 1.25.
        // With a comma the text sought is "50.50,1.25".
        EXPECT_NE(std::string::npos, text.find(std::string("50.50") + sep + "1.25")) << text;
        EXPECT_EQ(std::string::npos, text.find("to be replaced"));
    }
    // No scratch file is left beside the outputs.
    EXPECT_EQ((QStringList{"text1.out", "text2.out"}),
              QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name));
}

TEST_F(MeasuredData, BrowseProposesTheDatedNameAndTypeChangesExtension) {
    MeasureDataPanel panel;
    // The proposed name holds the current time to the minute, so the clock is fixed: 3 March 2025,
    // 9:05 gives 202503030905.
    panel.setClock([] { return local(2025, 3, 3, 9, 5, 0); });
    const QString chosen = dir + "/picked.txt";
    ui.answerPanels({{QDialog::Accepted, chosen}});
    runPanel(panel, [&](MeasureDataPanel& p) {
        auto* popup = p.findChild<QComboBox*>("oOutputTypePopupBtn");
        // Set before browsing, as the extension of the proposed name follows the type: comma gives
        // .csv.
        popup->setCurrentIndex(orv::app::kMeasuredComma);
        p.saveRefOutputfile();
        // The name picked in the save panel is taken as it is, .txt included, although the type is
        // comma. The extension is changed by changeOutputType below, which keeps the folder and
        // the base name.
        EXPECT_EQ(chosen, p.findChild<QLineEdit*>("oOutputFileTxtField")->text());
        p.changeOutputType();
        EXPECT_EQ(dir + "/picked.csv", p.findChild<QLineEdit*>("oOutputFileTxtField")->text());
    });
    const auto panels = ui.shown(Shown::Kind::SavePanel);
    ASSERT_EQ(1u, panels.size());
    EXPECT_EQ("Lmx_MEASURED_202503030905.csv", panels[0].anchor);
}

TEST_F(MeasuredData, EachFailureShowsOneAlert) {
    // One case for each point at which an export can stop: no output name, no result file, a
    // result file that cannot be parsed, an output that cannot be opened. Each has a key of its
    // own, so the user learns which file is to blame.
    const struct {
        const char* name;
        std::function<void(MeasuredData&)> prepare;
        QString output;
        const char* key;
    } cases[] = {
        {"empty output name", [](MeasuredData&) {}, QString(), "WID612"},
        {"result file gone", [](MeasuredData& t) { QFile::remove(t.result); },
         QStringLiteral("/tmp/never-written.txt"), "WID620"},
        {"result unreadable", [](MeasuredData& t) { writeFile(t.result.toStdString(), "junk"); },
         QStringLiteral("/tmp/never-written.txt"), "WID621"},
        {"output folder missing", [](MeasuredData&) {}, QStringLiteral("/no/such/folder/x.txt"),
         "WID622"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because the case before may have deleted the file or filled
        // it with junk; otherwise the missing-folder case would fail on its input instead of its
        // output.
        writeFile(result.toStdString(), kResult);
        c.prepare(*this);
        // Drops the alerts of the round before, so the check below counts this round's alone.
        ui.clear();
        MeasureDataPanel panel;
        const QString output = c.output;
        EXPECT_EQ(c.key, runPanel(panel, [&](MeasureDataPanel& p) {
                      p.findChild<QLineEdit*>("oOutputFileTxtField")->setText(output);
                  }));
        EXPECT_EQ((QStringList{c.key}), ui.alertTexts());
    }
}

TEST_F(MeasuredData, CancelWritesNothing) {
    MeasureDataPanel panel;
    // Queued by hand because runPanel ends with OK. A name is filled in first, so that nothing but
    // the cancel keeps the export from running.
    QTimer::singleShot(0, &panel, [&panel] {
        panel.findChild<QLineEdit*>("oOutputFileTxtField")->setText("/tmp/never.txt");
        panel.findChild<QPushButton*>("oOutputCancelBtn")->click();
    });
    EXPECT_EQ("", panel.showMeasureData(task, store.get()));
    // Neither a save panel nor an alert: a cancel is not reported as a failure.
    EXPECT_TRUE(ui.shown().empty());
}

// A record naming a file outside its task folder, or reaching one through a
// link, exports nothing: the record comes from files other programs write.
TEST_F(MeasuredData, ResultFileOutsideItsTaskFolderIsRefused) {
    const std::string folder = QFileInfo(result).absolutePath().toStdString();
    const std::string outside = dir.toStdString() + "/outside";
    std::filesystem::create_directories(outside);
    // Valid result files, so that only where they lie refuses them.
    writeFile(outside + "/secret.txt", kResult);
    // One level above the task folder, which is where the stored name "../x" leads.
    writeFile(folder + "/../x", kResult);
    // The link itself lies in the task folder under a plain name, so looking at the name is not
    // enough: it has to be resolved to see that it leads elsewhere.
    std::filesystem::create_symlink(outside + "/secret.txt", folder + "/linked.txt");
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        {"up a level", QStringLiteral("../x")},
        {"absolute outside the store", QString::fromStdString(outside + "/secret.txt")},
        {"a link to a file outside", QStringLiteral("linked.txt")},
    };
    const QString out = dir + "/crafted.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        // Only the copy's result name is changed. kT_LogPath stays, so the task folder is the same
        // as for the good record.
        HistoryTask crafted = task;
        crafted["kT_InternalResult"] = c.stored;
        MeasureDataPanel panel;
        QTimer::singleShot(0, &panel, [&panel, out] {
            panel.findChild<QLineEdit*>("oOutputFileTxtField")->setText(out);
            panel.findChild<QPushButton*>("oOutputOKBtn")->click();
        });
        // The same key as for a result file that is gone: the user is not told the two apart.
        EXPECT_EQ("WID620", panel.showMeasureData(crafted, store.get()));
        EXPECT_EQ((QStringList{"WID620"}), ui.alertTexts());
        EXPECT_FALSE(QFile::exists(out)) << "nothing copied";
    }
    // Without the store no result file is read at all.
    ui.clear();
    // The record is the fixture's good one, which other tests export with success, so the absent
    // store is the sole reason for the refusal.
    EXPECT_EQ("WID620", exportMeasuredData(task, nullptr, out, orv::app::kMeasuredCgats));
    EXPECT_FALSE(QFile::exists(out));
}

// Reached from the measurement view, as a user does: the measured-data
// button runs the panel for the one selected run (file chosen in the save
// panel), and the CSV export writes the selected rows of the history table,
// a gap in the selection left out, or every row.
TEST_F(MeasuredData, ExportsFromTheMeasurementViewAreOfTheSelectedRuns) {
    // A copy of the stored run, so it keeps the path of a real result file. The later start date
    // makes it the last row once the view has sorted the list.
    HistoryTask third = task;
    third["kT_FriendlyName"] = QStringLiteral("Third");
    third["kT_TaskStartDate"] = local(2025, 3, 5, 8, 0, 0);
    ConsoleViewContext context;
    context.history = store.get();
    MeasurementViewController view{context};
    view.setTaskLists(QList<HistoryTask>{}, QList<HistoryTask>{third, sparseTask(), fullTask()});
    // The lists were given as third, sparse, full. Sorted by start (3, 4 and 5 March) they become
    // full in row 0, sparse in row 1 and third in row 2, which the clicks below count on.
    view.reloadDatas(); // oldest run first
    view.resize(760, 420);
    // The clicks are aimed at the cells' places on screen, so the view needs a size and a layout
    // first.
    view.show();
    auto* table = view.findChild<QTableView*>("oHistoryTableView");
    auto* measured = view.findChild<QPushButton*>("oMeasureDataBtn");
    ASSERT_TRUE(table && measured);
    ASSERT_EQ(3, table->model()->rowCount());
    const auto click = [&](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, keys,
                          table->visualRect(table->model()->index(row, 1)).center());
    };

    click(2, Qt::NoModifier);
    ASSERT_TRUE(measured->isEnabled()) << "one run selected";
    const QString out = dir + "/measured.txt";
    ui.answerPanels({{QDialog::Accepted, out}});
    // The panel opens inside the click on the button, and the test has no pointer to it. The
    // callback, queued beforehand, finds it as the active modal window.
    QTimer::singleShot(0, [] {
        auto* panel = qobject_cast<MeasureDataPanel*>(QApplication::activeModalWidget());
        ASSERT_TRUE(panel);
        // Opens the save panel, which takes the answer queued above and puts the chosen path in
        // the panel's field; OK then exports to it.
        panel->findChild<QPushButton*>("oOutputRefBtn")->click();
        panel->findChild<QPushButton*>("oOutputOKBtn")->click();
    });
    QTest::mouseClick(measured, Qt::LeftButton);
    EXPECT_EQ(std::string(kResult), readAll(out)) << "the third run's result, byte for byte";
    EXPECT_EQ((QStringList{"WID623"}), ui.alertTexts());

    click(0, Qt::ControlModifier); // rows 0 and 2, not 1
    const QString pictures = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
    QDir().mkpath(pictures);
    // The picture is for people to look at; the test checks no more than that it was saved.
    EXPECT_TRUE(view.grab().save(pictures + "/measurement_view_history.png"));
    EXPECT_FALSE(measured->isEnabled()) << "two runs selected";
    // Names are given as they stand in the file, so the one with a comma has its quotes here.
    const struct {
        bool all;
        QStringList names; // kT_FriendlyName of each row written, in order
    } cases[] = {{false, {"Lab printer", "Third"}},
                 {true, {"Lab printer", "\"Lab, north\"", "Third"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.all ? "all rows" : "selected rows");
        ui.clear();
        const QString csv = dir + (c.all ? "/all.csv" : "/selected.csv");
        ui.answerPanels({{QDialog::Accepted, csv}});
        view.saveCsvdata(c.all);
        EXPECT_EQ((QStringList{"WID630"}), ui.alertTexts());
        QStringList lines = QString::fromStdString(readAll(csv)).split('\n');
        ASSERT_EQ(c.names.size() + 2, lines.size()) << "header, rows, nothing after the last break";
        EXPECT_EQ(csvHeader(), lines.takeFirst());
        EXPECT_EQ("", lines.takeLast());
        for (int i = 0; i < c.names.size(); ++i) {
            // The friendly name is the second column. Splitting at commas cuts a quoted name too,
            // so as many further parts are taken as the name has commas: "Lab, north" has one and
            // is read from parts 1 to 2.
            EXPECT_EQ(c.names[i], lines[i].section(',', 1, 1 + int(c.names[i].count(','))));
        }
    }
}

// The history as a user sorts it: oldest run first after a reload (runs
// started together in the store's order); a header click sorts by that
// column from the order shown (equal runs keep it), a second click turns
// the order; a new order starts without a selection; the CSV of all rows
// follows the order shown.
TEST_F(HistoryExport, HeaderClicksSortTheHistoryAndEndTheSelection) {
    // The friendly name joins name and day, as in A6, so the two runs named A stay apart where the
    // task name alone would not show which comes first.
    const auto run = [](const char* name, int day) {
        return HistoryTask{{"kT_TaskName", name},
                           {"kT_FriendlyName", QStringLiteral("%1%2").arg(name).arg(day)},
                           {"kT_TestResult", 0u},
                           {"kT_TaskStartDate", local(2025, 3, day, 9, 0, 0)}};
    };
    const QList<HistoryTask> stored{run("B", 5), run("A", 6), run("C", 3), run("A", 4),
                                    run("D", 4)};
    ConsoleViewContext context;
    MeasurementViewController view{context};
    view.setTaskLists(QList<HistoryTask>{}, stored);
    view.reloadDatas();
    view.resize(760, 420);
    view.show();
    auto* table = view.findChild<QTableView*>("oHistoryTableView");
    auto* detail = view.findChild<QPushButton*>("oDetailBtn");
    ASSERT_TRUE(table && detail);
    // The runs in the order the view lists them, checked against the names
    // the table shows.
    const auto shown = [&] {
        QStringList runs, names;
        for (const HistoryTask& t : view.historyList()) {
            runs << t.value("kT_FriendlyName").toString();
            names << t.value("kT_TaskName").toString();
        }
        // Checks the table's seventh column against the list, so both must have been sorted alike:
        // a mismatch would make a click on a row act on another run.
        EXPECT_EQ(names, columnTexts(table, 6));
        return runs.join(' ');
    };
    // A4 and D4 start at the same moment and keep the order in which they were stored.
    EXPECT_EQ("C3 A4 D4 B5 A6", shown());

    // The clicks build on each other. Equal runs keep their order even when sorting downwards: the
    // last click gives A6 A4, whereas simply reversing the list before it would give A4 A6.
    const struct {
        int column;
        const char* order;
    } clicks[] = {
        {4, "A6 B5 A4 D4 C3"}, // by start going down
        {6, "A6 A4 B5 C3 D4"}, // by name going up, the two A as they were shown
        {6, "D4 C3 B5 A6 A4"}, // going down
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.order);
        // Something must be selected before the click, or the checks for an empty selection and a
        // disabled button would pass without the sort having cleared anything.
        table->selectRow(1);
        ASSERT_TRUE(detail->isEnabled());
        clickHeader(table, c.column);
        EXPECT_EQ(c.order, shown());
        EXPECT_TRUE(selectedRowsOf(table).isEmpty());
        EXPECT_FALSE(detail->isEnabled());
    }

    const QString csv = dir + "/sorted.csv";
    ui.answerPanels({{QDialog::Accepted, csv}});
    view.saveCsvdata(true);
    QStringList lines = QString::fromStdString(readAll(csv)).split('\n');
    ASSERT_EQ(int(stored.size()) + 2, lines.size());
    QStringList written;
    for (int i = 1; i <= int(stored.size()); ++i) {
        written << lines[i].section(',', 1, 1);
    }
    EXPECT_EQ("D4 C3 B5 A6 A4", written.join(' '));

    // The table is sorted by name downwards at this point, so the check shows that a reload
    // forgets the column clicked.
    view.setTaskLists(QList<HistoryTask>{}, stored);
    view.reloadDatas();
    EXPECT_EQ("C3 A4 D4 B5 A6", shown()) << "a reload sorts as at first";
}

// What the measurement view says of each run, read as a person reads it:
// a failed run says why beside the table and in its result cell, and its
// measured data, which it has none of, cannot be asked for.
TEST_F(HistoryExport, FailedRunsSayWhyAndOfferNoMeasuredData) {
    orv::app::installStringTable({}); // the shipped English texts
    const struct {
        const char* what;
        QVariantMap keys; // over the run's other keys
        const char* result;
        const char* why; // beside the table and in the result's tool tip
        bool measuredData;
    } cases[] = {
        {"completed", {{"kT_TestResult", 0u}}, "Completed", "", true},
        {"failed, reason kept",
         {{"kT_TestResult", 1u}, {"kT_ErrorCode", 8u}},
         "Failed",
         "Failed: The printer reports an error or is busy. Check the printer.",
         false},
        {"failed, stored before reasons were kept",
         {{"kT_TestResult", 1u}},
         "Failed",
         "Failed",
         false},
        {"stopped", {{"kT_TestResult", 2u}}, "Cancel", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryTask run = fullTask();
        // fullTask carries a result of 1. It is taken out so that each case's own keys decide the
        // outcome.
        run.remove("kT_TestResult");
        run.insert(c.keys);
        ConsoleViewContext context;
        MeasurementViewController view{context};
        view.setTaskLists(QList<HistoryTask>{}, QList<HistoryTask>{run});
        view.reloadDatas();
        view.resize(760, 420);
        view.show();
        auto* table = view.findChild<QTableView*>("oHistoryTableView");
        auto* measured = view.findChild<QPushButton*>("oMeasureDataBtn");
        auto* why = view.findChild<QLabel*>("oMeasureExpLabel");
        ASSERT_TRUE(table && measured && why);
        const QModelIndex result = table->model()->index(0, 3);
        // The label and the button speak of the selected run, so the row is clicked before they
        // are read.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 1)).center());
        EXPECT_EQ(c.result, result.data().toString());
        EXPECT_EQ(c.why, result.data(Qt::ToolTipRole).toString());
        EXPECT_EQ(c.why, why->text());
        // The label wraps its text, so the height needed depends on its width; the longest reason
        // must still fit.
        EXPECT_GE(why->height(), why->heightForWidth(why->width())) << "not clipped";
        EXPECT_EQ(c.measuredData, measured->isEnabled());
        EXPECT_EQ(c.measuredData, view.measureDataBtnState());
        // The tool tip tells why the button is disabled. A stopped run has no reason to give, so
        // there the button is disabled with an empty tool tip.
        EXPECT_EQ(c.measuredData ? QString() : QString::fromUtf8(c.why), measured->toolTip());
        if (std::string(c.what) == "failed, reason kept") {
            // Hides the fixture's dir within this block: the picture goes to the build folder, not
            // to the test's temporary one.
            const QString dir =
                qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
            QDir().mkpath(dir);
            EXPECT_TRUE(view.grab().save(dir + "/measurement_view_failed_run.png"));
        }
    }
}

} // namespace
