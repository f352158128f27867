// The wizard's start-up in-process, offscreen: the command line it refuses,
// a printer id that is no print queue of the maker and plug-ins that cannot
// be bound (each "WID628"), and a full start against a private scheduler's
// stand-in queue and a simulated printer: the main window on the task
// selection page with two stored runs, the start and finish notifications
// only while a stand-in console owns its name, and no work folder left.
#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_notifications.h"
#include "ac_param_manager.h"
#include "qt_test_wait.h"
#include "run_data_managers.h"
#include "run_printer_data.h"
#include "scripted_interaction.h"
#include "suite_bundle.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "tsm_summary_boxes.h"
#include "window_look.h"
#include "wizard_printer.h"
#include "wizmora_ui/wz_config_host.h"
#include "wizmora_ui/wz_main_controller.h"
#include "wizmora_ui/wz_measure_config.h"
#include "wizmora_ui/wz_page_navigation.h"
#include "wizmora_ui/wz_print_config.h"
#include "wizmora_ui/wz_task_selection.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orv::wizard;
using orv::taskstore::HistoryAccessor;
namespace fs = std::filesystem;

namespace {

// The data managers are process-wide objects that outlive a single test, so what one test leaves
// in them would reach the next; that is why SetUp initializes them again.
orv::wizmora::StatusDataManager& status() {
    return orv::wizmora::StatusDataManager::sharedDataManager();
}

using orv::test::waitFor;

// A printer list of exactly one queue. Only the id varies, so a test picks a known or an unknown
// printer by it: "Q1" matches the "-f Q1" of the command lines here, "Q9" does not.
std::unique_ptr<orv::wizmora::PrinterDataManager> oneQueue(const std::string& id) {
    orv::wizmora::PrintQueueEntry entry{"Big Roll", "Orvane Lmx T7200 (CUPS)", "lpd://127.0.0.1/",
                                        id};
    return std::make_unique<orv::wizmora::PrinterDataManager>(
        std::vector<std::pair<orv::wizmora::PrintQueueEntry, bool>>{{entry, false}});
}

// Runs a MainController inside the test process: alerts go to the scripted interaction and quits
// to a counter, so a refused start can be checked without ending the test program.
class Wizard : public ::testing::Test {
protected:
    // Also called from test bodies before each table row, so it must stay repeatable and hold
    // nothing that needs a TearDown in between.
    void SetUp() override {
        orv::test::uiTestApplication({"WID628"});
        status().initializeMember();
        orv::wizmora::TaskDataManager::sharedDataManager().initializeMember();
    }
    void TearDown() override {
        // The controller goes first, while the printer plug-in's entry points are still bound; the
        // bundle the program runs as is given up last.
        controller.reset();
        BDLWRAP_disposeProcAddressFromBunlde();
        orv::test::stopUsingSuiteProgram();
    }
    // A controller whose quit is counted, not acted on.
    MainController& make(WizardEnvironment env) {
        // Set after the caller has filled the environment, so a quit function the caller put there
        // is replaced. The lambda holds the fixture, which outlives the controller.
        env.quit = [this] { ++quits; };
        // The new controller is built before the assignment destroys the old one. Tests that start
        // several in a row therefore reset `controller` themselves, so that two never exist at
        // once.
        controller = std::make_unique<MainController>(std::move(env));
        return *controller;
    }

    // Declared before the controller and so destroyed after it.
    orv::test::ScriptedInteraction ui;
    std::unique_ptr<MainController> controller;
    // Compared with exact values, so a start that asks to quit twice fails just like one that does
    // not ask at all.
    int quits = 0;
};

// Only the exact sequence "-f id -m m -l location" after the program name passes. Each refused row
// but the last breaks one thing: the mode value, the order of the options, an extra word, a
// missing value or the case of a letter.
TEST_F(Wizard, CommandLineTable) {
    const struct {
        QStringList args;
        bool accepted;
    } cases[] = {
        {{"Wizmora", "-f", "Q1", "-m", "m", "-l", "Lab"}, true},
        {{"Wizmora", "-f", "Q1", "-m", "v", "-l", "Lab"}, false},
        {{"Wizmora", "-m", "m", "-f", "Q1", "-l", "Lab"}, false},
        {{"Wizmora", "-f", "Q1", "-l", "Lab", "-m", "m"}, false},
        {{"Wizmora", "-f", "Q1", "-m", "m", "-l", "Lab", "extra"}, false},
        {{"Wizmora", "-f", "Q1", "-m", "m", "-l"}, false},
        {{"Wizmora", "-F", "Q1", "-m", "m", "-l", "Lab"}, false},
        {{"Wizmora"}, false},
    };
    for (const auto& c : cases) {
        const QString line = c.args.join(' ');
        // Looked at for the accepted row only; what a refused line leaves in them is not laid down
        // here.
        std::string id, location;
        EXPECT_EQ(MainController::argumentCheck(c.args, &id, &location), c.accepted)
            << line.toStdString();
        if (c.accepted) {
            EXPECT_EQ(id, "Q1");
            EXPECT_EQ(location, "Lab");
            // The accepted line is not launched: with valid arguments the start would go on to
            // look for printers, which this test has not set up.
            continue;
        }
        // Refused at once: the alert, the quit, and the print queues never
        // asked for.
        SetUp();
        // Alerts and quits add up over the rows, so both are cleared to let each refused line be
        // held to exactly one of each.
        ui.clear();
        quits = 0;
        bool queuesAsked = false;
        WizardEnvironment env;
        // The function would deliver a queue that matches "Q1", so a refusal cannot come from the
        // printer; it has to come from the arguments alone.
        env.printQueues = [&] {
            queuesAsked = true;
            return oneQueue("Q1");
        };
        EXPECT_FALSE(make(env).willFinishLaunching(c.args)) << line.toStdString();
        EXPECT_EQ(ui.alertTexts(), QStringList{"WID628"}) << line.toStdString();
        // An ASSERT because the next line reads element 0, which must exist.
        ASSERT_EQ(ui.shown(orv::test::Shown::Kind::Alert).size(), 1u);
        EXPECT_EQ(ui.shown(orv::test::Shown::Kind::Alert)[0].type, 2);
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(queuesAsked);
        EXPECT_FALSE(status().isCloseWindow());
        // The printer function given to the controller refers to `queuesAsked` of this pass, so
        // the controller must not live on into the next one.
        controller.reset();
    }
}

// Start-up steps that fail with "WID628": an unknown printer id before any
// plug-in is bound, and plug-in bundles missing an entry point.
TEST_F(Wizard, UnboundPlugInsAndUnknownPrintersGiveWid628) {
    std::string why;
    ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Wizard, &why)) << why;
    // A line that argumentCheck accepts, so every row gets past the arguments and fails in a later
    // step.
    const QStringList args{"Wizmora", "-f", "Q1", "-m", "m", "-l", "Lab"};
    const struct {
        const char* name;
        const char* queue;
        std::string printerPlugin;
        std::string colourPlugin;
        // Shows how far the start came. An unknown printer and an incomplete printer plug-in both
        // leave the printer plug-in unbound; with an incomplete colour plug-in the printer plug-in
        // is already bound and stays so.
        bool printerBound; // afterwards
    } cases[] = {
        {"unknown printer id", "Q9", "", "", false},
        {"printer plug-in missing an entry point", "Q1", ORVANE_TEST_PONTREL_PARTIAL, "", false},
        {"colour plug-in missing an entry point", "Q1", "", ORVANE_TEST_CDL_PARTIAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Initializes the shared managers again for this row. TearDown is not used between rows
        // because it would also stop using the suite program, which was set up once for the whole
        // table.
        SetUp();
        ui.clear();
        quits = 0;
        WizardEnvironment env;
        env.printQueues = [&] { return oneQueue(c.queue); };
        env.printerPluginPath = c.printerPlugin;
        env.colourPluginPath = c.colourPlugin;
        EXPECT_FALSE(make(env).willFinishLaunching(args));
        EXPECT_EQ(ui.alertTexts(), QStringList{"WID628"});
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(BDLWRAP_acceptProcAddress(), c.printerBound);
        EXPECT_FALSE(LMXCDLWRAP_acceptProcAddress()) << "the colour plug-in is given up";
        // No start that fails at these steps gets as far as making a work folder, so nothing is
        // left to clear away.
        EXPECT_TRUE(controller->workFolder().empty());
        controller.reset();
        // The colour row leaves the printer plug-in bound; without this a row added after it would
        // begin bound. TearDown makes the same call again, so it runs twice for the last row.
        BDLWRAP_disposeProcAddressFromBunlde();
    }
}

// Notifications of the wizard's process as the bus delivers them.
struct Heard {
    QString name;
    QVariantMap info;
};

class WizardStarted : public Wizard {
protected:
    void SetUp() override {
        ORV_REQUIRE_SERVICE("cupsd");
        ORV_REQUIRE_SERVICE("dbus");
        Wizard::SetUp();
        std::string why;
        // After a fatal failure in SetUp, GoogleTest skips the test body but still runs TearDown,
        // so the tests can rely on `queue` being set.
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Wizard, &why)) << why;
        why = wizardPrinter.start(2, "wz_q1_");
        ASSERT_TRUE(why.empty()) << why;
        // Borrowed: `wizardPrinter` owns the queue, so the pointer is good as long as the fixture.
        queue = wizardPrinter.queue.get();
        // A new folder for each test, which is what lets a test expect exactly the runs it stored
        // itself.
        storeRoot = orv::test::makeTempDir("store") + "/LmxQVCA";
        listener = std::make_unique<orv::app::DistributedNotificationListener>();
        QObject::connect(listener.get(), &orv::app::DistributedNotificationListener::received,
                         [this](const QString& name, const QVariantMap& info, qint64) {
                             // The bus also carries notifications of other processes. The wizard
                             // runs in this process, so its own are those whose info names this
                             // process id; a notification without that entry reads as 0 and is
                             // dropped.
                             if (info.value(orv::app::AppsProcessId).toLongLong() == getpid()) {
                                 heard.push_back({name, info});
                             }
                         });
    }
    // The base ends the controller here, while the printer and the listener still exist; those go
    // later, with the fixture's members.
    void TearDown() override { Wizard::TearDown(); }
    // Stores a finished run of the queue's printer.
    void storeRun(const QString& paper, int day) {
        // A separate accessor on the same root that launch() uses. It is closed when this method
        // returns, so a wizard launched afterwards opens the store for itself.
        HistoryAccessor store(storeRoot, 100);
        const auto root = store.createWorkRootDirectory("/work");
        std::string work;
        // The check of `root` comes first in the condition, so it is dereferenced only when it
        // holds a value.
        ASSERT_TRUE(root && store.WorkDirectory(*root, &work));
        ASSERT_TRUE(store.createTmpWorkDirectory(work, true));
        // The unnamed stream is closed at the end of the statement, so the file is complete on
        // disk before the run is added.
        std::ofstream(work + "/resultchart.txt") << "result";
        // Only the paper and the day differ between stored runs: the paper tells the rows apart
        // and the day sets their order.
        const QVariantMap run{{"kT_LogPath", QString::fromStdString(work + "/tasks.xml")},
                              {"kT_FriendlyName", QString::fromStdString(queue->name())},
                              {"kT_ModelName", "Lmx T7200"},
                              {"kT_TaskName", "Run " + paper},
                              {"kT_ExecMode", 0u},
                              {"kT_ChartPath", "/charts/chart_" + paper + ".txt"},
                              {"kT_PaperTypeStr", paper},
                              {"kT_TaskStartDate", QDateTime(QDate(2026, 6, day), QTime(9, 0))},
                              {"kT_TaskEndDate", QDateTime(QDate(2026, 6, day), QTime(9, 30))}};
        ASSERT_TRUE(store.addTaskFromTemp(run, true, false));
        ASSERT_TRUE(store.saveHistory());
        // Done after the history is saved. It does not fail if the folder has already gone.
        fs::remove_all(work);
    }
    // Takes the wizard through both start steps and waits for its window. It returns a reference,
    // where ASSERT macros cannot be used, so it only notes failures; tests check the window again
    // before they use it.
    MainController& launch() {
        WizardEnvironment env;
        // Makes a new accessor at each call and reads `storeRoot` then, not when the function is
        // set.
        env.taskStore = [this] { return std::make_unique<HistoryAccessor>(storeRoot, 100); };
        MainController& c = make(env);
        EXPECT_TRUE(c.willFinishLaunching(
            {"Wizmora", "-f", QString::fromStdString(queue->name()), "-m", "m", "-l", "Lab"}))
            << ui.alertTexts().join(", ").toStdString();
        c.didFinishLaunching();
        // The window may come only after events have been handled. Waiting for a quit as well ends
        // a failed start at once instead of at the time limit; the next line then reports the
        // alerts.
        EXPECT_TRUE(waitFor([&] { return c.isMainWindowShown() || quits > 0; }));
        EXPECT_TRUE(c.isMainWindowShown()) << ui.alertTexts().join(", ").toStdString();
        return c;
    }
    bool heardName(const std::string& name) const {
        for (const Heard& h : heard) {
            if (h.name.toStdString() == name) {
                return true;
            }
        }
        return false;
    }

    orv::test::WizardPrinter wizardPrinter;
    const orv::test::StandinQueue* queue = nullptr;
    std::string storeRoot;
    std::unique_ptr<orv::app::DistributedNotificationListener> listener;
    // In order of arrival and never cleared within a test, so element 0 is the wizard's first
    // notification.
    std::vector<Heard> heard;
};

TEST_F(WizardStarted, OpensOnTaskSelectionWithTheStoredRuns) {
    storeRun("Glossy", 2);
    storeRun("Matte", 4);
    // A setting of the suite, so each test that launches sets it for itself: false skips the intro
    // page and true opens on it.
    orv::app::ExternalParamManager().setDisplayWizardTopView(false);
    MainController& c = launch();
    ASSERT_TRUE(c.isMainWindowShown());
    QWidget* window = c.mainWindow();
    EXPECT_EQ(window->objectName(), "oMainWindow");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "WID154 : Big Roll Lab");
    auto* box = window->findChild<QStackedWidget*>("oMainBoxView");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentWidget()->objectName(), "oTaskSelectionView") << "no intro page";
    EXPECT_EQ(c.navigator()->mainViewId(), kTaskSelectionPage);
    auto& task = orv::wizmora::TaskDataManager::sharedDataManager();
    EXPECT_EQ(task.PrinterModel(), "Lmx T7200");
    EXPECT_EQ(task.Location(), "Lab");
    EXPECT_FALSE(task.MitMediaArray().empty());
    EXPECT_TRUE(fs::is_directory(c.workFolder()));
    // The controller and the shared task data must name the same folder, since the pages take it
    // from the task data.
    EXPECT_EQ(task.CurrentWorkDirectory(), c.workFolder());

    auto* favorites = window->findChild<QTableView*>("oFavoriteTblView");
    auto* history = window->findChild<QTableView*>("oHistoryTblView");
    ASSERT_TRUE(favorites && history);
    EXPECT_EQ(favorites->model()->index(0, 0).data().toString(), "WID169");
    ASSERT_EQ(history->model()->rowCount(), 2);
    // The table runs from old to new: Glossy is of day 2 and Matte of day 4, so Glossy is in row
    // 0.
    EXPECT_EQ(history->model()->index(0, 1).data().toString(), "Glossy");
    // The history tab shows the run selected there in the boxes (the store
    // lists the newest first; the selection follows it into the oldest-first
    // order).
    window->findChild<QTabWidget*>("oTaskSelectTabView")->setCurrentIndex(1);
    // Read from the view rather than fixed, so the checks below ask only that the table, the boxes
    // and the page agree on one row.
    const int selected = history->currentIndex().row();
    EXPECT_EQ(c.taskSelection()->summaryBoxes()->valueText("WID143"),
              history->model()->index(selected, 1).data().toString());
    EXPECT_EQ(selected, c.taskSelection()->historyTblSelRow());
    EXPECT_EQ(window->findChild<QLabel*>("oTaskNameLabel")->text(), "WID168");
    // Lets the layout settle before positions are read.
    QTest::qWait(50);
    auto* print = window->findChild<QGroupBox*>("oPrintBox");
    auto* measure = window->findChild<QGroupBox*>("oMeasureBox");
    ASSERT_TRUE(print && measure);
    EXPECT_TRUE(print->isVisible() && measure->isVisible());
    // QRect::bottom() is the last row inside the rectangle, hence the 1; the 4 is the gap. A print
    // box with top 0 and height 100 has bottom 99, so the measurement box starts at 104.
    EXPECT_EQ(measure->geometry().top(), print->geometry().bottom() + 1 + 4);
    EXPECT_FALSE(measure->geometry().intersects(print->geometry()));
    // geometry() is relative to the parent widget, so the position is mapped into the window
    // before the two are compared.
    EXPECT_TRUE(window->rect().contains(QRect(measure->mapTo(window, QPoint()), measure->size())))
        << "the boxes fit the window";
    // QPixmap::save does not make folders, so the path is made first.
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/wizmora";
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/task_selection.png"));

    // Next takes the run to the configuration pages, on the print settings.
    QTest::mouseClick(window->findChild<QPushButton*>("oNextBtn"), Qt::LeftButton);
    EXPECT_EQ(box->currentWidget()->objectName(), "oConfigHostView");
    EXPECT_EQ(c.configHost()->currentSubPage(), 0);
    // The preview's busy indicator is the main window's, handed to the host
    // and stopped once the preview stands.
    auto* busy = window->findChild<QProgressBar*>("oPrevProgressIndicator");
    ASSERT_TRUE(busy);
    EXPECT_EQ(c.configHost()->prevProgressObj(), busy);
    EXPECT_FALSE(busy->isVisible());
    // The configuration pages work from the run selected on the page before, here recognised by
    // its paper.
    EXPECT_EQ(task.OldTaskDict().value("kT_PaperTypeStr").toString(),
              history->model()->index(selected, 1).data().toString());

    // Ending the wizard leaves no work folder; with no console nothing of
    // start or finish was said.
    const std::string work = c.workFolder();
    status().setCloseWindowState(false);
    EXPECT_TRUE(c.shouldTerminate());
    // The quit has been asked for by the time shouldTerminate() returns, before the window is
    // closed.
    EXPECT_EQ(quits, 1);
    // The application then closes its windows: no question any more.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(ui.alertTexts().contains("WID167"));
    c.willTerminate();
    EXPECT_FALSE(fs::exists(work));
    // That something was not posted can only be seen by giving it time to arrive; without the wait
    // a late notification would be missed.
    QTest::qWait(200);
    EXPECT_FALSE(heardName(orv::app::StartTargetApplicationNotification));
    EXPECT_FALSE(heardName(orv::app::FinishTargetApplicationNotification));
}

// Qt's warnings while a test runs; the previous handler is back afterwards.
class QtWarnings {
public:
    // The handler is installed first, then the list is emptied, so messages kept by an earlier
    // object do not count for this one.
    QtWarnings() : previous_(qInstallMessageHandler(&QtWarnings::take)) { heard().clear(); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QStringList said() const { return heard(); }

private:
    // Static because Qt's message handler is a plain function without an object. All objects of
    // this class share the list, so only one should be in use at a time.
    static QStringList& heard() {
        static QStringList h;
        return h;
    }
    // Messages are kept but not passed on to the previous handler, so they show up only through
    // said().
    static void take(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // What the offscreen platform cannot do is its own remark.
        if (type != QtDebugMsg && type != QtInfoMsg &&
            !message.startsWith(QLatin1String("This plugin does not support"))) {
            heard() << message;
        }
    }
    QtMessageHandler previous_;
};

// The wizard's pages and its custom drying sheet in English as a person goes
// through them, each kept as a picture: nothing cut off or drawn over
// another, the preview as wide on every page, the sheet inside the wizard's
// window with its fan time in one control, and not one Qt warning on the
// way.
TEST_F(WizardStarted, PagesAndDryingSheetAsSeen) {
    // Stands before the launch so that warnings from building the window count too.
    QtWarnings warnings;
    // Takes the place of the key table from SetUp, and has to come before launch() creates the
    // pages with their texts.
    orv::app::installStringTable({});
    orv::app::ExternalParamManager().setDisplayWizardTopView(false);
    MainController& c = launch();
    QWidget* window = c.mainWindow();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    auto* next = window->findChild<QPushButton*>("oNextBtn");
    ASSERT_TRUE(next);
    // Keeps a picture of the widget and checks how it looks. The faults are compared as one text
    // with the empty text, so a failure prints all of them rather than their number.
    auto look = [&](QWidget* w, const char* picture) {
        SCOPED_TRACE(picture);
        QTest::qWait(20); // the layout settles
        EXPECT_FALSE(orv::test::keepWindowPicture(w, "wizmora", picture).isEmpty());
        EXPECT_EQ("", orv::test::lookFaults(w).join("\n").toStdString());
    };
    look(window, "look_task_selection");

    QTest::mouseClick(next, Qt::LeftButton);
    // Asserted after each step, because otherwise the wrong page would be pictured and measured
    // under this name.
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kPrintSettings);
    auto* preview = window->findChild<QWidget*>("oImageScrollView");
    ASSERT_TRUE(preview);
    auto* charts = window->findChild<QComboBox*>("oChartPopupBtn");
    ASSERT_TRUE(charts);
    c.configHost()->printPage()->selectChart(charts->findText("Orvane_RGB_24.txt"));
    look(window, "look_print_settings");
    // Taken after look() has let the layout settle. It is the measure for the two later pages,
    // which show the same preview widget.
    const int previewWidth = preview->width();

    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kMeasureSettings);
    look(window, "look_measurement_settings");
    EXPECT_EQ(previewWidth, preview->width()) << "measurement settings";

    window->findChild<QRadioButton*>("oDryModeCustomCell")->click();
    QTest::mouseClick(window->findChild<QPushButton*>("oCustomConfigBtn"), Qt::LeftButton);
    // The click returns with the sheet open, so the test can examine it and press its buttons from
    // here.
    QDialog* sheet = c.configHost()->measurePage()->customPanel();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    look(sheet, "look_custom_drying_sheet");
    EXPECT_LE(sheet->frameGeometry().width(), window->frameGeometry().width());
    // Read from the task data, so the check follows whatever fan time is set there. Exactly one
    // control may show it: none means it is missing, two that it is doubled.
    const QString fanTime =
        QString::number(orv::wizmora::TaskDataManager::sharedDataManager().FanTime());
    EXPECT_EQ(1, orv::test::controlsShowing(sheet, fanTime).size()) << fanTime.toStdString();
    // Closes the sheet before the next click goes to the main window.
    QTest::mouseClick(sheet->findChild<QPushButton*>("oCustomCancelBtn"), Qt::LeftButton);

    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kSummary);
    look(window, "look_summary");
    EXPECT_EQ(previewWidth, preview->width()) << "summary";

    status().setCloseWindowState(false);
    EXPECT_TRUE(c.shouldTerminate());
    EXPECT_TRUE(window->close());
    c.willTerminate();
    // Read after the window has closed, so warnings from ending the wizard are included.
    EXPECT_EQ("", warnings.said().join("\n").toStdString());
}

// A task store whose work folder cannot be made (a file stands where its
// folder must go) stops the start with its alert: nothing may be written to
// the folder the wizard was started from.
TEST_F(WizardStarted, AWorkFolderThatCannotBeMadeStopsTheStart) {
    // A plain file as a parent makes creating a folder below it fail whatever rights the user has,
    // which a write-protected folder would not do for an administrator.
    const std::string blocker = orv::test::makeTempDir("blocked") + "/store";
    std::ofstream(blocker) << "not a folder";
    storeRoot = blocker + "/LmxQVCA";
    // Built by hand, since launch() notes a failure when the start is refused.
    WizardEnvironment env;
    env.taskStore = [this] { return std::make_unique<HistoryAccessor>(storeRoot, 100); };
    MainController& c = make(env);
    EXPECT_FALSE(c.willFinishLaunching(
        {"Wizmora", "-f", QString::fromStdString(queue->name()), "-m", "m", "-l", "Lab"}));
    // This step has an alert of its own, so it can be told apart from the "WID628" of the earlier
    // start-up steps.
    EXPECT_EQ(ui.alertTexts(), QStringList{"WZWorkFolderNotMade"});
    ASSERT_EQ(ui.shown(orv::test::Shown::Kind::Alert).size(), 1u);
    EXPECT_EQ(ui.shown(orv::test::Shown::Kind::Alert)[0].type, 2);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(c.workFolder().empty());
    // An empty path in the shared data as well, so no later step finds a folder there that was not
    // made.
    EXPECT_TRUE(orv::wizmora::TaskDataManager::sharedDataManager().CurrentWorkDirectory().empty());
    EXPECT_FALSE(c.isMainWindowShown());
}

TEST_F(WizardStarted, StartAndFinishWhileTheConsoleRunsAndTheQuitQuestion) {
    orv::app::ExternalParamManager().setDisplayWizardTopView(true);
    QProcess console;
    console.start(QStringLiteral(NOTIFY_POSTER),
                  {"announce", QString::fromStdString(orv::app::MainUIAppIdentifier), "hold"});
    ASSERT_TRUE(console.waitForStarted(5000));
    // A started process has not necessarily claimed its name yet, so the test waits until the
    // suite's own check sees it.
    ASSERT_TRUE(waitFor(
        [] { return orv::app::AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); }));
    MainController& c = launch();
    ASSERT_TRUE(c.isMainWindowShown());
    EXPECT_EQ(c.navigator()->mainViewId(), kIntroPage);
    // Asserted because the next lines read element 0; it also has to be the start notification, as
    // nothing else of this process may come before it.
    ASSERT_TRUE(waitFor([&] { return heardName(orv::app::StartTargetApplicationNotification); }));
    EXPECT_EQ(heard[0].info.value(orv::app::AppsProcessType).toInt(), 0);
    EXPECT_EQ(heard[0].info.value(orv::app::AppsProcessPrinterId).toString().toStdString(),
              queue->name());

    // Closing the window asks; the second button keeps the wizard.
    ui.answerAlerts({1001});
    // close() returns false when the window refuses, so the answer to the question decides whether
    // the window goes and whether a quit is counted.
    EXPECT_FALSE(c.mainWindow()->close());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(ui.alertTexts().last(), "WID167");
    // The first button ends it.
    ui.answerAlerts({1000});
    // Here closing the window leads to the quit, after the question; when shouldTerminate() has
    // already agreed, the window closes without asking.
    EXPECT_TRUE(c.mainWindow()->close());
    EXPECT_EQ(quits, 1);
    c.willTerminate();
    // The console has to stay until this has been heard, since the finish notification too is sent
    // only while it runs.
    EXPECT_TRUE(waitFor([&] { return heardName(orv::app::FinishTargetApplicationNotification); }));
    console.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return console.state() == QProcess::NotRunning; }));
}

} // namespace
