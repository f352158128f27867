// The controller's call pattern and a printer's sessions and job connection,
// over the device-service library with a scripted printer behind it (the
// simulated printer cannot take part of a block or fail a write on cue).

#include "Controller.h"
#include "PrintMonitor.h"
#include "Reachability.h"
#include "dvk_stub_core.h"
#include "linkora_test_support.h"
#include "test_support.h"
#include "usb_fake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <vector>

using pontrel::Controller;
using pontrel::PrinterManager;

namespace {

// Private device-service storage, short lock waits and the scripted core.
void useScriptedCore() {
    // Callers run this helper before Controller::create, so the controller starts with the
    // temporary storage and the scripted core in place.
    setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("pctl").c_str(), 1);
    linkora::test::shortenLockWaits(2);
    dvktest::installStubCore();
}

// A controller whose printer 0 is an IPv4 printer with an address, behind
// the scripted core.
struct ScriptedPrinter : ::testing::Test {
    void SetUp() override {
        useScriptedCore();
        // -1 marks that no job has been started; tests look for a change from it.
        stub().lastJobFlag = -1;
        controller_ = Controller::create();
        ASSERT_NE(controller_, nullptr);
        // Without a pause, tests that make opening fail do not sleep between attempts.
        controller_->dvk().setOpenRetryPause(std::chrono::milliseconds(0));
        const s_prnConnectionInfo info{"IPv4", "127.0.0.1", "S1", nullptr};
        // newPrinter answers the new printer's index, and the first one must be 0 for the lookup
        // on the next line.
        ASSERT_EQ(controller_->newPrinter(&info), 0u);
        // Borrowed from the controller: it must not be used once controller_ has been reset.
        printer_ = controller_->printer(0);
        ASSERT_EQ(printer_->createPrinterAddress(), kPrinterResultSuccess);
    }
    void TearDown() override {
        // Null when a test has already released the controller, or when the setup stopped early.
        if (printer_) {
            printer_->closeAdminPort();
            uint32_t none = 0;
            // Ends a job that a test left open; an abort needs no data, so a null block of size 0
            // will do.
            printer_->jobsend(nullptr, &none, kJobSendFlagAbort);
        }
        // Released before counting, so that sessions and jobs the controller closes on its way out
        // are included. A leak in one of the fixture's tests shows up in the two checks below.
        controller_.reset();
        EXPECT_EQ(stub().openSessions, 0);
        EXPECT_EQ(stub().openJobs, 0);
    }
    // Returns a reference, so setting a field here changes how the scripted printer behaves from
    // the next call on.
    static dvktest::StubPrinter& stub() { return dvktest::stubPrinter(); }

    // Whether another thread can take the handle's lock right now.
    bool lockIsFree() {
        // The mutex is recursive, so the thread that holds it could always take it again and would
        // prove nothing. The try therefore runs on a new thread, which gives the lock back as soon
        // as it has looked.
        return std::async(std::launch::async,
                          [this] {
                              std::unique_lock<std::recursive_mutex> l(controller_->lock(),
                                                                       std::try_to_lock);
                              return l.owns_lock();
                          })
            .get();
    }

    std::unique_ptr<Controller> controller_;
    PrinterManager* printer_ = nullptr;
    // Filler for the jobs; tests send it whole or in parts, and only the byte counts matter.
    std::vector<char> block_ = std::vector<char>(1000, 'j');
};

TEST_F(ScriptedPrinter, PartlyTakenLastBlockKeepsTheJobOpenUntilTheRestIsTaken) {
    stub().takeLimit = 600;
    // The size goes both ways: it holds the bytes offered before the call and the bytes taken
    // after it, here 1000 and then 600.
    uint32_t size = 1000;
    EXPECT_EQ(printer_->jobsend(block_.data(), &size, kJobSendFlagLast), kPrinterResultSuccess);
    EXPECT_EQ(size, 600u);
    // The flag for the last block ends the job only when the block was taken completely. Closing
    // now would lose the remaining 400 bytes.
    EXPECT_TRUE(printer_->isJobOpen());
    EXPECT_EQ(stub().openJobs, 1);

    // Lifts the limit, so the next block is taken whole.
    stub().takeLimit = ~0ull;
    size = 400;
    // The caller goes on where the printer stopped, at offset 600 with 400 bytes left. This
    // completes the block, so the job closes with 600 + 400 = 1000 bytes written.
    EXPECT_EQ(printer_->jobsend(block_.data() + 600, &size, kJobSendFlagLast),
              kPrinterResultSuccess);
    EXPECT_EQ(size, 400u);
    EXPECT_FALSE(printer_->isJobOpen());
    EXPECT_EQ(stub().openJobs, 0);
    EXPECT_EQ(stub().bytesWritten, 1000u);
}

TEST_F(ScriptedPrinter, MoreBlocksShareOneConnectionAndAbortEndsItWithoutSending) {
    uint32_t size = 300;
    EXPECT_EQ(printer_->jobsend(block_.data(), &size, kJobSendFlagMore), kPrinterResultSuccess);
    size = 300;
    EXPECT_EQ(printer_->jobsend(block_.data(), &size, kJobSendFlagMore), kPrinterResultSuccess);
    // Two blocks of 300 bytes went through a single job, which stays open because neither was
    // marked as the last.
    EXPECT_EQ(stub().openJobs, 1);
    EXPECT_EQ(stub().bytesWritten, 600u);

    size = 300;
    // The abort is given 300 bytes on purpose; the count below must stay at 600, because an abort
    // closes the job without looking at the data.
    EXPECT_EQ(printer_->jobsend(block_.data(), &size, kJobSendFlagAbort), kPrinterResultSuccess);
    EXPECT_FALSE(printer_->isJobOpen());
    EXPECT_EQ(stub().openJobs, 0);
    EXPECT_EQ(stub().bytesWritten, 600u);
}

TEST_F(ScriptedPrinter, AbortWithoutAnOpenJobOpensAndSendsNothing) {
    // A full block is offered to show that an abort ignores it even when there is no job to end.
    uint32_t size = 1000;
    EXPECT_EQ(printer_->jobsend(block_.data(), &size, kJobSendFlagAbort), kPrinterResultSuccess);
    EXPECT_EQ(stub().lastJobFlag, -1); // no job was started
    EXPECT_EQ(stub().bytesWritten, 0u);
    EXPECT_FALSE(printer_->isJobOpen());
}

TEST_F(ScriptedPrinter, FailedBlocksAreReportedAndLeaveNoJobOpen) {
    // The rows fail at different stages: the write after a job was started, the start itself, and
    // the argument check before a start is tried. The result codes differ accordingly, but the job
    // is closed in all three.
    const struct {
        const char* what;
        int32_t jobStartError;
        int32_t jobWriteError;
        bool nullData;
        int32_t result;
        bool started;
    } rows[] = {
        {"write refused", 0, 1, false, kPrinterResultFailed, true},
        {"job not started", 1, 0, false, kPrinterResultNoConnection, true},
        {"null block", 0, 0, true, kPrinterResultBadArgument, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        stub().jobStartError = r.jobStartError;
        stub().jobWriteError = r.jobWriteError;
        // Set back for each row, so that a start recorded by an earlier row does not count for
        // this one.
        stub().lastJobFlag = -1;
        uint32_t size = 1000;
        EXPECT_EQ(printer_->jobsend(r.nullData ? nullptr : block_.data(), &size, kJobSendFlagMore),
                  r.result);
        // A start that fails still records its flag, so "started" here means that starting was
        // attempted.
        EXPECT_EQ(stub().lastJobFlag != -1, r.started);
        EXPECT_FALSE(printer_->isJobOpen());
        EXPECT_EQ(stub().openJobs, 0);
    }
    // Cleared so that the scripted errors do not reach the teardown.
    stub().jobStartError = 0;
    stub().jobWriteError = 0;
}

TEST_F(ScriptedPrinter, OpeningAgainKeepsTheOneSession) {
    EXPECT_EQ(printer_->openAdminPort(), kPrinterResultSuccess);
    // Opening is not counted: the second call finds the session and succeeds without starting
    // another, so one close is enough and a further close is harmless.
    EXPECT_EQ(printer_->openAdminPort(), kPrinterResultSuccess);
    EXPECT_EQ(stub().openSessions, 1);
    EXPECT_EQ(printer_->closeAdminPort(), kPrinterResultSuccess);
    EXPECT_EQ(printer_->closeAdminPort(), kPrinterResultSuccess);
    EXPECT_EQ(stub().openSessions, 0);

    // Without an address there is nothing to connect to, so opening fails even though the printer
    // object still exists.
    printer_->disposePrinterAddress();
    EXPECT_EQ(printer_->openAdminPort(), kPrinterResultNoConnection);
}

TEST_F(ScriptedPrinter, ExceptionInsideTheCallReleasesTheLockAndClosesTheSession) {
    bool sessionDuringWork = false;
    // The first argument asks for a session around the work. The call takes the lock, opens the
    // session, runs the lambda, and must undo both steps however the lambda ends.
    const int32_t rc = controller_->withSession(1, [&](PrinterManager& p) -> int32_t {
        // Recorded before the throw and checked afterwards, because nothing after the throw in
        // this lambda runs.
        sessionDuringWork = p.isAdminOpen() && stub().openSessions == 1;
        throw std::runtime_error("printer object failed");
    });
    // The exception stops at this call and becomes a result code, so callers have only a number to
    // handle.
    EXPECT_EQ(rc, kPrinterResultException);
    EXPECT_TRUE(sessionDuringWork);
    EXPECT_FALSE(printer_->isAdminOpen());
    EXPECT_EQ(stub().openSessions, 0);
    EXPECT_TRUE(lockIsFree());

    // Without openflag the same boundary holds, with no session involved.
    EXPECT_EQ(controller_->withLock([](PrinterManager&) -> int32_t { throw std::bad_alloc(); }),
              kPrinterResultException);
    EXPECT_TRUE(lockIsFree());
}

TEST_F(ScriptedPrinter, SessionThatDoesNotOpenSkipsTheWork) {
    // Makes the session fail to open; the work must then be skipped, not run without a connection.
    stub().openError = 1;
    bool ran = false;
    EXPECT_EQ(controller_->withSession(1,
                                       [&](PrinterManager&) {
                                           ran = true;
                                           return 0;
                                       }),
              kPrinterResultNoConnection);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(printer_->isAdminOpen());
    // The early way out has to release the lock as well, or calls from other threads would block.
    EXPECT_TRUE(lockIsFree());
    stub().openError = 0;
}

TEST_F(ScriptedPrinter, OneCallSessionLeavesTheCallersSessionOpen) {
    ASSERT_EQ(printer_->openAdminPort(), kPrinterResultSuccess);
    // The session was open before the call, so the call uses it and must not close it at the end.
    // Closing it would cut off a caller in the middle of its own sequence.
    EXPECT_EQ(controller_->withSession(1, [](PrinterManager&) { return 0; }), 0);
    EXPECT_TRUE(printer_->isAdminOpen());
    EXPECT_EQ(stub().openSessions, 1);
}

TEST_F(ScriptedPrinter, ReleasingTheHandleClosesWhatTheCallerLeftOpen) {
    ASSERT_EQ(printer_->openAdminPort(), kPrinterResultSuccess);
    uint32_t size = 10;
    ASSERT_EQ(printer_->jobsend(block_.data(), &size, kJobSendFlagMore), kPrinterResultSuccess);
    // One session and one job are open at this point, so the zeros after the reset are the result
    // of the release itself.
    EXPECT_EQ(stub().openSessions, 1);
    EXPECT_EQ(stub().openJobs, 1);
    // Cleared before the controller goes away, so that the teardown does not use a dangling
    // pointer.
    printer_ = nullptr;
    controller_.reset();
    EXPECT_EQ(stub().openSessions, 0);
    EXPECT_EQ(stub().openJobs, 0);
}

// A ping that answers after 0.3 s and logs its arguments, one run a line.
struct StubPing {
    std::string dir = orv::test::makeTempDir("ping");
    // Built from dir, which must stay declared above it because members are initialised in
    // declaration order.
    std::string log = dir + "/runs";
    StubPing() {
        const std::string path = dir + "/ping";
        // The script logs its arguments before it sleeps, so a run is recorded even when the
        // caller stops waiting before the answer.
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" >> " << log
                            << "\nsleep 0.3\necho '64 bytes from 10.0.0.8: icmp_seq=1'\n";
        std::system(("chmod +x " + path).c_str());
        auto& settings = pontrel::reachabilitySettings();
        settings.pingPath = path;
        // The time-outs passed to the check count steps of this length: 10 steps make 1 s, 1 step
        // makes 0.1 s.
        settings.waitStep = std::chrono::milliseconds(100);
    }
    // Puts the default settings back, so that later tests do not use the stub's path.
    ~StubPing() { pontrel::reachabilitySettings() = pontrel::ReachabilitySettings(); }
    // The runs so far, one line each.
    std::string runs() const {
        // Before the first run there is no log file, and the result is then an empty text.
        std::ifstream in(log);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(ScriptedPrinter, ReachabilityPicksTheFamilyAndItsTimeOut) {
    StubPing ping;
    // 10 waits (1 s) outlast the stub's answer, 1 wait (0.1 s) does not.
    const struct {
        const char* address;
        int16_t v4TimeOut;
        int16_t v6TimeOut;
        bool reached;
        const char* run;
    } rows[] = {
        {"10.0.0.8", 10, 1, true, "-4 -n -c 3 10.0.0.8\n"},
        {"10.0.0.8", 1, 10, false, "-4 -n -c 3 10.0.0.8\n"},
        {"fe80::1", 1, 10, true, "-6 -n -c 3 fe80::1\n"},
        {"fe80::1", 10, 1, false, "-6 -n -c 3 fe80::1\n"},
        {"-c1", 10, 10, false, ""}, // an option is never handed to ping
    };
    // The two time-outs are swapped between rows with the same address. Only the one for the
    // address's own family may decide: "fe80::1" with 1 and 10 is reached, with 10 and 1 it is
    // not.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        // The log grows from row to row, so only the text added after this point is compared.
        const std::string before = ping.runs();
        EXPECT_EQ(PrinterManager::checkBonjourWithIP(r.address, r.v4TimeOut, r.v6TimeOut),
                  r.reached);
        EXPECT_EQ(ping.runs().substr(before.size()), r.run);
    }
    // Printer 0 is the IPv4 printer 127.0.0.1; a Bonjour printer is never pinged.
    EXPECT_TRUE(printer_->checkWithIP(10, 1));
    const s_prnConnectionInfo bonjour{"Bonjour", "Lmx Model A (lab)", "", nullptr};
    // Built directly on the controller's device service and not added to its list, so it ends with
    // this test, before the controller does.
    PrinterManager other(&bonjour, &controller_->dvk());
    const std::string before = ping.runs();
    EXPECT_FALSE(other.checkWithIP(10, 10));
    EXPECT_EQ(ping.runs(), before);
}

TEST_F(ScriptedPrinter, PrintMonitorRecordsPrinterZeroOnce) {
    printer_->launchValkore("Lmx_Model_A");
    printer_->launchValkore("Lmx_Model_A");
    // Both launches name the same printer, so the IPv4 list must hold one entry, not two.
    auto list = pontrel::printerListOfValkorePlist(kPrinterInterfaceIPv4);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
}

// Three attached units of one model, serials S1 to S3, behind the scripted
// printer; each session answers the serial its unit's address names.
struct AttachedUnits : ::testing::Test {
    void SetUp() override {
        useScriptedCore();
        for (const char* serial : {"S1", "S2", "S3"}) {
            backend_.addPrinter(std::string("MFG:Orvane;MDL:Lmx Model A;SERN:") + serial + ";");
        }
        // Shares its serial with a unit of model A, so a serial alone does not identify a unit;
        // the model has to match as well.
        backend_.addPrinter("MFG:Orvane;MDL:Lmx Model B;SERN:S2;");
        controller_ = Controller::create();
        ASSERT_NE(controller_, nullptr);
        controller_->dvk().setOpenRetryPause(std::chrono::milliseconds(0));
    }
    void TearDown() override {
        controller_.reset();
        EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
    }
    // A printer for a USB description of model A with `serial`.
    PrinterManager* usbPrinter(const char* serial) {
        const s_prnConnectionInfo info{"USB", "Lmx Model A", serial, nullptr};
        // newPrinter gives an index and the lookup turns it into a pointer that the controller
        // owns, so the result must not be deleted or kept past the controller.
        return controller_->printer(controller_->newPrinter(&info));
    }
    usbfake::Backend backend_;
    // Holds a pointer to backend_ and must stay declared after it, since members are destroyed in
    // reverse order and the scope has to end first.
    usbfake::BackendScope scope_{&backend_};
    std::unique_ptr<Controller> controller_;
};

TEST_F(AttachedUnits, StoredSerialPicksTheUnitAmongItsModel) {
    // Units are asked in the order they were added: S1 matches at the first, S3 needs three
    // sessions, and S9 matches none of the three and leaves no address.
    const struct {
        const char* serial;
        int32_t result;
        int sessions; // at least one per unit asked for its serial
        bool address;
    } rows[] = {
        {"S3", kPrinterResultSuccess, 3, true},
        {"S1", kPrinterResultSuccess, 1, true},
        {"S9", kPrinterResultNoConnection, 3, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.serial);
        // Zeroed per row, because the counter adds up all sessions started so far.
        dvktest::stubPrinter().sessionsStarted = 0;
        PrinterManager* p = usbPrinter(r.serial);
        EXPECT_EQ(p->createPrinterAddress(), r.result);
        // A lower bound only, so that additional sessions for one unit do not fail the test.
        EXPECT_GE(dvktest::stubPrinter().sessionsStarted, r.sessions);
        EXPECT_EQ(p->isAddressCreated(), r.address);
        // The sessions used to ask for serials must be closed again, whether or not a unit
        // matched.
        EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
        if (r.address) {
            // The kept address reaches that unit: its session answers the serial.
            ASSERT_EQ(p->openAdminPort(), kPrinterResultSuccess);
            s_searchPrnterInfo model{};
            // Reads the serial from the open session and not from the stored description, which
            // would match even if the address led to another unit.
            EXPECT_EQ(printerModelAndNumber(p->status(), &model), kPrinterResultSuccess);
            EXPECT_STREQ(model.serial, r.serial);
            p->closeAdminPort();
        }
    }
}

TEST_F(AttachedUnits, UsbConnectionInUseStopsTheSearch) {
    PrinterManager* holder = usbPrinter("S1");
    ASSERT_EQ(holder->createPrinterAddress(), kPrinterResultSuccess);
    // This open session is what keeps the USB connection in use during the second search.
    ASSERT_EQ(holder->openAdminPort(), kPrinterResultSuccess);
    // Zeroed after the holder has searched and opened, so the zero expected below covers the
    // second search alone.
    dvktest::stubPrinter().sessionsStarted = 0;
    PrinterManager* other = usbPrinter("S2");
    // Has its own result code, so a caller can tell a busy connection from a unit that was not
    // found. The search gives up before it starts a session.
    EXPECT_EQ(other->createPrinterAddress(), kPrinterResultUSBInUse);
    EXPECT_EQ(dvktest::stubPrinter().sessionsStarted, 0);
    EXPECT_FALSE(other->isAddressCreated());
    holder->closeAdminPort();
}

TEST(ControllerWithoutPrinter, AnswersOneWithoutRunningTheWork) {
    useScriptedCore();
    auto controller = Controller::create();
    ASSERT_NE(controller, nullptr);
    bool ran = false;
    // No printer was added, so there is none to hand to the work. The call answers with its own
    // result code, and asking for a session makes no difference.
    EXPECT_EQ(controller->withSession(1,
                                      [&](PrinterManager&) {
                                          ran = true;
                                          return 0;
                                      }),
              kPrinterResultNoPrinter);
    EXPECT_FALSE(ran);
}

} // namespace
