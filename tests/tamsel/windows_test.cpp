// The runner's progress and confirmation windows offscreen, with the alerts
// scripted: the cancel button's edge, the end state of every code and
// family, a close during the run, the execute types the choices give and
// the rows the check panel hides.
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "qt_test_wait.h"
#include "scripted_interaction.h"
#include "suite_bundle.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_confirm_window.h"
#include "tamsel/tm_main_menu.h"
#include "tamsel/tm_progress_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace orv::tamsel;
using orv::test::ScriptedInteraction;

namespace {

const QStringList kKeys = {"WID004", "WID008", "WID114", "WID115",
                           "WID145", "WID146", "WID065", "WID095"};

struct Windows : ::testing::Test {
    void SetUp() override {
        orv::test::uiTestApplication(kKeys);
        std::string why;
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Runner, &why)) << why;
        // The check panel shows the printer state and the medium from here, and one test compares
        // its rows with these exact texts. The task object is new for each test, but loops inside
        // a test share it, so each pass has to set the fields it relies on.
        task.PrinterName = "Orvane Model A [127.0.0.9]";
        task.ModelName = "Orvane Model A";
        task.PortName = "127.0.0.9";
        task.PrinterState = "Lab 2";
        task.MediaName = "Photo Glossy";
    }
    void TearDown() override { orv::test::stopUsingSuiteProgram(); }

    // The check is not fatal because a fatal one can't be used in a function that returns a value.
    // A mistyped name is therefore reported here, but the caller still gets a null pointer.
    template <class T>
    static T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }

    ScriptedInteraction ui;
    TaskDataManager task;
};

} // namespace

// The bar and the text show the value limited to 0 to 100, while the button goes by the value as
// it came. So -5 shows as 0% with the button off, although a real 0 leaves it on, and 250 shows as
// 100% with the button off.
TEST_F(Windows, CancelStaysEnabledUpToNinetyEight) {
    task.ExecuteTypeId = kExecMultiSensor;
    ProgressWindow w(task);
    w.showProgressWindow();
    auto* cancel = child<QPushButton>(&w, "oCancelBtn");
    auto* bar = child<QProgressBar>(&w, "oTotalProgressBar");
    auto* text = child<QLabel>(&w, "oTotalProgressTxtField");
    const struct {
        int progress;
        bool enabled;
        int bar;
    } cases[] = {{0, true, 0}, {98, true, 98}, {99, false, 99}, {-5, false, 0}, {250, false, 100}};
    for (const auto& c : cases) {
        w.updateProgress(c.progress);
        EXPECT_EQ(cancel->isEnabled(), c.enabled) << c.progress;
        EXPECT_EQ(bar->value(), c.bar) << c.progress;
        EXPECT_EQ(text->text(), QString("%1%").arg(c.bar)) << c.progress;
    }
}

// Codes 0 and 19 are regular ends: the window shows a result and quits only with auto-close on.
// The other codes here quit either way and leave the percent text empty. The status depends on the
// type's family: 19 gives WID637 for 145 but WID635 for 150 and 151.
TEST_F(Windows, EndStateByCodeFamilyAndAutoClose) {
    const struct {
        int code, type;
        bool autoClose, guidance;
        const char* status; // "" unchanged
        const char* percent;
        // The text is put together from the key WID065, the value 1.20, a space and the verdict,
        // which is WID004 or, with guidance set, WID095. In this test a key stands for its own
        // text, hence "WID0651.20 WID004". Ends without a colour check result leave it empty.
        const char* deltaE;
        bool quits;
    } cases[] = {
        {0, 143, false, false, "WID390", "100%", "", false},
        {19, 145, false, false, "WID637", "0%", "", false},
        {0, 150, false, false, "WID378", "100%", "WID0651.20 WID004", false},
        {0, 151, false, true, "WID378", "100%", "WID0651.20 WID095", false},
        {19, 150, false, false, "WID635", "0%", "", false},
        {0, 146, true, false, "WID390", "100%", "", true},
        {19, 151, true, false, "WID635", "0%", "", true},
        // Failures: the engine's alert was shown; the window quits as it stands.
        {12, 143, false, false, "WID389", "", "", true},
        {18, 150, false, false, "WID375", "", "", true},
        {1, 145, false, false, "WID389", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.type << " " << c.autoClose);
        task.ExecuteTypeId = c.type;
        task.DeltaEValue = "1.20";
        task.ColorCheckAns = c.guidance;
        // The record is filled with a byte other than 0 and 1, so any write to it shows. Offset
        // 384 is the start of the last four of its 388 bytes.
        task.setCalibInfoData(QByteArray(388, '\x11'));
        const orv::app::ExternalParamManager params;
        // Both settings get the row's value, so the expectation holds whichever family the type
        // belongs to. They are stored before the window is made.
        params.setAutoCloseForTlqCalibration(c.autoClose);
        params.setAutoCloseForTlqCheck(c.autoClose);
        int quits = 0;
        ProgressWindow w(task);
        w.setDelegate([&] { ++quits; });
        w.showProgressWindow();
        // The end is reported directly, with no run behind it, so the labels and the quit count
        // can be checked straight away.
        w.setEnableFinishBtn(c.code);
        EXPECT_EQ(child<QLabel>(&w, "oStatusLabel")->text(), c.status);
        EXPECT_EQ(child<QLabel>(&w, "oTotalProgressTxtField")->text(), c.percent);
        EXPECT_EQ(child<QLabel>(&w, "oDeltaELabel")->text(), c.deltaE);
        // The bar is full at every end, even where the text beside it says 0% for a stopped run.
        EXPECT_EQ(child<QProgressBar>(&w, "oTotalProgressBar")->value(), 100);
        EXPECT_EQ(child<QPushButton>(&w, "oCancelBtn")->text(), "WID004");
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        // A lost connection tells the console so; every other end keeps the record.
        EXPECT_EQ(task.calibInfoData()->at(384), c.code == 1 ? '\x01' : '\x11');
        // The check box state is stored on every way out.
        const bool stored =
            c.type < 150 ? params.isAutoCloseForTlqCalibration() : params.isAutoCloseForTlqCheck();
        EXPECT_EQ(stored, c.autoClose);
    }
}

namespace {

// A run thread that waits until the test lets it end with `code`.
struct GatedRun {
    // The mutex guards both fields below, which the test thread writes and the run thread reads.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int code = 0;
    int operator()() {
        std::unique_lock l(m);
        // The condition is checked before waiting, so a release that comes first isn't lost and a
        // spurious wake-up doesn't end the run. The gate is never closed again, so each run needs
        // a new one.
        cv.wait(l, [&] { return open; });
        return code;
    }
    // The code is stored under the same lock as the flag, so the run can't see the gate open with
    // the old code.
    void release(int result) {
        std::lock_guard l(m);
        code = result;
        open = true;
        cv.notify_all();
    }
};

using orv::test::waitFor;

} // namespace

// The answer to the question decides what happens to the run: 1000 clears isProceeding, 1001
// leaves it set. In both cases the window stays open, the run ends in its own time, and the second
// close goes through without a question.
TEST_F(Windows, CloseDuringTheRunAsksAndThenShowsTheResult) {
    const struct {
        int64_t answer;
        int code;
        bool stopped;
    } cases[] = {{1001, 0, false}, {1000, 19, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui.clear();
        task.ExecuteTypeId = kExecColorCheckNormal;
        task.taskId = kTaskColorCheck;
        // No controller takes part here, so the test itself marks the run as going on before the
        // window is closed.
        task.isProceeding = true;
        orv::app::ExternalParamManager().setAutoCloseForTlqCheck(false);
        // The gate is declared before the window, so it still exists while the window and its run
        // are being taken down.
        GatedRun gate;
        int quits = 0;
        ProgressWindow w(task);
        w.setDelegate([&] { ++quits; });
        // The gate is wrapped in a lambda that refers to it, since an object with a mutex can't be
        // copied.
        w.setRunBody([&] { return gate(); });
        w.showProgressWindow();
        // The run starts and blocks at the gate, so the close below is certain to meet a run that
        // hasn't ended.
        w.executeProgress();
        // The question is asked inside close(), so its answer has to be ready beforehand.
        ui.answerAlerts({c.answer});
        w.close();
        ASSERT_EQ(ui.alertTexts(), QStringList{"WID373"});
        EXPECT_EQ(ui.shown()[0].type, 3);
        EXPECT_EQ(task.isProceeding, !c.stopped);
        EXPECT_TRUE(w.isVisible());
        // The run is let go only after the checks on the open question, as its end would change
        // the window's state.
        gate.release(c.code);
        ASSERT_TRUE(waitFor([&] { return w.condition() == 1; }));
        QTest::qWait(400); // one observing tick
        EXPECT_TRUE(w.isVisible()) << "the window stays on the result";
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(child<QLabel>(&w, "oStatusLabel")->text(), c.stopped ? "WID635" : "WID378");
        w.close(); // after the run: closes at once
        EXPECT_EQ(quits, 1);
    }
}

// The type follows from the window's kind and the two pop-ups. In a Spectro window kind item 0
// lets the pattern decide, 0 for 145 and 1 for 146, while kind item 1 gives 143 whatever the
// pattern says. That second item exists only if the medium supports common or unique; with
// neither, the pop-up has one entry. The message is WID383 where 143 is chosen for a common
// medium.
TEST_F(Windows, ConfirmationChoicesGiveTheExecuteType) {
    using K = ConfirmWindow::Kind;
    using R = CheckPanel;
    const struct {
        K kind;
        bool common, unique;
        int kindItem, patternItem;
        int executeType;
        int kindItems; // -1: no kind pop-up
        bool typeRowHidden, patternRowHidden;
        const char* message;
    } cases[] = {
        {K::ColorCheck, false, false, -1, 0, 150, -1, true, false, "WID372"},
        {K::ColorCheck, false, false, -1, 1, 151, -1, true, false, "WID372"},
        {K::MultiSensor, true, false, -1, -1, 143, -1, false, true, "WID383"},
        {K::MultiSensor, false, true, -1, -1, 143, -1, false, true, "WID382"},
        {K::Spectro, true, false, 0, 0, 145, 2, false, false, "WID382"},
        {K::Spectro, true, false, 0, 1, 146, 2, false, false, "WID382"},
        {K::Spectro, true, false, 1, 1, 143, 2, false, true, "WID383"},
        {K::Spectro, false, true, 1, 0, 143, 2, false, true, "WID382"},
        {K::Spectro, false, false, 0, 1, 146, 1, false, false, "WID382"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.kind) << " " << c.kindItem << " " << c.patternItem);
        task.SupportCommon = c.common;
        task.SupportUnique = c.unique;
        // The task is shared by all rows, so it is set back to make sure a type left by the
        // previous row can't pass for this one's.
        task.ExecuteTypeId = 0;
        int executed = 0;
        ConfirmWindow w(c.kind, task);
        w.setExecuteHandler([&] { ++executed; });
        w.showWindow();
        auto* kindPopup = w.findChild<QComboBox*>("oCalibTypePopup");
        EXPECT_EQ(kindPopup ? kindPopup->count() : -1, c.kindItems);
        if (kindPopup && c.kindItem >= 0) {
            // Setting the index from code is not the same as a user's choice, for which Qt emits
            // activated. The handler is therefore called by hand, so that the message and the
            // hidden rows follow the new kind.
            kindPopup->setCurrentIndex(c.kindItem);
            w.selectCalibTypePopup();
        }
        if (auto* pattern = w.findChild<QComboBox*>("oPatternSizePopup");
            pattern && c.patternItem >= 0) {
            // The pattern is set even where kind item 1 hides its row, which shows that a leftover
            // pattern has no influence on 143.
            pattern->setCurrentIndex(c.patternItem);
        }
        // The text is read as a Qt property, so the test needn't know the class of the view.
        EXPECT_EQ(w.findChild<QWidget*>("oMessageTxtView")->property("plainText").toString(),
                  c.message);
        // The panel's checks run inside a timer callback. Without this flag a panel that never
        // opened would leave them out unnoticed.
        bool rowsChecked = false;
        QTimer::singleShot(0, [&] {
            auto* panel = w.checkPanel();
            rowsChecked = panel->isVisible();
            EXPECT_EQ(panel->isRowHidden(R::ExecuteType), c.typeRowHidden);
            EXPECT_EQ(panel->isRowHidden(R::PatternSize), c.patternRowHidden);
            EXPECT_EQ(panel->rowValue(R::Media), "Photo Glossy");
            EXPECT_EQ(panel->rowValue(R::PrinterState), "Lab 2");
            QTest::mouseClick(panel->findChild<QPushButton*>("oPanelOKBtn"), Qt::LeftButton);
        });
        w.execAction();
        EXPECT_TRUE(rowsChecked);
        EXPECT_EQ(task.ExecuteTypeId, c.executeType);
        EXPECT_EQ(executed, 1);
        EXPECT_FALSE(w.isVisible()) << "hidden for the rest of the run";
    }
}

TEST_F(Windows, CancelAndCloseStartNothing) {
    int executed = 0;
    int quits = 0;
    ConfirmWindow w(ConfirmWindow::Kind::ColorCheck, task);
    w.setExecuteHandler([&] { ++executed; });
    w.setQuitHandler([&] { ++quits; });
    w.showWindow();
    // Cancel in the panel: the window stays for another choice.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(w.checkPanel()->findChild<QPushButton*>("oPanelCancelBtn"),
                          Qt::LeftButton);
    });
    // The type is written to the task even though the panel is cancelled. ExecuteTypeId alone is
    // therefore no sign that a run was confirmed; the execute handler is.
    w.execAction();
    EXPECT_EQ(task.ExecuteTypeId, kExecColorCheckNormal) << "the last choice is kept";
    // Closing the window while the panel is open cancels the panel only.
    QTimer::singleShot(0, [&] { w.close(); });
    // The close request arrives while the panel is open and is used up by it, so the window behind
    // it must still be visible and no quit may be counted.
    w.execAction();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(executed, 0);
    EXPECT_EQ(quits, 0);
    // The window's cancel button ends the runner.
    QTest::mouseClick(w.findChild<QPushButton*>("oCancelCalibrationBtn"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(executed, 0);
    // Help opens the colour check's page.
    QTest::mouseClick(w.findChild<QPushButton*>("oHelpBtn"), Qt::LeftButton);
    // The list is narrowed to help pages, so alerts or other entries can't affect the count.
    const auto help = ui.shown(orv::test::Shown::Kind::Help);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].text, "about/abt000098040.html");
}

// A tag doesn't always appear unchanged in its key: 100 becomes WIDM107M and 401 becomes WIDM402M,
// while 500 and 3 keep their number.
TEST_F(Windows, MainMenuTitlesAndItems) {
    const struct {
        int tag;
        const char* key;
    } keys[] = {{100, "WIDM107M"}, {401, "WIDM402M"}, {500, "WIDM500M"}, {3, "WIDM3M"}};
    for (const auto& k : keys) {
        EXPECT_EQ(menuItemKey(k.tag), k.key) << k.tag;
    }
    // The placeholder %@ is replaced by the application's name, so the name has to be set before
    // the text is asked for. The table installed next holds a single entry, which leaves WIDM500M
    // without a text for the fallback check.
    QCoreApplication::setApplicationName("Tamsel");
    orv::app::installStringTable({{"WIDM107M", "Quit %@"}});
    EXPECT_EQ(menuText("WIDM107M", "x"), "Quit Tamsel");
    EXPECT_EQ(menuText("WIDM500M", "Help"), "Help") << "no text: the built-in title stays";

    QWidget window;
    new QVBoxLayout(&window);
    int quits = 0;
    int helps = 0;
    installMainMenu(
        &window, [&] { ++quits; }, [&] { ++helps; });
    // The items are found by object name, the same way the runner test finds oQuitItem in the
    // progress window, so renaming one breaks both tests.
    auto* quit = window.findChild<QAction*>("oQuitItem");
    auto* help = window.findChild<QAction*>("oHelpItem");
    ASSERT_TRUE(quit && help);
    EXPECT_EQ(quit->text(), "Quit Tamsel");
    quit->trigger();
    help->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(helps, 1);
    orv::test::uiTestApplication(kKeys); // the test table again
}
