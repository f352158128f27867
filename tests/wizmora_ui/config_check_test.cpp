// The summary page: the output panel's type and extensions, the refusal of
// a result folder that cannot be written, the confirmation and the run start, and the
// favourite registration against a real task store.
#include "ac_sleep_clock.h"
#include "config_fixture.h"
#include "lockfile/lk_lockfile.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"
#include "wizmora_ui/wz_config_check.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace orv::wizard;
using orv::test::ScriptedInteraction;
using orv::test::Shown;
using orv::wizard::test::ConfigPages;
using orv::wizard::test::in;
using orv::wizmora::StatusDataManager;
using orv::wizmora::TaskDataManager;
namespace fs = std::filesystem;

namespace {

// Runs `step` once the next modal panel is up.
void whenShown(std::function<void()> step) {
    // A zero timer fires only when an event loop runs, and that is the loop of the modal panel. So
    // this must be called before the action that opens the panel, since the action does not return
    // until the panel closes. For the same reason a step may capture the test's local variables by
    // reference.
    QTimer::singleShot(0, std::move(step));
}

// setCurrentIndex alone does not emit activated, which Qt sends only for a choice made by the
// user, so the signal is emitted by hand to let the page react.
void chooseType(QDialog* panel, int type) {
    QComboBox* popup = in<QComboBox>(panel, "oOutputTypePopupBtn");
    popup->setCurrentIndex(type);
    emit popup->activated(type);
}

// Sorted because directory_iterator gives the entries in no fixed order, and the callers compare
// the whole list.
std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ConfigPages, OutputTypeResetsAndTheExtensionFollowsIt) {
    ConfigCheckMainViewController page;
    QDialog* panel = page.outputPanel();
    QLineEdit* field = in<QLineEdit>(panel, "oOutputPathTxtField");
    const QString dir = QString::fromStdString(orv::test::makeTempDir("out"));
    ScriptedInteraction ui;
    ui.answerPanels({{QDialog::Accepted, dir + "/result.csv"}});
    // The texts are stored while the panel is open and checked after nextAction has returned.
    QString afterText, afterCgats;
    whenShown([&] {
        chooseType(panel, 1);
        QTest::mouseClick(in<QPushButton>(panel, "oOutputRefBtn"), Qt::LeftButton);
        chooseType(panel, 2);
        afterText = field->text();
        chooseType(panel, 0);
        afterCgats = field->text();
        // The step has to close the panel itself, or nextAction would never return.
        panel->reject();
    });
    page.nextAction();
    const auto saves = ui.shown(Shown::Kind::SavePanel);
    ASSERT_EQ(1u, saves.size());
    EXPECT_TRUE(saves[0].anchor.startsWith("Lmx_MEASURED_")) << saves[0].anchor.toStdString();
    EXPECT_TRUE(saves[0].anchor.endsWith(".csv"));
    // The date and time in the proposed name change from run to run, so only its beginning, its
    // ending and its length are checked, the latter against a pattern with twelve characters for
    // the time.
    EXPECT_EQ(QString("Lmx_MEASURED_YYYYMMDDhhmm.csv").size(), saves[0].anchor.size());
    // The save panel returned result.csv; type 2 turned it into result.txt. Type 0 uses .txt too,
    // so going back to it leaves the text as it is.
    EXPECT_EQ(dir + "/result.txt", afterText);
    EXPECT_EQ(dir + "/result.txt", afterCgats);

    // Next again: CGATS and an empty field.
    int typeShown = -1;
    QString fieldShown = "unset";
    whenShown([&] {
        typeShown = in<QComboBox>(panel, "oOutputTypePopupBtn")->currentIndex();
        fieldShown = field->text();
        panel->reject();
    });
    page.nextAction();
    EXPECT_EQ(0, typeShown);
    EXPECT_EQ("", fieldShown);
}

TEST_F(ConfigPages, RunStartsWithTheChosenPathAndFormat) {
    ConfigCheckMainViewController page;
    int started = 0;
    // The starter is replaced by a counter, so the test sees whether and how often a run would
    // begin without starting one.
    page.setRunStarter([&] { ++started; });
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setPrinterNameForUI("Proof Printer 1");
    task.setPrinterModel("Lmx T7200");
    task.setPrinterPort("127.0.0.9");
    task.setLocation("Lab 2");
    QDialog* out = page.outputPanel();
    QDialog* check = page.checkPanel();
    QLineEdit* field = in<QLineEdit>(out, "oOutputPathTxtField");
    const std::string dir = orv::test::makeTempDir("results");
    // A plain file stands where the blocked path needs a folder: result.txt cannot be created
    // below QVCAData.txt, whatever rights the user has.
    std::ofstream(dir + "/QVCAData.txt") << "keep";
    const QString blocked = QString::fromStdString(dir + "/QVCAData.txt/result.txt");
    const QString good = QString::fromStdString(dir + "/result.csv");

    // An empty path, then a relative one: refused before any write test.
    for (const QString& bad : {QString(), QString("result.txt")}) {
        SCOPED_TRACE(bad.toStdString());
        // A new recorder for each path, so that the count of one alert covers this attempt alone.
        ScriptedInteraction ui;
        whenShown([&] {
            field->setText(bad);
            out->accept();
        });
        // Only one step was scheduled, so this path ends after the alert without opening the panel
        // again, unlike the unwritable folder further down, which brings the panel back.
        page.nextAction();
        ASSERT_EQ(1u, ui.shown(Shown::Kind::Alert).size());
        EXPECT_EQ("WID612", ui.shown()[0].text);
        // Same text as for the unwritable folder, but a different style: Critical here, Warning
        // there. The style is what tells the two refusals apart.
        EXPECT_EQ(orv::app::AlertStyle::Critical, ui.shown()[0].style);
        EXPECT_EQ(0, started);
    }

    // A folder that cannot be written: "WID612" and the panel again, as
    // often as the user tries; then a good folder, confirmed.
    ScriptedInteraction ui;
    int outputShown = 0;
    QString printerShown;
    // Schedules itself again for each new showing of the panel. It captures itself by reference,
    // so the copies handed to the timer still use the one counter: showings 1 and 2 enter the
    // blocked path and showing 3 the good one.
    std::function<void()> answerOutput = [&] {
        ++outputShown;
        field->setText(outputShown < 3 ? blocked : good);
        if (outputShown == 3) {
            chooseType(out, 1);
            // Choosing a type can rewrite the extension in the field, so the path is entered again
            // after it.
            field->setText(good);
            // The answer to the confirmation is scheduled before the output panel is accepted,
            // because the confirmation opens within the same nextAction call.
            whenShown([&] {
                printerShown = in<QLabel>(check, "oCheckPrinterName")->text();
                check->accept();
            });
        } else {
            whenShown(answerOutput);
        }
        out->accept();
    };
    whenShown(answerOutput);
    page.nextAction();
    EXPECT_EQ(3, outputShown);
    EXPECT_EQ((QStringList{"WID612", "WID612"}), ui.alertTexts());
    EXPECT_EQ(orv::app::AlertStyle::Warning, ui.shown()[0].style);
    EXPECT_EQ("Proof Printer 1", printerShown);
    EXPECT_EQ(1, started);
    EXPECT_EQ(good.toStdString(), task.SavedCgatsPath());
    EXPECT_EQ(1, task.SavedCgatsFormat());
    // The folder still holds only the file put there by the test: the write check leaves nothing
    // behind, and the result file is not created at this point.
    EXPECT_EQ(std::vector<std::string>{"QVCAData.txt"}, folderNames(dir));

    // Cancel in the confirmation: the chosen path is gone, nothing starts.
    whenShown([&] {
        field->setText(good);
        // The inner step answers the confirmation and is queued before the outer panel closes.
        whenShown([&] { check->reject(); });
        out->accept();
    });
    page.nextAction();
    EXPECT_EQ("", field->text());
    // The count is still 1 from the confirmed start above, so cancelling added none.
    EXPECT_EQ(1, started);
}

namespace {

// A task store with the page's task in one of its work folders.
struct Store {
    explicit Store(const std::string& root) : accessor(root, 100) {
        // With no wait on the lock itself, a busy store answers at once, and any waiting is left
        // to the page's retry policy.
        accessor.facade().setLockWait(std::chrono::milliseconds(0));
        auto workRoot = accessor.createWorkRootDirectory("/work");
        // EXPECT is used because the ASSERT macros return from the function and do not compile in
        // a constructor.
        EXPECT_TRUE(workRoot.has_value());
        EXPECT_TRUE(accessor.WorkDirectory(*workRoot, &work));
        EXPECT_TRUE(accessor.createTmpWorkDirectory(work, true));
    }
    orv::taskstore::HistoryAccessor accessor;
    std::string work;
};

// Registers a favourite named `name` through the page's panel.
void registerFavourite(ConfigCheckMainViewController& page, const QString& name,
                       const QString& comment) {
    QDialog* panel = page.favoritePanel();
    // Fills in the panel and accepts it once favoriteAction has opened it. Alerts that follow are
    // answered by the caller's ScriptedInteraction, which has to exist before this call.
    whenShown([&] {
        in<QLineEdit>(panel, "oFavoriteNameTxtField")->setText(name);
        in<QPlainTextEdit>(panel, "oFavoriteCommentTxtView")->setPlainText(comment);
        panel->accept();
    });
    page.favoriteAction();
}

int favouriteCount(orv::taskstore::HistoryAccessor& a, const std::string& model) {
    QList<orv::taskstore::TaskDict> tasks;
    // The model is reloaded before its tasks are listed, so that the count includes favourites
    // registered since the last call.
    EXPECT_TRUE(a.reloadPrinter(model, false));
    EXPECT_TRUE(a.Tasks(&model, 1, false, &tasks));
    return int(tasks.size());
}

} // namespace

TEST_F(ConfigPages, FavouriteLimitAndOverwrite) {
    Store store(orv::test::makeTempDir("store") + "/LmxQVCA");
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setCurrentWorkDirectory(store.work);
    task.setPrinterId("P-7");
    task.setPrinterModel("Lmx T7200");
    ConfigCheckMainViewController page;
    page.setHistoryObject(&store.accessor);
    ScriptedInteraction ui;
    // The names Fav 0 to Fav 29 are all different, so each call adds an entry and none asks about
    // overwriting.
    for (int i = 0; i < 30; ++i) {
        registerFavourite(page, QString("Fav %1").arg(i), "c");
    }
    ASSERT_TRUE(ui.alertTexts().isEmpty()) << ui.alertTexts().join(",").toStdString();
    ASSERT_EQ(30, favouriteCount(store.accessor, "Lmx T7200"));

    // The 31st name is refused with the count; nothing is stored.
    registerFavourite(page, "One too many", "c");
    EXPECT_EQ(QStringList{"WID467 30"}, ui.alertTexts());
    EXPECT_EQ(30, favouriteCount(store.accessor, "Lmx T7200"));
    // The refused name must not stay in the task, which would otherwise carry the name of a
    // favourite that was never stored.
    EXPECT_EQ("", task.TaskName());

    // An existing name is asked about and, confirmed, overwritten.
    ui.clear();
    // The answer is queued before the registration, since the question comes up inside that call.
    // The first button is the one that confirms overwriting.
    ui.answerAlerts({ConfigCheckMainViewController::kFirstButton});
    registerFavourite(page, "Fav 7", "replaced");
    EXPECT_EQ(QStringList{"WID310 Fav 7"}, ui.alertTexts());
    // The store is already at its limit of 30, yet overwriting is allowed because it adds no
    // entry.
    EXPECT_EQ(30, favouriteCount(store.accessor, "Lmx T7200"));
    std::string found;
    orv::taskstore::TaskDict probe;
    probe.insert("kT_TaskName", "Fav 7");
    probe.insert("kT_ModelName", "Lmx T7200");
    probe.insert("kT_LogPath", QString::fromStdString(store.work + "/tasks.xml"));
    // The lookup returns the path of the stored entry, and the comment is read back from there, so
    // the check covers what was written and not what the page holds in memory.
    ASSERT_TRUE(store.accessor.isExistTask(probe, false, &found));
    EXPECT_EQ("replaced", orv::taskstore::HistoryManager::TaskDictWithLogPath(found)
                              .value("kT_TaskComment")
                              .toString());
}

// Another program holds the store for the whole retry time: "WID790", the
// name is given back and no favourite is stored.
TEST_F(ConfigPages, FavouriteOnABusyStoreIsRetriedThenRefused) {
    Store store(orv::test::makeTempDir("store") + "/LmxQVCA");
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setCurrentWorkDirectory(store.work);
    task.setPrinterModel("Lmx T7200");
    ConfigCheckMainViewController page;
    page.setHistoryObject(&store.accessor);
    // The retry waits run on this virtual clock, so the test does not spend the time for real. The
    // policy keeps only the clock's address, so the clock has to live as long as the retries.
    orv::app::VirtualSleepClock clock;
    orv::taskstore::StoreRetryPolicy policy;
    policy.clock = &clock;
    page.setStoreRetryPolicy(policy);
    orv::lockfile::LockFile holder(store.accessor.facade().lockPath());
    // A second lock object on the store's own lock path plays the other program and keeps the lock
    // during the whole registration.
    ASSERT_EQ(orv::lockfile::Result::Acquired, holder.tryLock());
    ScriptedInteraction ui;
    registerFavourite(page, "Fav", "c");
    EXPECT_EQ(QStringList{"WID790"}, ui.alertTexts());
    // The waits between the tries add up to exactly 10 seconds before the page gives up.
    EXPECT_EQ(std::chrono::milliseconds(10000), clock.slept());
    EXPECT_EQ("", task.TaskName());
    // Released before the lookup below, which needs the store to be free to give an answer.
    holder.unlock();
    orv::taskstore::TaskDict probe{{"kT_TaskName", "Fav"}, {"kT_ModelName", "Lmx T7200"}};
    std::string found;
    // Compares with an optional that holds false: the lookup has to succeed and find nothing. An
    // empty optional would fail the check.
    EXPECT_EQ(std::optional<bool>(false), store.accessor.existTask(probe, false, &found));
}

TEST_F(ConfigPages, CancelledFavouriteOfANewTaskHasNoName) {
    ConfigCheckMainViewController page;
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // A name set before the panel opens is dropped as well when the user cancels, because the task
    // is not a favourite yet.
    task.setTaskName("typed before");
    whenShown([&] { page.favoritePanel()->reject(); });
    page.favoriteAction();
    EXPECT_EQ("", task.TaskName());

    // A favourite keeps its name and comment.
    StatusDataManager::sharedDataManager().setFavorite(true);
    task.setTaskName("Weekly");
    task.setComment("old");
    whenShown([&] {
        // The text typed into the panel must not reach the task, since the panel is rejected.
        in<QLineEdit>(page.favoritePanel(), "oFavoriteNameTxtField")->setText("Other");
        page.favoritePanel()->reject();
    });
    page.favoriteAction();
    EXPECT_EQ("Weekly", task.TaskName());
    EXPECT_EQ("old", task.Comment());
}
