// The task detail sheets and the outline panel over a task store of the
// test's own: registering a run as a favourite (name clash, per-model
// limit), deleting a favourite with its folder (and only a folder of the
// store), and the outline panel's name and comment edits, also while
// another program holds the store.

#include "ac_error_dialog.h"
#include "ac_sleep_clock.h"
#include "ac_text_fields.h"
#include "console_ui_fixture.h"
#include "consolva_ui/cv_local_notifications.h"
#include "consolva_ui/cv_task_detail.h"
#include "consolva_ui/cv_task_outline.h"
#include "lockfile/lk_lockfile.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"
#include "tsm_summary_boxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using taskstore::TaskDict;
namespace fs = std::filesystem;

namespace {

// What the console's windows posted, in order.
struct Posted {
    QString name;
    // The handler in SetUp keeps the name and the info only; the sending object is dropped.
    QVariantMap info;
};

// Builds a registry with one printer and a task store in the test's folder, and hands both to the
// sheets through ctx_. The context holds plain pointers, so the registry and the store must live
// as long as a sheet uses them. What the sheets do to the menus and what they post is recorded in
// menus_ and posted_ for the checks.
class TaskPanels : public ConsoleUiTest {
protected:
    void SetUp() override {
        ConsoleUiTest::SetUp();
        reg_ = makeRegistry();
        id_ = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, ""},
                                             {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                                             {kPM_ModelNameKey, "Lmx T7200"},
                                             {kPM_SerialNumberKey, "SN1"},
                                             {kPM_ConnectionAddressKey, "127.0.0.9"}});
        storeRoot_ = root_ + "/store/LmxQVCA";
        store_ = std::make_unique<taskstore::HistoryAccessor>(storeRoot_, 100);
        // With no wait, a store that someone else holds answers busy at once instead of blocking
        // the test. The rename test with the second lock relies on this, as its retry time is
        // counted on a virtual clock.
        store_->facade().setLockWait(std::chrono::milliseconds(0));
        // Each step needs the one before: the work root, the work folder in it, then the temporary
        // folder that addFavorite writes its task file to. A failed ASSERT in SetUp makes the test
        // framework skip the test body.
        auto workRoot = store_->createWorkRootDirectory("/work");
        ASSERT_TRUE(workRoot);
        ASSERT_TRUE(store_->WorkDirectory(*workRoot, &work_));
        ASSERT_TRUE(store_->createTmpWorkDirectory(work_, true));
        ctx_.registry = reg_.get();
        ctx_.history = store_.get();
        // Reads id_ when called, so the sheets see the printer that is selected at that moment.
        ctx_.selectedPrinterId = [this] { return id_; };
        ctx_.workDirectory = QString::fromStdString(work_);
        ctx_.setAllMenusStatus = [this](bool on) { menus_.push_back(on); };
        ctx_.app = app::AppContext{bundle_, app::MainUIAppIdentifier};
        connection_ = QObject::connect(
            &LocalNotificationCenter::defaultCenter(), &LocalNotificationCenter::posted,
            [this](const QString& name, QObject*, const QVariantMap& info) {
                posted_.push_back({name, info});
            });
    }
    void TearDown() override {
        // The handler captures this, and the notification centre is shared and outlives the
        // fixture, so the connection must end here. If SetUp stopped before connecting, the
        // connection is empty and disconnecting it does nothing.
        QObject::disconnect(connection_);
        ConsoleUiTest::TearDown();
    }

    // A run of the fixture's printer. The model name comes from the registry under the same call
    // that favorites() uses to find the list, so the two cannot drift apart. There is no log path
    // here; a test that needs one adds it.
    TaskDict run(const QString& name, int kind) const {
        return {{"kT_FriendlyName", id_},
                {"kT_ModelName", reg_->printerDeviceName(id_)},
                {"kT_TaskName", name},
                {"kT_TaskComment", "comment of " + name},
                {"kT_ExecMode", uint(kind)},
                {"kT_TaskStartDate", QDateTime(QDate(2026, 3, 1), QTime(10, 0))},
                {"kT_TaskEndDate", QDateTime(QDate(2026, 3, 1), QTime(10, 20))},
                {"kT_InternalResult", "resultchart.txt"}};
    }
    // Stores a favourite of the printer's model as the console would.
    void addFavorite(const QString& name, int kind, const QString& comment = {}) {
        TaskDict fav = run(name, kind);
        if (!comment.isEmpty()) {
            fav.insert("kT_TaskComment", comment);
        }
        // Must be set before saving, since the store is given nothing but this dictionary: the
        // task file is written first, then taken over from the temporary folder, and then the list
        // of favourites is saved. A failed step ends this helper only, not the test.
        fav.insert("kT_LogPath", QString::fromStdString(work_ + "/tasks.xml"));
        ASSERT_TRUE(store_->saveTaskXML(fav));
        ASSERT_TRUE(store_->addTaskFromTemp(fav, false, false));
        ASSERT_TRUE(store_->saveRegisterd());
    }
    // Loads the list again on each call, so the checks compare what is stored and not what a sheet
    // has in memory.
    QList<TaskDict> favorites() {
        const std::string model = reg_->printerDeviceName(id_).toStdString();
        QList<TaskDict> out;
        // A model without favourites has no list file yet: both answer no.
        if (store_->reloadPrinter(model, false)) {
            EXPECT_TRUE(store_->Tasks(&model, 0, false, &out));
        }
        return out;
    }
    // The folder is taken from the log path, so a path ending in "task/tasks.xml" gives the one
    // ending in "task". Without a log path the result is an empty string, which the callers'
    // is_directory checks reject.
    static std::string folderOf(const TaskDict& task) {
        return fs::path(task.value("kT_LogPath").toString().toStdString()).parent_path().string();
    }
    // Opens the favourite sheet over the store's favourites.
    TaskDetailViewController* favoriteSheet() {
        auto* sheet = new TaskDetailViewController(ctx_);
        sheet->showFavoriteDetailPanel(favorites(), store_.get());
        return sheet;
    }
    // Selects the favourite `name` on the sheet and opens its outline panel.
    static TaskOutlineViewController* openOutline(TaskDetailViewController* sheet,
                                                  const QString& name) {
        // Looks for the name in the cells, so the caller need not know the order of the rows. If
        // no row matches, the selection stays as the sheet had it, and the button opens the
        // outline of that favourite instead.
        auto* table = child<QTableView>(sheet, "oFavoriteTblView");
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (cellText(table, r, 0) == name) {
                table->selectRow(r);
            }
        }
        QTest::mouseClick(child<QPushButton>(sheet, "oAllInfoDetailBtn"), Qt::LeftButton);
        return sheet->outlinePanel();
    }
    // Answers with the first change notification that carries the key and leaves *value alone if
    // there is none. Since posted_ keeps growing, a test with several cases has to clear it
    // between them.
    bool postedChangeFavorite(bool* value) const {
        for (const Posted& p : posted_) {
            if (p.name == kChangeTaskInfoNotification && p.info.contains(kChangeFavoriteKey)) {
                *value = p.info.value(kChangeFavoriteKey).toBool();
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<QVCAPrinterManager> reg_;
    QString id_;
    std::string storeRoot_, work_;
    // Declared after the registry and before the context, so that on destruction the context with
    // its plain pointers goes first.
    std::unique_ptr<taskstore::HistoryAccessor> store_;
    ConsoleViewContext ctx_;
    std::vector<bool> menus_;
    std::vector<Posted> posted_;
    QMetaObject::Connection connection_;
};

TEST_F(TaskPanels, RegisteringARunAsFavourite) {
    struct Case {
        const char* name;
        // How many favourites of kind 1 and of kind 0 are stored before the run is registered.
        int existingKind1, existingKind0;
        const char* existingName; // a favourite already holding the name
        // The codes of the alert buttons to press: 1000 is the first button, here overwrite, and
        // 1001 the second.
        std::vector<int64_t> answers;
        const char* alert;
        int favoritesAfter;
        // nullptr means that no favourite of that name may exist afterwards.
        const char* commentOfNamed; // the favourite named "Weekly" afterwards
    };
    // Overwriting and declining both leave one favourite, so the count alone cannot tell them
    // apart; the comment does, "new comment" against "old". In the last case 30 of kind 1 and 10
    // of kind 0 are stored, and the new run is refused, so 40 remain.
    const Case cases[] = {
        {"a new name", 0, 0, nullptr, {}, nullptr, 1, "new comment"},
        {"a clash answered with the second button", 0, 0, "Weekly", {1001}, "WID310", 1, "old"},
        {"a clash answered with overwrite", 0, 0, "Weekly", {1000}, "WID310", 1, "new comment"},
        {"30 of one kind", 30, 10, nullptr, {}, "WID467", 40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. What the last case left must go first, or the counts and the
        // name clash of this one would be wrong.
        for (const TaskDict& f : favorites()) {
            ASSERT_TRUE(store_->removeTask(f, false));
        }
        // Numbered names, "v0" to "v29" and "m0" to "m9" in the last case, clash neither with each
        // other nor with "Weekly", so the limit is the only reason for an alert.
        for (int i = 0; i < c.existingKind1; ++i) {
            addFavorite(QStringLiteral("v%1").arg(i), 1);
        }
        for (int i = 0; i < c.existingKind0; ++i) {
            addFavorite(QStringLiteral("m%1").arg(i), 0);
        }
        if (c.existingName) {
            addFavorite(c.existingName, 0, "old");
        }
        // Forgets the alerts of the case before, as the check below expects this case's alerts and
        // no others.
        ui_.clear();
        for (int64_t a : c.answers) {
            ui_.answerAlerts({a});
        }
        auto* sheet = new TaskDetailViewController(ctx_);
        TaskDict history = run("Run 7", 0);
        sheet->showHistoryDetailPanel(history, store_.get());
        QTest::mouseClick(child<QPushButton>(sheet, "oRegistFavoriteBtn"), Qt::LeftButton);
        // While the register panel is open the sheet's own OK button is off, so the sheet cannot
        // be closed under it.
        ASSERT_TRUE(sheet->registerPanel()->isVisible());
        EXPECT_FALSE(child<QPushButton>(sheet, "oDetailOKBtn")->isEnabled());
        auto* name = child<QLineEdit>(sheet, "oFavTaskNameTxtField");
        // Typing replaces the selected text. Without this the new name would be added to whatever
        // the field already holds.
        name->selectAll();
        QTest::keyClicks(name, "Weekly");
        child<QPlainTextEdit>(sheet, "oFavCommentTxtView")->setPlainText("new comment");
        QTest::mouseClick(child<QPushButton>(sheet, "oFavOKBtn"), Qt::LeftButton);

        EXPECT_EQ(ui_.alertTexts(), c.alert ? QStringList{c.alert} : QStringList{});
        const QList<TaskDict> after = favorites();
        EXPECT_EQ(after.size(), c.favoritesAfter);
        // Counted and not just looked up: an overwrite that added a second "Weekly" beside the old
        // one would otherwise pass.
        int named = 0;
        for (const TaskDict& f : after) {
            if (f.value("kT_TaskName") == "Weekly") {
                ++named;
                EXPECT_EQ(f.value("kT_TaskComment").toString(), c.commentOfNamed);
            }
        }
        EXPECT_EQ(named, c.commentOfNamed ? 1 : 0);
        // The panel closes however the case ends, also after a refusal or the second button. The
        // outline panel differs here and stays open when its question is declined.
        EXPECT_FALSE(sheet->registerPanel()->isVisible());
        EXPECT_TRUE(child<QPushButton>(sheet, "oDetailOKBtn")->isEnabled()) << "back as before";
        QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
    }
}

TEST_F(TaskPanels, DeletingTheOnlyFavouriteEmptiesTheSheetAndRemovesItsFolder) {
    addFavorite("Only", 1);
    // value(0) gives an empty dictionary when the list is empty, where [0] would be out of range.
    // The folder is then empty as well, and the next ASSERT stops the test.
    const TaskDict stored = favorites().value(0);
    const std::string folder = folderOf(stored);
    ASSERT_TRUE(fs::is_directory(folder));
    // rfind with start 0 can only match at the front, so this asks whether the folder's path
    // begins with the store's root.
    ASSERT_TRUE(fs::path(folder).string().rfind(storeRoot_, 0) == 0);

    auto* sheet = favoriteSheet();
    EXPECT_EQ(sheet->windowTitle(), "WID347");
    auto* table = child<QTableView>(sheet, "oFavoriteTblView");
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(cellText(table, 0, 0), "Only");
    EXPECT_TRUE(child<QPushButton>(sheet, "oDeleteFavoriteBtn")->isEnabled());
    // Shows that a value was there before the deletion. Otherwise the empty summary below would
    // prove nothing.
    EXPECT_NE(sheet->summaryBoxes()->valueText("WID201"), tasksummary::kNoValue);
    keepPicture(sheet, "favourite_sheet");

    // Queued before the click, because the question comes up while the click is still being
    // handled.
    ui_.answerAlerts({app::kAlertFirstButtonReturn});
    QTest::mouseClick(child<QPushButton>(sheet, "oDeleteFavoriteBtn"), Qt::LeftButton);
    EXPECT_EQ(ui_.alertTexts(), QStringList{"WID350"});
    EXPECT_TRUE(favorites().isEmpty());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_FALSE(child<QPushButton>(sheet, "oDeleteFavoriteBtn")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(sheet, "oAllInfoDetailBtn")->isEnabled());
    for (const auto& field : tasksummary::summaryFields()) {
        EXPECT_EQ(sheet->summaryBoxes()->valueText(field.labelKey), tasksummary::kNoValue)
            << field.labelKey;
    }
    // Drops what was recorded while the sheet was open, so the last check sees just the closing:
    // exactly one call, and it turns the menus on.
    menus_.clear();
    QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
    EXPECT_EQ(menus_, std::vector<bool>{true});
}

// The favourites as a user sorts them: a header click orders them by name,
// a second click turns the order; the new order starts without a selection,
// and so with nothing to delete or show until a favourite is chosen again;
// the list read again after a change keeps the order chosen.
TEST_F(TaskPanels, SortingTheFavouritesEndsTheSelection) {
    // Added as B, C, A, which is neither of the two sorted orders, so a header click that did
    // nothing would be noticed.
    addFavorite("B", 0, "comment B");
    addFavorite("C", 1, "comment C");
    addFavorite("A", 0, "comment A");
    auto* sheet = favoriteSheet();
    auto* table = child<QTableView>(sheet, "oFavoriteTblView");
    auto* remove = child<QPushButton>(sheet, "oDeleteFavoriteBtn");
    auto* outline = child<QPushButton>(sheet, "oAllInfoDetailBtn");
    EXPECT_EQ(QList<int>{0}, selectedRowsOf(table));
    EXPECT_TRUE(remove->isEnabled());

    // The first pass is the first click on the header, the second pass the click that turns the
    // order. They depend on each other and cannot be swapped.
    for (const QStringList& order : {QStringList{"A", "B", "C"}, QStringList{"C", "B", "A"}}) {
        SCOPED_TRACE(order.join(' ').toStdString());
        // Each pass needs a selection to lose. The first click would otherwise be tested with the
        // row the sheet selects on opening, and the second with none at all.
        table->selectRow(1);
        ASSERT_TRUE(remove->isEnabled());
        clickHeader(table, 0);
        EXPECT_EQ(order, columnTexts(table, 0));
        EXPECT_TRUE(selectedRowsOf(table).isEmpty());
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(outline->isEnabled());
        EXPECT_EQ(sheet->summaryBoxes()->valueText("WID201"), tasksummary::kNoValue);
    }
    // The top row is now C. The comment box must show the favourite the user sees in that row,
    // whatever its place in the list behind the sorted table.
    table->selectRow(0);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ("comment C", child<QPlainTextEdit>(sheet, "oFavoriteCommentTxtField")->toPlainText());
    // The favourites read again after a change keep the order the header
    // shows.
    table->selectRow(1);
    // Row 1 of C, B, A is B. C and A remain, still in descending order although the list was read
    // again.
    ui_.answerAlerts({app::kAlertFirstButtonReturn});
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ((QStringList{"C", "A"}), columnTexts(table, 0));
    QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
}

TEST_F(TaskPanels, AFavouriteWhoseFolderIsNotTheStoresKeepsThatFolder) {
    // Two ways for a path to lead out of the store: one lies plainly elsewhere, the other begins
    // with the store's root but passes through a link. A comparison of path beginnings would catch
    // only the first.
    const std::string outside = root_ + "/elsewhere/list/task";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.xml") << "x";
    fs::create_directories(storeRoot_ + "/registerd/linked");
    // The link leads to elsewhere/list, which holds the folder with keep.xml. Deleting what is
    // behind the link would take that file too.
    fs::create_directory_symlink(root_ + "/elsewhere/list", storeRoot_ + "/registerd/linked/task");
    const std::string logPaths[] = {outside + "/keep.xml",
                                    storeRoot_ + "/registerd/linked/task/keep.xml"};
    for (const std::string& log : logPaths) {
        SCOPED_TRACE(log);
        addFavorite("Odd", 0);
        // The list shows the favourite with a path that another program
        // (or a damaged file) put there.
        QList<TaskDict> list = favorites();
        // Guards list[0] below and also confirms that the pass before left nothing in the store.
        ASSERT_EQ(list.size(), 1);
        // Only the copy handed to the sheet gets the odd path; the stored record keeps its own.
        list[0].insert("kT_LogPath", QString::fromStdString(log));
        auto* sheet = new TaskDetailViewController(ctx_);
        sheet->showFavoriteDetailPanel(list, store_.get());
        ui_.answerAlerts({app::kAlertFirstButtonReturn});
        QTest::mouseClick(child<QPushButton>(sheet, "oDeleteFavoriteBtn"), Qt::LeftButton);
        EXPECT_TRUE(fs::exists(outside + "/keep.xml"));
        // The link is checked as well as the file: a recursive delete by std::filesystem removes a
        // link without following it, and that would leave keep.xml in place.
        EXPECT_TRUE(fs::is_symlink(storeRoot_ + "/registerd/linked/task"));
        QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
        // Removes a record that the sheet may have left, so the next pass starts with an empty
        // list again.
        for (const TaskDict& f : favorites()) {
            store_->removeTask(f, false);
        }
    }
}

TEST_F(TaskPanels, HistorySheetShowsThePreviewOnlyWhenThere) {
    const std::string withPreview = root_ + "/runs/a";
    const std::string without = root_ + "/runs/b";
    fs::create_directories(withPreview);
    fs::create_directories(without);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The format is named, so Qt writes PNG data in spite of the suffix, and the test does not
    // need a plugin for writing TIFF.
    ASSERT_TRUE(image.save(QString::fromStdString(withPreview + "/preview.tif"), "PNG"));
    for (const auto& [folder, shown] : {std::pair{withPreview, true}, {without, false}}) {
        TaskDict task = run("Run", 0);
        // No task.xml is written. The path only tells the sheet which folder to search for the
        // preview, and the run itself comes from the dictionary.
        task.insert("kT_LogPath", QString::fromStdString(folder + "/task.xml"));
        auto* sheet = new TaskDetailViewController(ctx_);
        sheet->showHistoryDetailPanel(task, store_.get());
        EXPECT_EQ(sheet->windowTitle(), "WID346");
        EXPECT_EQ(child<QLineEdit>(sheet, "oTaskNameTxtField")->text(), "Run");
        EXPECT_EQ(child<QPlainTextEdit>(sheet, "oHistoryCommentTxtView")->toPlainText(),
                  "comment of Run");
        EXPECT_EQ(!child<QLabel>(sheet, "oImageView")->pixmap().isNull(), shown);
        if (shown) {
            keepPicture(sheet, "history_sheet");
        }
        QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
    }
}

TEST_F(TaskPanels, OutlineEditsOfFavourites) {
    struct Case {
        const char* name;
        const char* newName;    // nullptr: unchanged
        const char* newComment; // nullptr: unchanged
        std::vector<int64_t> answers;
        QStringList alerts;
        // Whether a notification with the key is posted at all; its value is not compared in this
        // test.
        bool changeFavoriteKey;
        QStringList namesAfter;
        // Whether the folder that A had before the edit is gone afterwards. That happens only when
        // A replaces another favourite, not when it gets a free name.
        bool editedFolderGone;
    };
    // Saving a changed comment under the old name asks WID310 too, because the name is taken, if
    // only by the favourite itself. A free name asks nothing.
    const Case cases[] = {
        {"OK without edits", nullptr, nullptr, {}, {}, false, {"A", "B"}, false},
        {"comment only", nullptr, "edited", {1000}, {"WID310"}, true, {"A", "B"}, false},
        {"rename onto the other", "B", "edited", {1000}, {"WID310"}, true, {"B"}, true},
        {"rename onto the other, declined",
         "B",
         "edited",
         {1001},
         {"WID310"},
         false,
         {"A", "B"},
         false},
        {"rename to a free name", "C", nullptr, {}, {}, true, {"B", "C"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TaskDict& f : favorites()) {
            store_->removeTask(f, false);
        }
        // A and B are of different kinds so that the result of the overwrite can be told: the
        // remaining "B" must have kind 1, which was A's, and not B's 0.
        addFavorite("A", 1, "comment A");
        addFavorite("B", 0, "comment B");
        TaskDict a;
        for (const TaskDict& f : favorites()) {
            if (f.value("kT_TaskName") == "A") {
                a = f;
            }
        }
        // Noted before the edit, since afterwards the record may be gone or have another name.
        const std::string folderA = folderOf(a);
        // Button 1001 is the refusal. It decides below whether the panel is still open and whether
        // the new comment may be looked for.
        const bool declined = c.answers == std::vector<int64_t>{1001};
        ui_.clear();
        posted_.clear();
        for (int64_t x : c.answers) {
            ui_.answerAlerts({x});
        }
        auto* sheet = favoriteSheet();
        auto* table = child<QTableView>(sheet, "oFavoriteTblView");
        TaskOutlineViewController* outline = openOutline(sheet, "A");
        ASSERT_NE(outline, nullptr);
        ASSERT_TRUE(outline->isVisible());
        // The sheet's OK button and the table are off while the panel is open, so neither the
        // sheet nor the choice can change under an edit.
        EXPECT_FALSE(child<QPushButton>(sheet, "oDetailOKBtn")->isEnabled());
        EXPECT_FALSE(table->isEnabled());
        EXPECT_EQ(outline->windowTitle(), "WID222");
        // A favourite's outline has no results section.
        EXPECT_EQ(outline->outlineModel()->rowCount(), 6);
        if (c.newName) {
            auto* field = child<QLineEdit>(outline, "oTaskNameTxtField");
            field->selectAll();
            QTest::keyClicks(field, c.newName);
        }
        if (c.newComment) {
            auto* view = child<QPlainTextEdit>(outline, "oCommentTxtView");
            view->selectAll();
            QTest::keyClicks(view, c.newComment);
            QTest::keyClick(view, Qt::Key_Return);
            EXPECT_EQ(view->toPlainText(), c.newComment) << "Return ends editing";
        }
        QTest::mouseClick(child<QPushButton>(outline, "oTaskInfoOKBtn"), Qt::LeftButton);

        EXPECT_EQ(ui_.alertTexts(), c.alerts);
        bool favorite = false;
        EXPECT_EQ(postedChangeFavorite(&favorite), c.changeFavoriteKey);
        EXPECT_EQ(outline->isVisible(), declined) << "a declined question keeps the panel";

        QStringList names;
        for (const TaskDict& f : favorites()) {
            names << f.value("kT_TaskName").toString();
            // Looks at the record that should carry the edit: "B" after the overwrite, "A" when
            // only the comment changed.
            if (!declined && c.newComment &&
                f.value("kT_TaskName") == (c.newName ? c.newName : "A")) {
                EXPECT_EQ(f.value("kT_TaskComment").toString(), c.newComment);
                EXPECT_EQ(f.value("kT_ExecMode").toUInt(), 1u) << "the edited task's settings";
            }
        }
        // The order of the stored list is not part of this check, so the names are sorted before
        // they are compared.
        names.sort();
        EXPECT_EQ(names, c.namesAfter);
        EXPECT_EQ(!fs::exists(folderA), c.editedFolderGone);
        // After a refusal the panel is still open. It has to be cancelled first, or the table and
        // the OK button checked next would still be off.
        if (declined) {
            QTest::mouseClick(child<QPushButton>(outline, "oTaskInfoCancelBtn"), Qt::LeftButton);
        }
        EXPECT_TRUE(table->isEnabled());
        EXPECT_TRUE(child<QPushButton>(sheet, "oDetailOKBtn")->isEnabled());
        QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
    }
}

// Renaming a favourite onto another while a second program holds the store
// from the update until the removal of the renamed favourite's record has
// given up ("WID790"), and lets go just after: the record is still stored,
// so its folder must stay.
TEST_F(TaskPanels, RenameOntoAnotherKeepsTheFolderOfARecordStillStored) {
    // A virtual clock that reports each reading of the time: the retry loop
    // reads it once as each store request starts and once after each busy
    // answer.
    struct WatchedClock : app::VirtualSleepClock {
        // Called before the time is given out, so the test can act at a chosen moment inside the
        // store's retry loop without a second thread or real waiting.
        std::function<void()> onNow;
        TimePoint now() const override {
            if (onNow) {
                onNow();
            }
            return VirtualSleepClock::now();
        }
    };
    WatchedClock clock;
    taskstore::StoreRetryPolicy policy;
    policy.clock = &clock;
    // Set before the sheet is built from the context. The policy and its clock are locals of the
    // test and must live through every store request of the sheet.
    ctx_.storeRetry = &policy;
    addFavorite("A", 1, "comment A");
    addFavorite("B", 0, "comment B");
    std::string folderA;
    for (const TaskDict& f : favorites()) {
        if (f.value("kT_TaskName") == "A") {
            folderA = folderOf(f);
        }
    }
    ASSERT_TRUE(fs::is_directory(folderA));
    auto* sheet = favoriteSheet();
    TaskOutlineViewController* outline = openOutline(sheet, "A");
    ASSERT_NE(outline, nullptr);
    auto* field = child<QLineEdit>(outline, "oTaskNameTxtField");
    field->selectAll();
    QTest::keyClicks(field, "B");

    // Taken as the third request (after the name lookup and the update)
    // starts; given back once the retry time is used up.
    lockfile::LockFile other(store_->facade().lockPath());
    int readings = 0;
    // Set after the sheet and the outline are open, so their own readings do not count. From here
    // reading 1 starts the name lookup, 2 the update and 3 the removal. The lock is taken at 3,
    // before the removal can get it, and then kept through the busy answers until the virtual
    // sleep has reached the policy's total.
    clock.onNow = [&] {
        if (++readings == 3) {
            EXPECT_EQ(lockfile::Result::Acquired, other.tryLock());
        } else if (other.held() && clock.slept() >= policy.total) {
            other.unlock();
        }
    };
    ui_.answerAlerts({app::kAlertFirstButtonReturn});
    QTest::mouseClick(child<QPushButton>(outline, "oTaskInfoOKBtn"), Qt::LeftButton);
    // The hook ends with the click, so later readings of the clock neither count nor touch the
    // lock.
    clock.onNow = nullptr;
    // A lock still held would make the store answer busy to the list read below, and the names
    // would say nothing about the record.
    ASSERT_FALSE(other.held()) << "the retry time was used up";

    EXPECT_EQ(ui_.alertTexts(), (QStringList{"WID310", "WID790"}));
    QStringList names;
    for (const TaskDict& f : favorites()) {
        names << f.value("kT_TaskName").toString();
    }
    names.sort();
    // The update of "B" had gone through before the lock was taken, while A's record could not be
    // removed. Deleting the folder now would leave that record pointing at nothing.
    EXPECT_EQ(names, (QStringList{"A", "B"})) << "A's record was not removed";
    EXPECT_TRUE(fs::is_directory(folderA)) << "so its folder stays";
    QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
}

TEST_F(TaskPanels, OutlineEditOfAHistoryRun) {
    const std::string folder = work_ + "/../run1";
    fs::create_directories(folder);
    TaskDict task = run("Run", 0);
    task.insert("kT_LogPath", QString::fromStdString(work_ + "/tasks.xml"));
    // The run needs a file on disk, because the edit of a history run is checked by reading that
    // file again at the end.
    ASSERT_TRUE(store_->saveTaskXML(task));
    auto* sheet = new TaskDetailViewController(ctx_);
    sheet->showHistoryDetailPanel(task, store_.get());
    QTest::mouseClick(child<QPushButton>(sheet, "oAllInfoDetailBtn"), Qt::LeftButton);
    TaskOutlineViewController* outline = sheet->outlinePanel();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->outlineModel()->rowCount(), 4) << "basic, print, measure, results";
    auto* field = child<QLineEdit>(outline, "oTaskNameTxtField");
    field->selectAll();
    QTest::keyClicks(field, "Renamed");
    QTest::mouseClick(child<QPushButton>(outline, "oTaskInfoOKBtn"), Qt::LeftButton);
    // Starts as the opposite of what is expected, so the check passes only if the notification
    // really carried false.
    bool favorite = true;
    ASSERT_TRUE(postedChangeFavorite(&favorite));
    EXPECT_FALSE(favorite);
    // The new name must arrive in three places: in the notification, in the sheet still open
    // behind the panel, and in the task file.
    EXPECT_EQ(child<QLineEdit>(sheet, "oTaskNameTxtField")->text(), "Renamed");
    EXPECT_EQ(taskstore::HistoryManager::TaskDictWithLogPath(work_ + "/tasks.xml")
                  .value("kT_TaskName")
                  .toString(),
              "Renamed");
    QTest::mouseClick(child<QPushButton>(sheet, "oDetailOKBtn"), Qt::LeftButton);
}

} // namespace
