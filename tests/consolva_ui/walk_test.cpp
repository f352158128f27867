// The console's printer walk over the device threads (a mediator that only
// records whom it reads, through the real printer controller plug-in's
// operators), the quit rules around companions and a held device gate, and
// the clean-up of capture files left by wizards that have gone.
#include "ac_bdl_loader.h"
#include "ac_connect_panel.h"
#include "ac_dvk_operator.h"
#include "ac_sleep_clock.h"
#include "consolva_ui/cv_console_lifecycle.h"
#include "consolva_ui/cv_printer_walk.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry_fixture.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <thread>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using namespace std::chrono_literals;

namespace {

// Who was read, in order; a hook runs at each printer's first question.
struct ReadLog {
    // Guards read and onRead while worker threads use them. The tests touch both without it only
    // while no walk runs: before runWalk starts one, or after its waitForAll has returned.
    std::mutex mutex;
    QStringList read;
    std::function<void(const QString&)> onRead;
};

class RecordingMediator : public DVKMediator {
public:
    RecordingMediator(app::DVKOperator* op, const QString& id, QVCAPrinterManager& reg,
                      ReadLog& log)
        : DVKMediator(op, id, reg), id_(id), log_(log) {}
    // A read is recorded here and in no other override, so one read of a printer gives one entry.
    // The id goes in before the hook runs, so a hook that stops the walk still finds its own
    // printer in the log.
    int32_t openAdminPort() override {
        std::function<void(const QString&)> hook;
        {
            std::lock_guard g(log_.mutex);
            log_.read << id_;
            // The hook is copied under the lock and called after it is released. std::mutex is not
            // recursive, so calling it here would deadlock a hook that locks the log, and a slow
            // hook would hold up other threads.
            hook = log_.onRead;
        }
        if (hook) {
            hook(id_);
        }
        return 0;
    }
    int32_t closeAdminPort() override { return 0; }
    int32_t printerBasicInfo(bool) override { return 0; }
    int32_t printerStatus(bool) override { return 0; }
    int32_t loadedMediaType(bool) override { return 0; }
    int32_t calibrationHistory(bool) override { return 0; }
    int32_t calibrationHistoryWithMedia(int32_t, bool) override { return 0; }
    int32_t colorCheckSchedule(bool) override { return 0; }

private:
    QString id_;
    // Refers to the fixture's log, so the mediator must be gone before the fixture's members are
    // destroyed. TearDown sees to that by resetting procs_ first.
    ReadLog& log_;
};

class Walk : public RegistryTest {
protected:
    // Runs once for the suite, so the result is kept in a static and asserted in SetUp, where a
    // failed load fails each test by itself.
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        RegistryTest::SetUp();
        // The alerts and panel texts read back as their keys.
        orv::test::uiTestApplication({"WID019", "WID020", "WID396"});
        ASSERT_TRUE(loaded_);
        // A new folder for each test, set before the registry and the thread procs are made, so
        // that nothing stored by one test is there for the next.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        reg_ = makeRegistry();
        // Waits go to the virtual clock. This hook adds real time to the 100 ms ones alone, giving
        // the thread that holds the gate a chance to run while another polls for it.
        clock_.setHook([](size_t, app::SleepClock::Duration d) {
            if (d == 100ms) {
                std::this_thread::sleep_for(1ms); // the gate poll yields
            }
        });
        panel_ = std::make_unique<app::PrinterConnectViewController>();
        // The factory puts a RecordingMediator in place of one that would talk to a printer. All
        // of them write to the same log_, which is how the order across printers can be checked.
        procs_ = std::make_unique<DVKThreadProcs>(
            *reg_, &clock_, [this](app::DVKOperator* op, const QString& id, QVCAPrinterManager& r) {
                return std::make_unique<RecordingMediator>(op, id, r, log_);
            });
        // The panel and the thread procs each need the other, so they are linked here once both
        // exist.
        procs_->setPrinterConnectViewObject(panel_.get());
        panel_->setDVKThredProcs(procs_.get());
        // Answers that any address can be reached, so the made-up addresses from addPrinters need
        // no network.
        procs_->setReachability([](auto*, auto*, const QString&) { return true; });
    }
    // The order matters: the walk was built on *procs_ and *reg_, and the procs hold a pointer to
    // the panel, so each goes before what it uses. Leaving this to the member destructors would
    // destroy log_ first, as it is declared last, while mediators could still refer to it.
    void TearDown() override {
        walk_.reset();
        procs_.reset();
        panel_.reset();
        RegistryTest::TearDown();
    }

    QStringList addPrinters(int n) {
        QStringList ids;
        for (int i = 0; i < n; ++i) {
            ids << reg_->appendManagementPrinter(
                {{kPM_FriendlyNameKey, ""},
                 {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                 {kPM_ModelNameKey, "Lmx T7200"},
                 {kPM_SerialNumberKey, QStringLiteral("SN%1").arg(i)},
                 {kPM_ConnectionAddressKey, QStringLiteral("10.9.0.%1").arg(i + 1)}});
        }
        return reg_->sortedPrinterIds();
    }

    // Runs a walk from `start` to its end; true when it ended.
    bool runWalk(const QStringList& printers, int start) {
        QEventLoop loop;
        bool ended = false;
        // Either of the first two hooks ends the wait; the first also closes the progress view.
        // The last two are left empty. The walk is kept in walk_ so that a test can still question
        // it after the run.
        walk_ = std::make_unique<PrinterWalk>(*reg_, *procs_,
                                              PrinterWalk::Hooks{[&] {
                                                                     ended = true;
                                                                     procs_->closeProgressView();
                                                                     loop.quit();
                                                                 },
                                                                 [&] {
                                                                     ended = true;
                                                                     loop.quit();
                                                                 },
                                                                 {},
                                                                 {}});
        QTimer guard; // a hung walk fails instead of blocking the suite
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(60s);
        walk_->start(printers, start);
        // A walk can end inside start(), for instance with an empty list. The hook's quit() then
        // reaches a loop that is not running and has no effect, so exec() would sit there until
        // the 60 s guard fired.
        if (!ended) {
            loop.exec();
        }
        // The end hook can run before the worker threads have finished. Waiting here lets callers
        // read log_ without its mutex.
        procs_->waitForAll();
        return ended;
    }

    static inline bool loaded_ = false;
    std::unique_ptr<QVCAPrinterManager> reg_;
    app::VirtualSleepClock clock_;
    std::unique_ptr<app::PrinterConnectViewController> panel_;
    std::unique_ptr<DVKThreadProcs> procs_;
    std::unique_ptr<PrinterWalk> walk_;
    ReadLog log_;
};

TEST_F(Walk, OrderFromTheSavedPrinterRoundTheList) {
    const struct {
        const char* name;
        int count;
        int start;
        // Indices into the sorted ids whose connection flag is cleared before the walk. With 4
        // printers, start 1 and index 3 read already, the walk goes 1, 2, passes over 3, wraps to
        // 0 and stops before 1.
        std::vector<int> alreadyRead;
        std::vector<int> order;
    } cases[] = {
        {"no printers", 0, 0, {}, {}},
        {"one printer", 1, 0, {}, {0}},
        {"from the first", 3, 0, {}, {0, 1, 2}},
        {"from the saved one, cyclic", 4, 2, {}, {2, 3, 0, 1}},
        {"from the last", 3, 2, {}, {2, 0, 1}},
        {"a saved index beyond the list starts at 0", 2, 5, {}, {0, 1}},
        {"a printer read since the load is skipped", 4, 1, {3}, {1, 2, 0}},
        {"the start printer itself already read", 3, 1, {1}, {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one registry, so the printers of the case before must go first;
        // otherwise ids would hold more than c.count entries and the indices would point at the
        // wrong printers.
        reg_->unloadPrinters();
        const QStringList ids = addPrinters(c.count);
        for (int i : c.alreadyRead) {
            // The flag is set while a printer still has to be read. Clearing it by hand makes the
            // printer look read since the load.
            reg_->setPrinterConnectionFlag(false, ids[i]);
        }
        log_.read.clear();
        ASSERT_TRUE(runWalk(ids, c.start));
        QStringList expected;
        for (int i : c.order) {
            expected << ids[i];
        }
        EXPECT_EQ(expected, log_.read);
        for (const QString& id : ids) {
            EXPECT_FALSE(reg_->PrinterConnectionFlag(id)) << "every flag cleared";
        }
        // At the end the walk must report itself as over and the device gate must be free, or the
        // next case could not take it.
        EXPECT_FALSE(walk_->walking());
        EXPECT_FALSE(reg_->DVKUsing());
    }
}

TEST_F(Walk, CancelLeavesTheRestUnreadWithFlagsCleared) {
    const QStringList ids = addPrinters(4);
    // The user cancels while the second printer is read.
    log_.onRead = [&](const QString& id) {
        if (id == ids[1]) {
            procs_->setProcCancelFlag(true);
        }
    };
    ASSERT_TRUE(runWalk(ids, 0));
    EXPECT_EQ((QStringList{ids[0], ids[1]}), log_.read);
    for (const QString& id : ids) {
        EXPECT_FALSE(reg_->PrinterConnectionFlag(id));
    }
    EXPECT_EQ(kListStateNotConnected, reg_->PrinterListState(ids[2])) << "never read";
    EXPECT_EQ(kListStateNotConnected, reg_->PrinterListState(ids[3])) << "never read";

    // A new walk over the same load reads nothing more.
    log_.onRead = {};
    log_.read.clear();
    // Starts at the third printer, which was never read. It is still passed over, because the
    // cancel cleared its flag and the flag, not the list state, marks a printer as waiting to be
    // read.
    ASSERT_TRUE(runWalk(ids, 2));
    EXPECT_TRUE(log_.read.isEmpty());
}

TEST_F(Walk, SavedSelectionIndex) {
    const QStringList ids = addPrinters(3);
    const QString name = reg_->displayPrinterName(ids[2]);
    const QString serial = reg_->printerSerialNumber(ids[2]);
    EXPECT_EQ(2, PrinterWalk::printerListIndexWithDisplayName(*reg_, ids, name, serial));
    // The name alone is not enough: with another serial number the search fails. Failure gives 0,
    // the same as a match on the first printer, so a caller cannot tell the two apart and simply
    // starts at the top, even with an empty list.
    EXPECT_EQ(0, PrinterWalk::printerListIndexWithDisplayName(*reg_, ids, name, "other"));
    EXPECT_EQ(0, PrinterWalk::printerListIndexWithDisplayName(*reg_, {}, name, serial));
}

TEST_F(Walk, QuitDuringAReadWaitsForTheGateThenQuits) {
    const QStringList ids = addPrinters(1);
    const QString work = QString::fromStdString(orv::test::makeTempDir("work"));
    // A file inside makes the folder non-empty, so the check at the end passes only if the removal
    // is recursive.
    std::ofstream((work + "/run.txt").toStdString()) << "x";
    bool quitAnswer = false;
    bool gateFreeAtQuit = false;
    QString shownWhileWaiting;
    int32_t stateAtQuit = -1;
    // Once the worker holds the gate, the user quits.
    log_.onRead = [&](const QString&) {
        // The hook is on the worker thread, but the quit belongs on the panel's thread. A queued
        // call returns at once, so the worker can go on and finish its read; a blocking one would
        // have the worker wait for a quit that itself waits for the worker.
        QMetaObject::invokeMethod(
            panel_.get(),
            [&] {
                EXPECT_TRUE(reg_->DVKUsing());
                // Queued before the quit is asked, so it fires inside applicationShouldTerminate
                // while that handles events and waits for the gate. That is the one moment when
                // the waiting text can be seen.
                QTimer::singleShot(0, panel_.get(), [&] {
                    shownWhileWaiting = panel_->findChild<QLabel*>("oConnectLabel")->text();
                });
                quitAnswer = applicationShouldTerminate(
                    {[](int) { return false; }, reg_.get(), panel_.get(), work, {}});
                // Taken as soon as the answer is back, since later checks could not show whether
                // the gate was already free and the read complete at that point.
                gateFreeAtQuit = !reg_->DVKUsing();
                stateAtQuit = reg_->PrinterListState(ids[0]);
            },
            Qt::QueuedConnection);
    };
    ASSERT_TRUE(runWalk(ids, 0));
    procs_->waitForAll();
    // Delivers what is still queued for the panel while the locals captured by reference exist,
    // and before the answers are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(quitAnswer);
    EXPECT_TRUE(gateFreeAtQuit);
    EXPECT_EQ(kListStateRead, stateAtQuit) << "the read finished before the quit";
    EXPECT_EQ("WID396", shownWhileWaiting);
    EXPECT_FALSE(QDir(work).exists()) << "the work folder is removed";
}

TEST_F(Walk, CompanionsKeepTheConsole) {
    const struct {
        const char* name;
        bool wizard;
        bool runner;
        std::vector<QString> alerts;
        bool quits;
    } cases[] = {
        {"none", false, false, {}, true},
        {"a wizard", true, false, {"WID019"}, false},
        {"a runner", false, true, {"WID020"}, false},
        {"both: the wizard is named first", true, true, {"WID019"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the alerts of the case before, so that shown holds just those of this one.
        ui_.clear();
        const QString work = QString::fromStdString(orv::test::makeTempDir("work"));
        // Kind 0 asks for the wizard and any other kind for the runner. No walk runs here, so the
        // gate is free and the companions alone decide the answer.
        QuitState state{[&](int kind) { return kind == 0 ? c.wizard : c.runner; },
                        reg_.get(),
                        panel_.get(),
                        work,
                        {}};
        EXPECT_EQ(c.quits, applicationShouldTerminate(state));
        std::vector<QString> shown;
        for (const auto& a : alerts()) {
            shown.push_back(a.key);
            EXPECT_EQ(0, a.type);
        }
        EXPECT_EQ(c.alerts, shown);
        // The work folder goes exactly when the console quits; a refused quit must leave it for
        // the companion that is still running.
        EXPECT_EQ(!c.quits, QDir(work).exists());
    }
}

TEST(CaptureFiles, OnlyFilesOfGoneWizardsAreRemoved) {
    const std::string folder = orv::test::makeTempDir("capture");
    // A process that has ended and been reaped: its pid runs no more.
    const pid_t gone = fork();
    // The child leaves through _exit, which skips the exit handlers and does not flush the stream
    // buffers copied from the parent, so the test output is not written twice.
    if (gone == 0) {
        _exit(0);
    }
    // A failed fork gives -1, and waitpid(-1) would wait for any child instead of this one.
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string g = std::to_string(gone);
    const std::string alive = std::to_string(getpid());
    const struct {
        std::string name;
        bool folder;
        bool removed;
    } entries[] = {
        {"QVCA" + g + "PJob0_sendData.dat", false, true},
        {"QVCA" + g + "PJob12_sendData.dat", false, true},
        {"QVCA" + alive + "PJob0_sendData.dat", false, false}, // its wizard still prints
        {"QVCA" + g + "PJob0_sendData.dat.keep", false, false},
        {"QVCA" + g + "notes.txt", false, false},
        {"QVCAPJob0_sendData.dat", false, false},
        {"other.dat", false, false},
        {"QVCA" + g + "PJob1_sendData.dat", true, false}, // a folder
    };
    for (const auto& e : entries) {
        if (e.folder) {
            std::filesystem::create_directory(folder + "/" + e.name);
        } else {
            std::ofstream(folder + "/" + e.name) << "job";
        }
    }
    // A link named as a capture file is not followed or removed.
    const std::string target = orv::test::makeTempDir("elsewhere") + "/precious";
    std::ofstream(target) << "keep";
    const std::string link = folder + "/QVCA" + g + "PJob7_sendData.dat";
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));

    // Two is the count of entries marked as removed. The link fits the name and carries the dead
    // pid too, so a third removal would show here.
    EXPECT_EQ(2, removeLeftoverCaptureFiles(folder, processRuns));
    for (const auto& e : entries) {
        EXPECT_EQ(!e.removed, std::filesystem::exists(folder + "/" + e.name)) << e.name;
    }
    // exists() follows links and would report on the target, so the link itself is checked with
    // is_symlink().
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(target));
    // A folder that is not there counts as nothing to remove, not as an error.
    EXPECT_EQ(0, removeLeftoverCaptureFiles(folder + "/missing", processRuns));

    EXPECT_EQ(123, captureFilePid("QVCA123PJob4_sendData.dat"));
    // Zero is no pid of a wizard, and 123456789012 is beyond 2147483647, the largest 32-bit signed
    // value. Both give -1, as for a name that does not fit, so no file is judged by a wrapped
    // number.
    EXPECT_EQ(-1, captureFilePid("QVCA0PJob4_sendData.dat"));
    EXPECT_EQ(-1, captureFilePid("QVCA123456789012PJob4_sendData.dat"));
}

} // namespace
