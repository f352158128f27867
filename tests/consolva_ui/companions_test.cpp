// The views start the real companions' stand-ins: recording stubs (the
// notification poster of the appcommon tests, copied to the companions'
// places in a test bundle) write the argument vector they were started
// with and post start and finish on this test's private session bus. The
// queue printer is a queue of the private print scheduler, listed by the
// registry as the console lists the system's queues.
// Checked: the exact argument vectors and the limit alerts, what a
// running runner does to the buttons and the printer menu, how a finish
// record reaches the media list, that a finish from a process the console
// neither started nor ships is ignored, and that an ended stub is dropped.

#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "console_ui_fixture.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_view_support.h"
#include "qt_test_wait.h"
#include "standin_queue.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
namespace fs = std::filesystem;

namespace {

using orv::test::waitFor;

// A runner's finish record for `mediaType` ("Glossy", calibrated) with the
// printer's list state at byte 384.
QByteArray runnerRecord(int32_t mediaType, int32_t listState) {
    // The size is the last field's end: offset 384 plus 4 bytes. What is not set below stays zero.
    QByteArray r(388, '\0');
    // Copies four bytes in the machine's own byte order. The offset must be at most 384, as
    // nothing here checks it.
    const auto put = [&](size_t offset, int32_t v) { std::memcpy(r.data() + offset, &v, 4); };
    put(268, mediaType);
    put(272, 1);                                    // calibration type
    // The three parts do not overlap: 3 << 11 stays below bit 16, 2 << 16 below bit 20, and 2026
    // needs 11 bits, so it ends at bit 30. A first part of 2048 or more would reach the sign bit.
    put(276, (2026 << 20) | (2 << 16) | (3 << 11)); // date word
    put(280, (9 << 24) | (30 << 16));               // time word
    // Six bytes without a NUL; the zero fill after them ends the text.
    std::memcpy(r.data() + 12, "Glossy", 6);
    // Sixteen bytes, 344 to 359, again without the literal's NUL.
    std::memcpy(r.data() + 344, "0123456789abcdef", 16);
    r[374] = 1;
    r[376] = 1;
    // The same medium as at 268, so the one calibrated is also the one loaded. The runner's life
    // test relies on this for the loaded type 42 and for the current-paper mark in its row.
    put(380, mediaType); // loaded now
    put(384, listState);
    return r;
}

// Both views share one context, whose callbacks read this fixture's fields at the time of the
// call. A test therefore picks a printer by assigning selected_ and then asks the views to set
// their buttons again. Companions the views start are found through the files in argvDir_; those
// started by hand are kept in running_.
class Companions : public ConsoleUiTest {
protected:
    void SetUp() override {
        ConsoleUiTest::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus (run under the dbus fixture)";
        // The stubs inherit this variable from the test process, so it must be set before the
        // first one starts.
        argvDir_ = root_ + "/argv";
        fs::create_directories(argvDir_);
        setenv("NOTIFY_POSTER_ARGV_DIR", argvDir_.c_str(), 1);
        // The runner's life test leaves its script in the environment. Without this, a later test
        // in the same process would start a stub that waits at a pipe nobody opens.
        unsetenv("NOTIFY_POSTER_SCRIPT_Wizmora");
        unsetenv("NOTIFY_POSTER_SCRIPT_Tamsel");
        const std::string contents = bundle_ + "/Contents";
        wizard_ = contents + "/Wizmora/Wizmora.app/Contents/MacOS/Wizmora";
        runner_ = contents + "/Tamsel/Tamsel.app/Contents/MacOS/Tamsel";
        // Both places get the same program; the path it is started from makes it the wizard or the
        // runner.
        for (const std::string& stub : {wizard_, runner_}) {
            fs::create_directories(fs::path(stub).parent_path());
            fs::copy_file(NOTIFY_POSTER, stub, fs::copy_options::overwrite_existing);
        }
        // Room for the tests that are not about limits; the table of button cases writes its own
        // pair for each row.
        setLimits(2, 20);

        // The queue printer is a queue of the private scheduler, which the
        // registry lists as the console does.
        ORV_REQUIRE_SERVICE("cupsd");
        // The process id in the name keeps two test processes running at once from using the same
        // queue.
        standinQueue_ =
            std::make_unique<orv::test::StandinQueue>("cv_stub_" + std::to_string(getpid()));
        ASSERT_TRUE(standinQueue_->ok()) << standinQueue_->error();
        RegistryServices s = services();
        s.queues = nullptr;
        reg_ = std::make_unique<QVCAPrinterManager>(s);
        queue_ = addPrinter(kPM_ConTypeNameSystem, standinQueue_->name().c_str(), "");
        // A queue printer's identifier is the queue's name, which is why queue_ can later be
        // expected as the wizard's "-f" argument.
        ASSERT_EQ(queue_.toStdString(), standinQueue_->name());
        ASSERT_EQ(reg_->printerUri(queue_), "file:///dev/null") << "as the scheduler lists it";
        ipv4_ = addPrinter(kPM_ConTypeNameIPv4, "", "127.0.0.2");
        // Tests start with the IPv4 printer selected; the ones that need the queue printer switch
        // to it themselves.
        selected_ = ipv4_;

        app_ = app::AppContext{bundle_, app::MainUIAppIdentifier};
        apps_ = std::make_unique<app::AppsOperator>(app_);
        ctx_.registry = reg_.get();
        ctx_.apps = apps_.get();
        ctx_.app = app_;
        ctx_.selectedPrinterId = [this] { return selected_; };
        // With no printer selected there is no outline item at all, not an empty one. Otherwise
        // the item holds just the identifier and the stand-alone mark that the "-group" argument
        // depends on.
        ctx_.selectedOutlineItem = [this]() -> std::optional<QVariantMap> {
            if (selected_.isEmpty()) {
                return std::nullopt;
            }
            return QVariantMap{{kPM_PrinterIdentifierKey, selected_},
                               {kPM_OutlineIsStandAloneKey, standAlone_}};
        };
        // Keeps the whole sequence of calls, so a test can tell "not called" (empty) from "called
        // with false". The last entry is the menu's present state.
        ctx_.setPrinterMenuStatus = [this](bool on) { printerMenu_.push_back(on); };
        management_ = std::make_unique<ManagementViewController>(ctx_);
        measurement_ = std::make_unique<MeasurementViewController>(ctx_);
        // The views refer to each other, so they are joined only after both exist.
        management_->setMeasurementViewController(measurement_.get());
        measurement_->setManagementViewController(management_.get());
    }

    void TearDown() override {
        // Companions started by hand are ended and reaped through their QProcess.
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(5000);
        }
        // For the companions the views started there is no QProcess here, only the process id in
        // the name of the argument file.
        for (qint64 pid : launchedPids()) {
            ::kill(pid_t(pid), SIGKILL);
        }
        // The context gave the views plain pointers to the companion list and the registry, so the
        // views go first. The queue goes after the registry that lists it. After a SetUp that
        // stopped early, the resets of empty pointers do nothing.
        management_.reset();
        measurement_.reset();
        apps_.reset();
        reg_.reset();
        standinQueue_.reset();
        ConsoleUiTest::TearDown();
    }

    // Writes the definitions anew, also in the middle of a test: the button cases change the
    // limits while the views exist and expect the next click to go by the new ones.
    void setLimits(int wizards, int all) {
        writeDefinitions(20, {{"task.max.wizard", std::to_string(wizards)},
                              {"task.max.process", std::to_string(all)}});
    }

    // What the printer says about itself: the model and serial of its entry
    // (else it is another device), a location that is no plain word, and
    // whether its spectrophotometer unit is there.
    static QVariantMap basicInfo(bool unit) {
        // The location holds a space, a semicolon, a command substitution, an ampersand and
        // quotes. A command line put together for a shell would split or run it; the chart case
        // expects it back as one unchanged argument.
        return {{kPM_PbModelKey, "Lmx T7200"},
                {kPM_PbSerialKey, "SN 7"},
                {kPM_PbLocationkey, "Room 2; $(touch x) & 'B'"},
                {kPM_PbUnitKey, unit}};
    }

    // Puts a printer into the registry as if it had already been read, without asking any device:
    // information, loaded medium 7 (later the "-paper" argument) and list state 0, with which the
    // buttons are free. Returns the identifier the registry gave it.
    QString addPrinter(const char* type, const char* name, const char* address) {
        const QString id = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, name},
                                                          {kPM_ConnectionTypeKey, type},
                                                          {kPM_ModelNameKey, "Lmx T7200"},
                                                          {kPM_SerialNumberKey, "SN 7"},
                                                          {kPM_ConnectionAddressKey, address}});
        reg_->setPrinterBasicInformation(basicInfo(true), id);
        reg_->setPrinterLoadedMediaTypeEx(7, id);
        reg_->setPrinterListState(0, id);
        return id;
    }

    // A companion already running: a stub of the bundle started by hand.
    void startRunning(int type, const QString& printer) {
        // Returns once the process runs, which is before the console need have heard of it.
        // Callers wait on ProcessCount before they rely on it. "hold" keeps the stub running until
        // it is killed.
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QString::fromStdString(type == app::kProcessTypeWizard ? wizard_ : runner_),
                 {"start", QString::number(type), printer, "hold"});
        ASSERT_TRUE(p->waitForStarted(5000));
        running_.push_back(std::move(p));
    }

    // The argument vectors the stubs were started with, by pid.
    std::map<qint64, QStringList> launches() const {
        std::map<qint64, QStringList> out;
        for (const auto& e : fs::directory_iterator(argvDir_)) {
            // The folder also holds the named pipes of waiting stubs.
            if (e.path().extension() != ".argv") {
                continue;
            }
            QFile f(QString::fromStdString(e.path().string()));
            if (!f.open(QIODevice::ReadOnly)) {
                continue;
            }
            QStringList args;
            // Each argument ends in a NUL, so "a", NUL, "b", NUL splits into "a", "b" and an empty
            // rest, which is taken off. Empty arguments in between are kept.
            for (const QByteArray& a : f.readAll().split('\0')) {
                args << QString::fromUtf8(a);
            }
            args.removeLast(); // after the last NUL
            // The file's name is the process id: 4711.argv gives the key 4711.
            out[e.path().stem().string() == "" ? 0 : std::stoll(e.path().stem().string())] = args;
        }
        return out;
    }
    std::vector<qint64> launchedPids() const {
        std::vector<qint64> pids;
        // TearDown comes here even when SetUp stopped before the folder was made, and a directory
        // iterator throws on a missing folder.
        if (argvDir_.empty() || !fs::exists(argvDir_)) {
            return pids;
        }
        for (const auto& [pid, args] : launches()) {
            pids.push_back(pid);
        }
        return pids;
    }
    // Lets a stub holding at its named pipe go on.
    void release(qint64 pid) {
        // The same path as in the script the life test hands its stub, with the process id put in.
        const std::string fifo = argvDir_ + "/" + std::to_string(pid) + ".fifo";
        // Opening for writing does not create the pipe, so the stub must have made it first.
        ASSERT_TRUE(waitFor([&] { return fs::exists(fifo); }));
        // The open blocks until the stub has the pipe open for reading. Nothing is written;
        // opening and closing is enough to let it go on.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    std::string argvDir_, wizard_, runner_;
    std::unique_ptr<orv::test::StandinQueue> standinQueue_;
    std::unique_ptr<QVCAPrinterManager> reg_;
    QString queue_, ipv4_, selected_;
    // True gives the runner "-group sa", false "-group lg".
    bool standAlone_ = true;
    app::AppContext app_;
    std::unique_ptr<app::AppsOperator> apps_;
    ConsoleViewContext ctx_;
    std::unique_ptr<ManagementViewController> management_;
    std::unique_ptr<MeasurementViewController> measurement_;
    // Holds just the companions startRunning made. Taking an entry out destroys its QProcess, so
    // the tests kill and reap it first.
    std::vector<std::unique_ptr<QProcess>> running_;
    std::vector<bool> printerMenu_;
};

TEST_F(Companions, EachButtonStartsItsCompanionWithExactlyItsArgumentsOrSaysWhyNot) {
    enum Button { Chart, ColourCheck, Calibrate };
    struct Case {
        const char* name;
        Button button;
        bool queuePrinter, standAlone, synchronize;
        int wizardLimit, allLimit, runningWizards, runningRunners;
        const char* alert; // or the companion starts
    };
    // The numbers are the wizard limit, the overall limit, then the wizards and runners already
    // running. With 1, 20, 1, 0 the wizard limit is reached (WID420). With 3, 2, 1, 1 a third
    // wizard would be allowed, but two companions already fill the overall limit (WID605). The
    // wizard limit does not hold back a runner: the colour check in a group starts with 1, 20, 1,
    // 0.
    const Case cases[] = {
        {"chart on a queue printer", Chart, true, true, false, 2, 20, 0, 0, nullptr},
        {"chart on an IPv4 printer, synchronised", Chart, false, true, true, 2, 20, 0, 0, "WID770"},
        {"chart on an IPv4 printer", Chart, false, true, false, 2, 20, 0, 0, "WID771"},
        {"one wizard allowed and running", Chart, true, true, false, 1, 20, 1, 0, "WID420"},
        {"all companions at the limit", Chart, true, true, false, 3, 2, 1, 1, "WID605"},
        {"colour check stand-alone", ColourCheck, false, true, false, 2, 20, 0, 0, nullptr},
        {"colour check in a group while a wizard runs", ColourCheck, false, false, false, 1, 20, 1,
         0, nullptr},
        {"colour check at the limit", ColourCheck, false, true, false, 2, 1, 0, 1, "WID605"},
        {"calibration", Calibrate, false, true, false, 2, 20, 0, 0, nullptr},
        {"calibration at the limit", Calibrate, true, false, false, 2, 2, 1, 1, "WID605"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that launches() speaks of this case alone. Companions started by hand must
        // not appear there either: the alert cases expect it to be empty while some are running.
        fs::remove_all(argvDir_);
        fs::create_directories(argvDir_);
        ui_.clear();
        printerMenu_.clear();
        setLimits(c.wizardLimit, c.allLimit);
        reg_->setSynchronize(c.synchronize);
        selected_ = c.queuePrinter ? queue_ : ipv4_;
        standAlone_ = c.standAlone;
        for (int i = 0; i < c.runningWizards; ++i) {
            // Running for another printer, these count towards the limits but leave the selected
            // printer's buttons enabled.
            startRunning(app::kProcessTypeWizard, "OTHER");
        }
        for (int i = 0; i < c.runningRunners; ++i) {
            startRunning(app::kProcessTypeCalibration, "OTHER");
        }
        // The counts must match exactly, so this also waits until the stub a previous case's click
        // started has finished and left the list.
        ASSERT_TRUE(waitFor([&] {
            return apps_->ProcessCount(0) == c.runningWizards &&
                   apps_->ProcessCount(1) == c.runningRunners;
        }));
        // The selection changed behind the views' backs, so they have to set their buttons again
        // before the click.
        measurement_->setMeasurementBtnState();
        management_->setCalibrationBtnState();
        QPushButton* button = c.button == Chart
                                  ? child<QPushButton>(measurement_.get(), "oChartMeasureBtn")
                              : c.button == ColourCheck
                                  ? child<QPushButton>(measurement_.get(), "oExecColorCheckBtn")
                                  : child<QPushButton>(management_.get(), "oExecCalibrationBtn");
        // The button is enabled even at a limit or on an unsuitable printer: the user learns the
        // reason from the alert after the click.
        ASSERT_TRUE(button->isEnabled());
        // Setting the buttons may have reported the menu too; from here on the list holds what the
        // click causes.
        printerMenu_.clear();
        QTest::mouseClick(button, Qt::LeftButton);

        if (c.alert) {
            EXPECT_EQ(ui_.alertTexts(), QStringList{c.alert});
            EXPECT_TRUE(launches().empty()) << "nothing started";
            // A refused start must not leave the printer menu off; not touching it is fine as
            // well.
            EXPECT_TRUE(printerMenu_.empty() || printerMenu_.back());
        } else {
            // Ends the test if no stub has written its arguments, since the first entry is read
            // next.
            ASSERT_TRUE(waitFor([&] { return launches().size() == 1; }));
            const QStringList got = launches().begin()->second;
            const QString id = selected_;
            QStringList want;
            if (c.button == Chart) {
                want = {"-f", id, "-m", "m", "-l", "Room 2; $(touch x) & 'B'"};
            } else {
                // The whole vector is compared, so order, spelling and number of arguments count.
                // Some expected values come from the registry itself.
                want = {"-id",       id,
                        "-type",     reg_->connectionType(id),
                        "-name",     reg_->connectionName(id),
                        "-serial",   "SN 7",
                        "-devmodel", reg_->printerDeviceName(id),
                        "-mode",     c.button == Calibrate ? "cal" : "col",
                        "-group",    c.standAlone ? "sa" : "lg",
                        "-paper",    "7"};
                // Pins two of those values to known text, as an empty answer from the registry
                // would agree with itself. This works because the runner cases that start are on
                // the IPv4 printer.
                EXPECT_EQ(reg_->connectionType(id), "IPv4");
                EXPECT_EQ(reg_->connectionName(id), "127.0.0.2");
            }
            EXPECT_EQ(got, want);
            EXPECT_TRUE(ui_.alertTexts().isEmpty()) << ui_.alertTexts().join(',').toStdString();
            EXPECT_EQ(printerMenu_, std::vector<bool>{false}) << "printer menu off at the start";
            EXPECT_FALSE(button->isEnabled());
            EXPECT_EQ(ui_.shown(orv::test::Shown::Kind::Deactivate).size(), 1u);
        }
        // Ended before the next case, whose counts start from its own companions.
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(5000);
        }
        running_.clear();
    }
}

TEST_F(Companions, MissingCompanionStartsNothing) {
    // Removed after the views were built, so it is the click that finds the program missing.
    fs::remove(runner_);
    fs::remove(wizard_);
    selected_ = queue_;
    measurement_->setMeasurementBtnState();
    management_->setCalibrationBtnState();
    QTest::mouseClick(child<QPushButton>(measurement_.get(), "oChartMeasureBtn"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(management_.get(), "oExecCalibrationBtn"), Qt::LeftButton);
    // Stricter than looking for alerts: a start that succeeds shows one Deactivate entry, and even
    // that must be absent.
    EXPECT_TRUE(ui_.shown().empty());
    EXPECT_TRUE(printerMenu_.empty() || printerMenu_.back());
}

// Follows one record the whole way: from a file through the stub's finish message to the companion
// list, the registry and the row in the management view's table.
TEST_F(Companions, ARunnersLifeReachesTheViewsAndItsRecordTheMediaList) {
    const QString record = QString::fromStdString(root_ + "/record.bin");
    {
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(runnerRecord(42, 4));
    }
    // The stub posts its start, waits at a pipe named after its process id, and then posts its
    // finish with the record. The pipe keeps the runner running for as long as the checks need.
    // The script must be set before the click, as the stub takes over the environment when it
    // starts.
    setenv("NOTIFY_POSTER_SCRIPT_Tamsel",
           ("start 1 @id hold-fifo " + argvDir_ + "/@pid.fifo finish-file 1 @id " +
            record.toStdString())
               .c_str(),
           1);
    selected_ = ipv4_;
    management_->makeCalibrationPaperList(true);
    ASSERT_TRUE(management_->paperList().isEmpty()) << "nothing calibrated yet";
    management_->setCalibrationBtnState();
    QTest::mouseClick(child<QPushButton>(management_.get(), "oExecCalibrationBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return apps_->ProcessCount(app::kProcessTypeCalibration) == 1; }));
    // One stub has been started in this test, so the first entry is the runner.
    const qint64 pid = launches().begin()->first;

    // Running: no colour check and no second calibration for this printer,
    // the printer menu stays off; the other printer may still be checked.
    measurement_->setMeasurementBtnState();
    management_->setCalibrationBtnState();
    EXPECT_FALSE(child<QPushButton>(measurement_.get(), "oExecColorCheckBtn")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(management_.get(), "oExecCalibrationBtn")->isEnabled());
    EXPECT_FALSE(printerMenu_.back());
    // Switches the selection for one check: a runner blocks its own printer, not the others.
    selected_ = queue_;
    measurement_->setMeasurementBtnState();
    EXPECT_TRUE(child<QPushButton>(measurement_.get(), "oExecColorCheckBtn")->isEnabled());
    selected_ = ipv4_;

    // A finish from this test process (neither started by the console nor
    // one of its programs) for the other printer is not believed.
    QByteArray forged = runnerRecord(42, 2);
    // Sent before the real runner is let go, so a message that was believed could show by the time
    // the real one is applied. Its state 2 differs from the queue printer's 0, so taking it over
    // would be seen.
    ASSERT_TRUE(app::AppsOperator::postFinished(app::kProcessTypeCalibration, queue_, &forged));
    release(pid);
    // State 4 comes from the record alone, so it marks the moment the real finish was applied.
    ASSERT_TRUE(waitFor([&] { return reg_->PrinterListState(ipv4_) == 4; }));
    EXPECT_EQ(reg_->PrinterListState(queue_), 0) << "the forged finish changed nothing";
    EXPECT_EQ(reg_->PrinterLoadedMediaTypeEx(queue_), 7);
    EXPECT_EQ(reg_->PrinterLoadedMediaTypeEx(ipv4_), 42);
    // Ends the test on any other size, because the first entry is read next.
    ASSERT_EQ(management_->paperList().size(), 1);
    EXPECT_EQ(management_->paperList()[0].toMap().value(kPM_CiPaperKindKey).toString(), "Glossy");
    auto* table = child<QTableView>(management_.get(), "oCalibrationTblView");
    EXPECT_EQ(cellText(table, 0, 1), "Glossy");
    EXPECT_TRUE(cellData(table, 0, 0, kCurrentPaperRole).toBool()) << "the loaded paper";
    EXPECT_EQ(apps_->ProcessCount(app::kProcessTypeCalibration), 0);
    EXPECT_TRUE(child<QPushButton>(management_.get(), "oExecCalibrationBtn")->isEnabled());
}

TEST_F(Companions, EndedStubIsDroppedAtTheNextCount) {
    startRunning(app::kProcessTypeWizard, ipv4_);
    ASSERT_TRUE(waitFor([&] { return apps_->ProcessCount(app::kProcessTypeWizard) == 1; }));
    printerMenu_.clear();
    measurement_->setMeasurementBtnState();
    // While a companion runs, this view does not report the menu at all, neither on nor off.
    EXPECT_TRUE(printerMenu_.empty()) << "not turned on while one runs";
    // On Unix this is SIGKILL, so the stub has no chance to post a finish. The wait below also
    // reaps it; until then its process id would still exist.
    running_[0]->kill();
    ASSERT_TRUE(running_[0]->waitForFinished(5000));
    // Drops whatever came in up to now, so that exactly one true can be expected from the next
    // call.
    printerMenu_.clear();
    measurement_->setMeasurementBtnState();
    EXPECT_EQ(apps_->ProcessCount(app::kProcessTypeWizard), 0);
    EXPECT_EQ(printerMenu_, std::vector<bool>{true});
}

// A companion killed before it could say it finished still gives back the
// printer menu and the buttons, without anything else asking for a count.
TEST_F(Companions, KilledCompanionFreesThePrinterMenuByItself) {
    for (int type : {app::kProcessTypeWizard, app::kProcessTypeCalibration}) {
        SCOPED_TRACE(type);
        // Drops the QProcess of the round before, which has already ended, so index 0 is this
        // round's companion.
        running_.clear();
        startRunning(type, ipv4_);
        ASSERT_TRUE(waitFor([&] { return apps_->ProcessCount(type) == 1; }));
        printerMenu_.clear();
        running_[0]->kill();
        ASSERT_TRUE(running_[0]->waitForFinished(5000));
        // No view is refreshed and no count is asked for between the kill and this wait. As the
        // test before shows, those calls notice an ended companion themselves and would hide that
        // the views were not told.
        ASSERT_TRUE(waitFor([&] { return !printerMenu_.empty() && printerMenu_.back(); }))
            << "the views followed the companion's end";
        EXPECT_EQ(apps_->ProcessCount(type), 0);
    }
}

TEST_F(Companions, ManagementButtonsFollowListStateRunnerAndUnit) {
    struct Case {
        int listState;
        bool runnerHere, unit;
        bool update, calibrate, schedule, menuOn;
    };
    // State 3 is kept until the registry is loaded again: it comes last.
    const Case cases[] = {
        {0, false, true, true, true, true, true},     {0, false, false, true, true, false, true},
        {5, false, true, false, false, false, false}, {1, true, true, true, false, false, false},
        {3, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.listState) + (c.runnerHere ? " runner" : "") +
                     (c.unit ? " unit" : ""));
        printerMenu_.clear();
        reg_->setPrinterListState(c.listState, ipv4_);
        reg_->setPrinterBasicInformation(basicInfo(c.unit), ipv4_);
        if (c.runnerHere) {
            // Started for the selected printer this time, since a runner elsewhere would leave the
            // buttons alone.
            startRunning(app::kProcessTypeCalibration, ipv4_);
            ASSERT_TRUE(waitFor([&] { return apps_->ProcessCount(1) == 1; }));
        }
        // A child of a window that is not shown reports itself as not visible, so without this the
        // schedule check would be false in each row.
        management_->show();
        management_->setCalibrationBtnState();

        EXPECT_EQ(child<QPushButton>(management_.get(), "oUpdateBtn")->isEnabled(), c.update);
        EXPECT_EQ(child<QPushButton>(management_.get(), "oExecCalibrationBtn")->isEnabled(),
                  c.calibrate);
        auto* schedule = child<QPushButton>(management_.get(), "oSetScheduleBtn");
        // Counts as available only when shown and enabled, so the view may either hide or disable
        // it.
        EXPECT_EQ(schedule->isVisible() && schedule->isEnabled(), c.schedule);
        // No report since the clear counts as off.
        EXPECT_EQ(!printerMenu_.empty() && printerMenu_.back(), c.menuOn);
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(5000);
        }
        running_.clear();
    }
}

} // namespace
