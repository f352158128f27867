// The task selection page offscreen, behind the real page shell and Next /
// Back: lists from a temporary task store (merged history rows, a store
// kept busy by another program), the new-task row pinned through sorting,
// the summary boxes and the detail outline, and what Next hands to the task
// data and the configuration pages in each situation.
#include "ac_localized.h"
#include "ac_sleep_clock.h"
#include "ac_string_utils.h"
#include "lockfile/lk_lockfile.h"
#include "run_data_managers.h"
#include "scripted_interaction.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"
#include "tsm_summary_boxes.h"
#include "wizmora_ui/wz_page_navigation.h"
#include "wizmora_ui/wz_page_shell.h"
#include "wizmora_ui/wz_task_selection.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

using namespace orv::wizard;
using orv::taskstore::HistoryAccessor;
using orv::taskstore::TaskDict;
namespace fs = std::filesystem;

namespace {

// These singletons live for the whole test program, so whatever one test leaves in them is seen by
// the next one. TaskSelection::SetUp resets both for that reason.
orv::wizmora::StatusDataManager& status() {
    return orv::wizmora::StatusDataManager::sharedDataManager();
}
orv::wizmora::TaskDataManager& taskData() {
    return orv::wizmora::TaskDataManager::sharedDataManager();
}

// A page with no behaviour. Its widget carries the given name, so a test can tell which page is up
// from the object name of the box's current widget.
class StandInPage : public WizardPage {
public:
    explicit StandInPage(const char* name) { view_.setObjectName(name); }
    QWidget* view() override { return &view_; }
    // A plain member, not a heap object: the page has to be destroyed before the widget that
    // becomes its parent, or that parent would delete it as a child. Wizard's member order sees to
    // this.
    QWidget view_;
};

// A store under a temporary folder with the printer "Q1" of model "T7200".
struct Store {
    std::unique_ptr<HistoryAccessor> accessor;
    std::string work;

    Store() {
        accessor =
            std::make_unique<HistoryAccessor>(orv::test::makeTempDir("tasks") + "/LmxQVCA", 100);
        // With no lock wait of its own, the store reports a held lock at once. In the busy-store
        // test the waiting then falls to the retry policy, whose pauses go to a virtual clock and
        // cost no real time.
        accessor->facade().setLockWait(std::chrono::milliseconds(0));
        const auto root = accessor->createWorkRootDirectory("/work");
        // WorkDirectory fills `work` and runs only when a root was created. The lines below build
        // on that path, so this order must stay.
        EXPECT_TRUE(root && accessor->WorkDirectory(*root, &work));
        EXPECT_TRUE(accessor->createTmpWorkDirectory(work, true));
        std::ofstream(work + "/resultchart.txt") << "result";
    }
    // The dictionary is taken by value, so the caller's copy stays without a log path. Each stored
    // task points at tasks.xml in the one work folder of this store.
    TaskDict withLog(TaskDict task) const {
        task.insert("kT_LogPath", QString::fromStdString(work + "/tasks.xml"));
        return task;
    }
    // The first flag is what sends the task to the history here; addFavorite passes false.
    // ASSERT_TRUE leaves just this helper on failure, so the calling test still runs on and shows
    // the missing row in its own checks.
    void addRun(const TaskDict& run) {
        ASSERT_TRUE(accessor->addTaskFromTemp(withLog(run), true, false));
        ASSERT_TRUE(accessor->saveHistory());
    }
    // Favourites go through their own save call, saveRegisterd, and here the task XML is written
    // before the task is added, which addRun does not do.
    void addFavorite(const TaskDict& favorite) {
        ASSERT_TRUE(accessor->saveTaskXML(withLog(favorite)));
        ASSERT_TRUE(accessor->addTaskFromTemp(withLog(favorite), false, false));
        ASSERT_TRUE(accessor->saveRegisterd());
    }
};

// Builds a task that runs from 10:00 to 10:20 on the given day of May 2026. Two calls with the
// same name, paper and mode differ in their dates alone, which is what the merged-row test relies
// on; the day also fixes the place in a list sorted by start. The chart path comes from the name:
// "Weekly" gives /charts/Weekly.txt.
TaskDict task(const QString& name, const QString& paper, int day, uint mode = 0) {
    return {{"kT_FriendlyName", "Q1"},
            {"kT_ModelName", "T7200"},
            {"kT_TaskName", name},
            {"kT_TaskComment", "comment " + name},
            {"kT_ExecMode", mode},
            {"kT_ChartPath", "/charts/" + name + ".txt"},
            {"kT_PaperTypeStr", paper},
            {"kT_Light", 2u},
            {"kT_TaskStartDate", QDateTime(QDate(2026, 5, day), QTime(10, 0, 0))},
            {"kT_TaskEndDate", QDateTime(QDate(2026, 5, day), QTime(10, 20, 0))}};
}

// The wizard's window without the intro page: task selection first, a
// stand-in configuration host behind it.
struct Wizard {
    // Declared first so that it is destroyed last. The pages' widgets are members that end up
    // inside this window, and they must detach themselves before it deletes its children. The
    // shell likewise follows the box and the pages it is given pointers to.
    QWidget window;
    QStackedWidget* box = new QStackedWidget(&window);
    StandInPage intro{"intro"}, config{"config"};
    TaskSelectionViewController page;
    SwitchViewMainController shell{box, &intro, &page, &config};
    PageControls controls;
    std::unique_ptr<PageNavigator> nav;
    // These three record what the page signals. Tests clear them just before the step of interest,
    // since earlier steps and the first show may already have added to them.
    int resets = 0;
    QList<QVariantMap> applied;
    QStringList titles;

    // Without a store the test supplies the rows itself through setTaskLists. The constructor
    // stops short of starting the navigation, which leaves room to set lists or a retry policy
    // before nav->start shows the page.
    explicit Wizard(HistoryAccessor* store = nullptr) {
        box->setObjectName("oMainBoxView");
        auto* bottom = new QWidget(&window);
        controls = makePageControls(bottom);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(bottom);
        page.setHistoryObject(store);
        // Connected before the navigation starts, so signals sent while the page is first shown
        // are recorded too. The lambdas hold `this`, so a Wizard must stay where it was built.
        QObject::connect(&page, &TaskSelectionViewController::changeInitializedResource,
                         [this] { ++resets; });
        QObject::connect(&page, &TaskSelectionViewController::setResourceFromHistoryData,
                         [this](const QVariantMap& t) { applied.append(t); });
        QObject::connect(&page, &TaskSelectionViewController::willChangeTitle,
                         [this](const QString& t) { titles.append(t); });
        nav = std::make_unique<PageNavigator>(controls, &shell);
        window.resize(760, 620);
        window.show();
    }
    template <class W>
    W* find(const char* outlet) {
        return window.findChild<W*>(outlet);
    }
    QTableView* favorites() { return find<QTableView>("oFavoriteTblView"); }
    QTableView* history() { return find<QTableView>("oHistoryTblView"); }
    QTabWidget* tabs() { return find<QTabWidget>("oTaskSelectTabView"); }
    QPushButton* detail() { return find<QPushButton>("oDetailBtn"); }
    QString cell(QTableView* table, int row, int column = 0) {
        return table->model()->index(row, column).data().toString();
    }
    // Makes the row both current and selected, as a user's click would, and drops the earlier
    // selection. In the favourites table row 0 is the new task, so stored favourites begin at row
    // 1; history rows begin at 0.
    void pick(QTableView* table, int row) {
        table->selectionModel()->setCurrentIndex(table->model()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
    // A real click on the button, so it passes through the PageNavigator and has no effect while
    // the button is disabled.
    void next() { QTest::mouseClick(controls.next, Qt::LeftButton); }
    void back() { QTest::mouseClick(controls.back, Qt::LeftButton); }
    QString boxValue(const char* key) { return page.summaryBoxes()->valueText(key); }
};

class TaskSelection : public ::testing::Test {
protected:
    // SituationOnNext also calls this by hand for each of its cases. The printer is set after the
    // reset and matches the name and model that task() writes into its entries.
    void SetUp() override {
        // Texts read back as their keys.
        orv::test::uiTestApplication({"WID169"});
        status().initializeMember();
        taskData().initializeMember();
        taskData().setPrinterId("Q1");
        taskData().setPrinterModel("T7200");
    }
};

// Opens the detail panel, hands its outline's section titles to `read`, and
// closes it with OK.
QStringList detailSections(Wizard& w, std::function<void(QDialog*)> read = {}) {
    QStringList titles;
    // Queued before the click because the click opens a modal panel and does not return until it
    // is closed. The timer fires inside the panel's own event loop, where it reads the outline and
    // presses OK.
    QTimer::singleShot(0, [&] {
        QDialog* panel = w.page.detailPanel();
        ASSERT_TRUE(panel);
        // Collects the top-level rows, which are the section titles; the lines inside a section
        // are their children.
        for (int r = 0; r < w.page.detailOutline()->rowCount(); ++r) {
            titles.append(w.page.detailOutline()->item(r)->text());
        }
        if (read) {
            read(panel);
        }
        QTest::mouseClick(panel->findChild<QPushButton*>("oTaskInfoOKBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(w.detail(), Qt::LeftButton);
    // The panel is gone once it has been closed, so `read` must take what it needs during its call
    // and keep no pointer to it.
    EXPECT_FALSE(w.page.detailPanel());
    return titles;
}

} // namespace

TEST_F(TaskSelection, EmptyStoreShowsOnlyTheNewTask) {
    Store store;
    Wizard w(store.accessor.get());
    w.nav->start(false);
    ASSERT_EQ(w.favorites()->model()->rowCount(), 1);
    EXPECT_EQ(w.cell(w.favorites(), 0), "WID169");
    EXPECT_EQ(w.history()->model()->rowCount(), 0);
    EXPECT_FALSE(w.detail()->isEnabled());
    EXPECT_EQ(w.tabs()->currentIndex(), 0);
    EXPECT_EQ(w.find<QLineEdit>("oFavoriteCommentTxtField")->text(), "WID221");
    EXPECT_EQ(w.boxValue("WID201"), "--");
    // Without a history the history tab's Next takes the favourite choice.
    w.tabs()->setCurrentIndex(1);
    // The tab on show is the history, yet isFavorite is expected to be true: with no history row
    // to take, Next falls back to the new task on the favourites tab.
    w.next();
    EXPECT_TRUE(status().isFavorite());
    EXPECT_TRUE(status().isNewTask());
    // A missing key reads as an empty string, so this holds both for an empty dictionary and for
    // one with an empty name.
    EXPECT_EQ(taskData().OldTaskDict().value("kT_TaskName").toString(), "");
}

// Another program holds the store while the page reads its lists: held
// throughout, the page waits the whole retry time, then offers the new task
// only and says why; released during the wait, the lists are read in full.
TEST_F(TaskSelection, BusyStoreIsWaitedForThenGivesTheNewTaskOnly) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        size_t releaseAtPause; // 0: never released
        int favoriteRows, historyRows;
        bool alert;
    };
    // Busy throughout leaves the pinned new-task row and an empty history. Freed in the third
    // pause, the lists hold the new task plus "Fav", and the one run "Weekly".
    for (const Case c :
         {Case{"busy throughout", 0, 1, 0, true}, Case{"busy then free", 3, 2, 1, false}}) {
        SCOPED_TRACE(c.name);
        Store store;
        store.addRun(task("Weekly", "Glossy", 1));
        store.addFavorite(task("Fav", "Matte", 2));
        // Taken after the two adds, because they have to write to the store themselves and would
        // meet the held lock.
        orv::lockfile::LockFile holder(store.accessor->facade().lockPath());
        ASSERT_EQ(orv::lockfile::Result::Acquired, holder.tryLock());
        orv::app::VirtualSleepClock clock;
        // Runs at each pause with its number. Unlocking during pause 3 lets the next attempt
        // succeed, so exactly three pauses of 500 ms are expected below.
        clock.setHook([&](size_t pause, orv::app::SleepClock::Duration) {
            if (pause == c.releaseAtPause) {
                holder.unlock();
            }
        });
        orv::test::ScriptedInteraction ui;
        Wizard w(store.accessor.get());
        orv::taskstore::StoreRetryPolicy policy;
        // The policy keeps a pointer to the local clock, which is declared before the Wizard and
        // so outlives it. The policy has to be in place before nav->start, when the page reads its
        // lists.
        policy.clock = &clock;
        w.page.setStoreRetryPolicy(policy);
        w.nav->start(false);
        EXPECT_EQ(w.favorites()->model()->rowCount(), c.favoriteRows);
        EXPECT_EQ(w.history()->model()->rowCount(), c.historyRows);
        EXPECT_EQ(w.cell(w.favorites(), 0), "WID169");
        if (c.alert) {
            // The favourites and the history are both read, but they share one budget of 10
            // seconds. If each waited for itself, the total would be higher.
            EXPECT_EQ(clock.slept(), milliseconds(10000)) << "one request waited, not each";
            EXPECT_EQ(ui.alertTexts(), QStringList{orv::app::localizedString("WZTaskListsBusy")});
        } else {
            EXPECT_EQ(clock.pauseCount(milliseconds(500)), c.releaseAtPause);
            EXPECT_TRUE(ui.alertTexts().isEmpty()) << ui.alertTexts().join(",").toStdString();
        }
    }
}

TEST_F(TaskSelection, MergedHistoryRowsAndTheirOutline) {
    Store store;
    // Stored out of date order on purpose. The three "Weekly" runs of the 3rd, 1st and 5th become
    // one row, and "Other" of the 2nd stays alone, so four runs give two rows. Sorted by start,
    // the merged row (1st) comes before "Other" (2nd).
    store.addRun(task("Weekly", "Glossy", 3));
    store.addRun(task("Weekly", "Glossy", 1));
    store.addRun(task("Other", "Matte", 2));
    store.addRun(task("Weekly", "Glossy", 5));
    store.addFavorite(task("Fav", "Matte", 4));
    Wizard w(store.accessor.get());
    w.nav->start(false);
    ASSERT_EQ(w.history()->model()->rowCount(), 2);
    // Oldest first: the merged row carries its earliest start, the 1st.
    const QString first = orv::app::HistoryDateString(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    const QString last = orv::app::HistoryDateString(QDateTime(QDate(2026, 5, 5), QTime(10, 0)));
    EXPECT_EQ(w.cell(w.history(), 0), "(3)" + first + "-" + last);
    EXPECT_EQ(w.cell(w.history(), 0, 1), "Glossy");
    EXPECT_EQ(w.cell(w.history(), 1, 1), "Matte");
    EXPECT_EQ(w.history()->horizontalHeader()->sortIndicatorSection(), 0);

    w.tabs()->setCurrentIndex(1);
    // Nothing has been picked yet: showing the tab is enough, since its first row is already
    // chosen.
    EXPECT_TRUE(w.detail()->isEnabled());
    EXPECT_EQ(w.boxValue("WID201"), "Weekly.txt");
    EXPECT_EQ(w.boxValue("WID143"), "Glossy");
    EXPECT_EQ(w.find<QLineEdit>("oHistoryCommentTxtField")->text(), "comment Weekly");
    EXPECT_EQ(w.titles.last(), "Weekly");
    EXPECT_EQ(detailSections(w), (QStringList{"WID225", "WID178", "WID186"}))
        << "a merged row has no results";
    // "Other" is a single run, so its outline has a fourth section, WID450, that the merged row
    // lacks.
    w.pick(w.history(), 1);
    EXPECT_EQ(w.boxValue("WID143"), "Matte");
    EXPECT_EQ(detailSections(
                  w,
                  [](QDialog* panel) {
                      EXPECT_EQ(panel->findChild<QLineEdit*>("oTaskNameTxtField")->text(), "Other");
                  }),
              (QStringList{"WID225", "WID178", "WID186", "WID450"}));

    // The favourite tab's outline never has results.
    w.tabs()->setCurrentIndex(0);
    w.pick(w.favorites(), 1);
    EXPECT_EQ(w.cell(w.favorites(), 1), "Fav");
    EXPECT_EQ(detailSections(w), (QStringList{"WID225", "WID178", "WID186"}));
}

// The History tab marks each run that failed and says why, on its row and
// in its results; other runs carry no mark.
TEST_F(TaskSelection, FailedRunsAreMarkedAndSayWhy) {
    // SetUp made texts read back as their keys, but this test compares whole messages. The next
    // test's SetUp brings the keys back.
    orv::app::installStringTable({}); // the shipped English texts
    const struct {
        const char* name;
        QVariantMap outcome;
        const char* why; // tool tip of the row and the result line's value; "" unmarked
    } runs[] = {
        {"Done", {{"kT_TestResult", 0u}}, ""},
        {"Unread",
         {{"kT_TestResult", 1u}, {"kT_ErrorCode", 16u}},
         "Failed: The measured data could not be read from the printer."},
        {"Older", {{"kT_TestResult", 1u}}, "Failed"},
        {"Stopped", {{"kT_TestResult", 2u}}, ""},
    };
    Store store;
    int day = 1;
    for (const auto& r : runs) {
        // One day later for each run, so the table, sorted oldest first, shows them in the order
        // of `runs` and the row number can index both. The different names keep them from being
        // merged.
        TaskDict run = task(r.name, "Glossy", day++);
        run.insert(r.outcome);
        store.addRun(run);
    }
    Wizard w(store.accessor.get());
    w.nav->start(false);
    w.tabs()->setCurrentIndex(1);
    QAbstractItemModel* model = w.history()->model();
    ASSERT_EQ(model->rowCount(), int(std::size(runs)));
    for (int row = 0; row < model->rowCount(); ++row) {
        SCOPED_TRACE(runs[row].name);
        const QModelIndex date = model->index(row, 0);
        const bool marked = *runs[row].why != 0;
        EXPECT_EQ(marked, !date.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(runs[row].why, date.data(Qt::ToolTipRole).toString());
        w.pick(w.history(), row);
        QStringList results;
        detailSections(w, [&](QDialog*) {
            // Index 3 is the results section, the fourth one, which a single history run has.
            // item() gives null when there are fewer sections, hence the check before it is used.
            QStandardItem* section = w.page.detailOutline()->item(3);
            ASSERT_TRUE(section);
            for (int i = 0; i < section->rowCount(); ++i) {
                results << section->child(i)->text();
            }
        });
        ASSERT_FALSE(results.isEmpty());
        if (marked) {
            // The reason has to be the first line of the section and match the row's tool tip. For
            // unmarked runs it is enough that the section has lines.
            EXPECT_EQ(QStringLiteral("Result: ") + runs[row].why, results.front());
        }
    }
    w.pick(w.history(), 1);
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/wizmora";
    // Saving an image does not create folders, so the path is made first. The failed run is picked
    // beforehand so that the picture shows it selected.
    QDir().mkpath(dir);
    EXPECT_TRUE(w.window.grab().save(dir + "/history_tab_failed_runs.png"));
}

TEST_F(TaskSelection, SortingKeepsTheNewTaskFirst) {
    Wizard w;
    // The middle task has no name. With the new task pinned at row 0, the rows start as "b", the
    // nameless one and "a", which puts "a" at row 3.
    w.page.setTaskLists({task("b", "x", 1), task("", "x", 2), task("a", "x", 3)}, {});
    w.nav->start(false);
    w.pick(w.favorites(), 3); // "a"
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        w.favorites()->sortByColumn(0, order);
        EXPECT_EQ(w.cell(w.favorites(), 0), "WID169") << order;
        // Looked up through the page's own list and remembered row together, so the check holds
        // wherever sorting has moved "a".
        EXPECT_EQ(w.page.favoriteList()[w.page.favoriteTblSelRow()].value("kT_TaskName"), "a")
            << "the remembered row follows its task";
    }
    // The loop ended on descending order, so the rows are now new task, "b", "a", nameless. The
    // nameless task sorts lowest and shows the text WID170 instead of an empty cell.
    EXPECT_EQ(w.cell(w.favorites(), 3), "WID170") << "a stored task without a name";
    EXPECT_EQ(w.cell(w.favorites(), 1), "b");
}

// What the configuration pages are told on Next (a reset to defaults or a
// stored task to take over), by how the user got there.
TEST_F(TaskSelection, SituationOnNext) {
    // The user's actions as data. Each case lists the way to its last Next, and the loop below
    // plays the steps through the real widgets.
    enum class Do { PickFavorite, PickNew, PickHistory, ToTab0, ToTab1, Next, Back, EditingBack };
    struct Case {
        const char* name;
        bool withHistory;
        std::vector<Do> steps; // then Next
        int resets;            // during the last Next
        const char* applied;   // the stored task taken over, or null
        const char* taskName;
        bool isFavorite;
    };
    // A reset is expected when the new task follows a stored one that was used or merely picked,
    // or when it is chosen again after a plain step back. It is not expected the first time, nor
    // after a step back while editing, where it would throw away the user's entries. A stored task
    // is applied instead of a reset, so the two never come together in these cases.
    const Case cases[] = {
        {"stored favourite", true, {Do::PickFavorite}, 0, "Fav", "Fav", true},
        {"history row", true, {Do::PickHistory}, 0, "Run", "Run", false},
        {"new task, first time", false, {}, 0, nullptr, "", true},
        {"new task after stepping back while editing it",
         true,
         {Do::Next, Do::EditingBack},
         0,
         nullptr,
         "",
         true},
        {"new task chosen again after stepping back while editing it",
         false,
         {Do::Next, Do::EditingBack, Do::ToTab1, Do::ToTab0},
         0,
         nullptr,
         "",
         true},
        {"new task chosen again after stepping back from the defaults",
         false,
         {Do::Next, Do::Back, Do::ToTab1, Do::ToTab0},
         1,
         nullptr,
         "",
         true},
        {"new task after a stored task was used",
         true,
         {Do::PickFavorite, Do::Next, Do::Back},
         1,
         nullptr,
         "",
         true},
        {"new task after a stored task was picked",
         true,
         {Do::PickFavorite, Do::PickNew},
         1,
         nullptr,
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags and task data are shared by the whole program, so without this a case would
        // start from the state the previous one left.
        SetUp();
        Wizard w;
        w.page.setTaskLists({task("Fav", "Matte", 1)},
                            c.withHistory ? QList<QVariantMap>{task("Run", "Glossy", 2)}
                                          : QList<QVariantMap>{});
        w.nav->start(false);
        for (Do d : c.steps) {
            switch (d) {
            case Do::PickFavorite:
                w.pick(w.favorites(), 1);
                break;
            case Do::PickNew:
                w.pick(w.favorites(), 0);
                break;
            case Do::PickHistory:
                w.tabs()->setCurrentIndex(1);
                // The history has no pinned row, so its first stored run is row 0.
                w.pick(w.history(), 0);
                break;
            case Do::ToTab0:
            case Do::ToTab1:
                w.tabs()->setCurrentIndex(d == Do::ToTab0 ? 0 : 1);
                break;
            case Do::Next:
                w.next();
                break;
            case Do::EditingBack:
                // The print settings page marks a new task it is editing.
                status().setNewTaskBacking(true);
                // The mark has to be set before the step back, so that the page finds it when it
                // is shown again.
                [[fallthrough]];
            case Do::Back:
                w.back();
                break;
            }
        }
        // Counts from here on: the steps above may have sent signals of their own, and the
        // expected values cover the last Next alone.
        w.resets = 0;
        w.applied.clear();
        w.next();
        EXPECT_EQ(w.box->currentWidget()->objectName(), "config");
        EXPECT_EQ(w.resets, c.resets);
        // An ASSERT, because the entry is read by index right after it.
        ASSERT_EQ(w.applied.size(), c.applied ? 1 : 0);
        if (c.applied) {
            EXPECT_EQ(w.applied[0].value("kT_TaskName").toString(), c.applied);
        }
        EXPECT_EQ(taskData().TaskName(), c.taskName);
        EXPECT_EQ(status().isFavorite(), c.isFavorite);
        // Next uses up the editing mark, so it must be false even in the cases that set it.
        EXPECT_FALSE(status().isNewTaskBacking());
        // Once left by Next, the page treats its next appearance as a return.
        EXPECT_TRUE(w.page.isBacking());
        EXPECT_EQ(taskData().OldTaskDict().value("kT_TaskName").toString(),
                  c.applied ? c.applied : "");
    }
}

// Back to the page after a history task was taken: the configuration pages
// start over as soon as the page shows, and the new task is selected again.
TEST_F(TaskSelection, HistoryTaskNextThenBackResetsThePages) {
    Wizard w;
    w.page.setTaskLists({}, {task("Run", "Glossy", 2)});
    w.nav->start(false);
    w.tabs()->setCurrentIndex(1);
    // No row is picked first: the run is the first history row and is chosen when the tab is
    // shown.
    w.next();
    ASSERT_EQ(w.applied.size(), 1);
    // Plays the part of settings made on the configuration pages. The step back has to clear it,
    // as the empty chart path below shows.
    taskData().setChartPath("/charts/Run.txt");
    // Zeroed after Next, so the single reset counted below belongs to the step back.
    w.resets = 0;
    w.back();
    EXPECT_EQ(w.box->currentWidget()->objectName(), "oTaskSelectionView");
    EXPECT_EQ(w.resets, 1);
    EXPECT_EQ(taskData().ChartPath(), "");
    EXPECT_EQ(w.tabs()->currentIndex(), 0);
    EXPECT_EQ(w.page.favoriteTblSelRow(), 0);
    EXPECT_TRUE(status().isNewTask());
    EXPECT_FALSE(w.detail()->isEnabled());
    EXPECT_EQ(w.boxValue("WID143"), "--");
}

// The label update takes the name and comment of the task chosen on the tab
// on show, as the lists hold it now: a renamed favourite shows its new name.
TEST_F(TaskSelection, NameAndCommentFollowTheChosenTaskOfTheTabOnShow) {
    Wizard w;
    w.page.setTaskLists({task("Fav", "Matte", 1)}, {task("Run", "Glossy", 2)});
    w.nav->start(false);
    w.pick(w.favorites(), 1);
    ASSERT_EQ(w.titles.last(), "Fav");
    TaskDict renamed = task("Fav renamed", "Matte", 1);
    // Replaces the lists without picking again. The update must therefore read the chosen row from
    // the new list; a copy kept from the pick would still say "Fav".
    w.page.setTaskLists({renamed}, {task("Run", "Glossy", 2)});
    w.page.updateNameAndComment();
    EXPECT_EQ(w.titles.last(), "Fav renamed");
    EXPECT_EQ(w.find<QLineEdit>("oFavoriteCommentTxtField")->text(), "comment Fav renamed");
    w.tabs()->setCurrentIndex(1);
    // Switching the tab may already have sent a title. After clearing, the comparison with a
    // one-entry list proves that the update sends exactly one, for the history task.
    w.titles.clear();
    w.page.updateNameAndComment();
    EXPECT_EQ(w.titles, QStringList{"Run"});
    EXPECT_EQ(w.find<QLineEdit>("oHistoryCommentTxtField")->text(), "comment Run");
}
