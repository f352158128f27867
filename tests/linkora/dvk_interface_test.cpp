// The DVK_ administration and job interface over a scripted printer, with
// real processes made by fork() for the shared USB queue.

#include "DVKLibrary/CLibAdminThread.h"
#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_storage.h"
#include "dvk_stub_core.h"
#include "fork_child.h"
#include "linkora/DVKLibrary.h"
#include "linkora_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <unistd.h>

using namespace dvk;
using dvktest::Child;

namespace {

// Gives each test its own storage directory, short lock and wait limits, and the scripted core.
// Children made by fork() inherit the directory and so share state with their parent. TearDown
// requires that each context was closed and the shared state dropped, so a test that forgets a
// close fails there.
struct Interface : ::testing::Test {
    void SetUp() override {
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvki").c_str(), 1);
        // Set again for each test, since some tests lower single limits further.
        auto& t = dvkTimeouts();
        t.tableLock = t.bodyLock = t.queueLock = t.completionLock = 2;
        t.completionWait = 3;
        t.workerHandover = 3;
        dvktest::installStubCore();
    }
    void TearDown() override {
        EXPECT_EQ(processState().openCount, 0u);
        EXPECT_EQ(processState().sharedInfo.load(), nullptr);
    }
};

// Each number makes a separate printer, as usb(1) ends in "serial=S1". The caller releases the
// address.
CLibPrinterAddress* usb(int n) {
    std::string uri = "usb://Orvane/Stub?serial=S" + std::to_string(n);
    return CLibPrinterAddress::initWithConnectionType(kConnectionUSB, "Stub", uri);
}

CLibPrinterAddress* lpr(int n) {
    std::string uri = "lpr://10.0.0." + std::to_string(n);
    return CLibPrinterAddress::initWithConnectionType(kConnectionLPR, "Net", uri);
}

// A get of the scripted core's model and the pid that served it.
struct Tickets : linkora::test::Tickets {
    Tickets() {
        // A get is asked for by putting the wanted attribute and its type into the request ticket.
        DVK_TicketSetAttribute(request, "ComponentModel", kDVKTypeCString);
        DVK_TicketSetAttribute(request, "ServedBy", kDVKTypeSInt32);
    }
    // The fallback 0 is not the pid of any test process, so an absent answer cannot pass for a
    // served one.
    int32_t servedBy() const { return responseNumber("ServedBy", 0); }
};

TEST_F(Interface, VersionNumbers) {
    // The first number goes into the high byte, and up to two digits after the dot fill the low
    // byte from the left. "3.41" gives 0x0341 and "3.4" gives 0x0340; "3.4.1" also gives 0x0340,
    // because the part after a second dot is dropped.
    const struct {
        const char* text;
        int32_t number;
    } cases[] = {{"1.2", 0x0120}, {"3.41", 0x0341}, {"3.4", 0x0340}, {"3.4.1", 0x0340},
                 {"3", 0x0300},   {"", 0},          {"2.", 0x0200}};
    for (const auto& c : cases) {
        EXPECT_EQ(versionNumberFromString(c.text), c.number) << c.text;
    }
    EXPECT_NE(DVK_GetVersion(), 0);
    EXPECT_EQ(DVK_Initialize(), 0);
}

TEST_F(Interface, ArgumentsAndContextTypes) {
    CLibContext* c = nullptr;
    auto* a = lpr(1);
    Tickets t;
    EXPECT_EQ(DVK_AdminOpen(nullptr, a), kDVKBadParameter);
    EXPECT_EQ(DVK_AdminOpen(&c, nullptr), kDVKBadParameter);
    auto* noUri = CLibPrinterAddress::initWithConnectionType(kConnectionBonjour, "x", std::nullopt);
    // With no stored URI and a resolver that finds nothing, the open has no printer to go to and
    // answers kDVKNoDeviceURI.
    setBonjourResolverForTesting([](const char*) { return orv::pl::Ref<orv::pl::Dictionary>(); });
    EXPECT_EQ(DVK_AdminOpen(&c, noUri), kDVKNoDeviceURI);
    EXPECT_EQ(processState().sharedInfo.load(), nullptr); // before any set-up
    EXPECT_EQ(DVK_AdminGetInfo(nullptr, t.request, t.response), kDVKBadParameter);
    EXPECT_EQ(DVK_AdminClose(nullptr), kDVKBadParameter);
    EXPECT_EQ(DVK_JobClose(nullptr, 0, nullptr), kDVKBadParameter);

    CLibContext* job = nullptr;
    // A starting value other than 0 proves that a successful open writes the sub-code.
    uint32_t sub = 99;
    ASSERT_EQ(DVK_JobOpen(&job, a, nullptr, &sub), 0);
    EXPECT_EQ(sub, 0u);
    ASSERT_EQ(DVK_AdminOpen(&c, a), 0);
    // Administration and job contexts have the same C++ type, so only a check at run time can tell
    // them apart. Each function must refuse the other kind and leave that context open.
    EXPECT_EQ(DVK_AdminGetInfo(job, t.request, t.response), kDVKWrongContext);
    EXPECT_EQ(DVK_AdminSetInfo(job, t.request, t.response), kDVKWrongContext);
    EXPECT_EQ(DVK_AdminClose(job), kDVKWrongContext);
    EXPECT_EQ(DVK_JobClose(c, 0, nullptr), kDVKWrongContext);
    uint8_t byte = 0;
    uint32_t len = 1;
    EXPECT_EQ(DVK_JobSend(c, &byte, &len, 0, nullptr), kDVKWrongContext);
    EXPECT_EQ(DVK_JobSend(job, &byte, &len, 0, nullptr), 0); // the job context stays usable
    EXPECT_EQ(DVK_AdminGetInfo(c, t.request, nullptr), kDVKBadParameter);
    EXPECT_EQ(DVK_AdminGetInfo(c, t.request, t.response), 0);
    // A network printer has no shared queue, so the get is served inside this process.
    EXPECT_EQ(t.servedBy(), getpid());
    EXPECT_EQ(DVK_AdminClose(c), 0);
    EXPECT_EQ(DVK_JobClose(job, 0, nullptr), 0);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
    EXPECT_EQ(dvktest::stubPrinter().openJobs, 0);
    noUri->release();
    a->release();
}

TEST_F(Interface, SeventeenthPrinterAndSetUpAgain) {
    std::vector<CLibContext*> open;
    std::vector<CLibPrinterAddress*> addresses;
    for (int i = 1; i <= 17; ++i) {
        addresses.push_back(lpr(i));
    }
    // Sixteen different printers fill the table; the seventeenth finds no free record.
    for (int i = 0; i < 16; ++i) {
        CLibContext* c = nullptr;
        ASSERT_EQ(DVK_AdminOpen(&c, addresses[i]), 0);
        open.push_back(c);
    }
    // Starts as a non-null pointer to show that a failed open stores null. The open count must
    // stay at 16 as well.
    CLibContext* c = reinterpret_cast<CLibContext*>(1);
    EXPECT_EQ(DVK_AdminOpen(&c, addresses[16]), kDVKTableFull);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(processState().openCount, 16u);
    for (auto* o : open) {
        EXPECT_EQ(DVK_AdminClose(o), 0);
    }
    EXPECT_EQ(processState().sharedInfo.load(), nullptr);
    // After the last close the next open sets the state up again.
    ASSERT_EQ(DVK_AdminOpen(&c, addresses[16]), 0);
    EXPECT_EQ(DVK_AdminClose(c), 0);
    for (auto* a : addresses) {
        a->release();
    }
}

// A owns the USB queue; B's get is served by A's worker through ticket files;
// after A's last close B's next get makes B the owner.
TEST_F(Interface, SecondProcessIsServedByTheOwnersWorkerThenTakesOver) {
    auto* a = usb(1);
    // The function runs in the child, and its return value becomes the exit code read by wait(): 1
    // for a failed open, 2 for a failed close. The single letters keep the processes in step, so
    // the owner has the queue before this process opens the printer, and keeps it until the first
    // get is served.
    Child owner([&](Child& self) {
        CLibContext* c = nullptr;
        if (DVK_AdminOpen(&c, a) != 0) {
            return 1;
        }
        self.tell('o');
        self.await(); // B has been served
        int rc = DVK_AdminClose(c);
        self.tell('c');
        return rc == 0 ? 0 : 2;
    });
    ASSERT_EQ(owner.hear(), 'o');
    CLibContext* c = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&c, a), 0);
    // Two processes have the printer open, yet the count is 1: it counts printers, not contexts.
    EXPECT_EQ(DVK_GetConnectionCount("USB"), 1u);
    {
        Tickets t;
        ASSERT_EQ(DVK_AdminGetInfo(c, t.request, t.response), 0);
        EXPECT_EQ(t.servedBy(), owner.pid);
    }
    owner.send('g');
    // Waits until the owner has finished closing. A get sent earlier could still be served by the
    // owner's worker.
    ASSERT_EQ(owner.hear(), 'c');
    {
        Tickets t;
        ASSERT_EQ(DVK_AdminGetInfo(c, t.request, t.response), 0);
        // The context opened before the handover stays valid, and its next get is served by this
        // process as the new owner.
        EXPECT_EQ(t.servedBy(), getpid());
    }
    EXPECT_EQ(owner.wait(), 0);
    EXPECT_EQ(DVK_AdminClose(c), 0);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
    a->release();
}

// A is killed while it owns the queue and holds the record's body lock; B
// recovers the lock at once, takes the queue over and loses no request.
TEST_F(Interface, OwnerKilledWhileHoldingALock) {
    auto* a = usb(2);
    Child owner([&](Child& self) {
        CLibContext* c = nullptr;
        if (DVK_AdminOpen(&c, a) != 0) {
            return 1;
        }
        c->deviceInfo->lock(); // and never lets go
        self.tell('l');
        // Keeps the child alive with the lock held until the signal ends it.
        for (;;) {
            pause();
        }
    });
    ASSERT_EQ(owner.hear(), 'l');
    auto& t = dvkTimeouts();
    // Shortens the wait for a lock that a living process will not give up. The limit stays in
    // force for the open after the kill, so recovery has to fit within it too.
    t.bodyLock = 0.3;
    CLibContext* c = nullptr;
    EXPECT_EQ(DVK_AdminOpen(&c, a), kDVKBusy); // a live holder is never broken
    kill(owner.pid, SIGKILL);
    // Reaps the child. A killed process keeps its pid until it has been waited for.
    owner.wait();
    ASSERT_EQ(DVK_AdminOpen(&c, a), 0);
    for (int i = 0; i < 3; ++i) {
        Tickets tk;
        ASSERT_EQ(DVK_AdminGetInfo(c, tk.request, tk.response), 0);
        EXPECT_EQ(tk.servedBy(), getpid());
    }
    // The shared record must name this process as owner, in place of the dead one.
    EXPECT_EQ(c->deviceInfo->record()->queueOwner, int32_t(getpid()));
    EXPECT_EQ(DVK_AdminClose(c), 0);
    a->release();
}

TEST_F(Interface, ConnectionCountSetsUpAndTearsDown) {
    auto* a = usb(3);
    auto* b = usb(4);
    // The child opens two different printers, so this process can read a count of 2 without having
    // a context of its own.
    Child other([&](Child& self) {
        CLibContext *x = nullptr, *y = nullptr;
        if (DVK_AdminOpen(&x, a) != 0 || DVK_AdminOpen(&y, b) != 0) {
            return 1;
        }
        self.tell('o');
        self.await();
        return DVK_AdminClose(x) == 0 && DVK_AdminClose(y) == 0 ? 0 : 2;
    });
    ASSERT_EQ(other.hear(), 'o');
    EXPECT_EQ(DVK_GetConnectionCount("USB"), 2u);
    // The count needs the shared state only while it runs. With no context open here, the state
    // must be gone again afterwards.
    EXPECT_EQ(processState().sharedInfo.load(), nullptr);
    // A kind without a connection count, or a null kind, gives this value rather than 0, which
    // would read as no connections.
    EXPECT_EQ(DVK_GetConnectionCount("Rendezvous"), 0x7fffffffu);
    EXPECT_EQ(DVK_GetConnectionCount(nullptr), 0x7fffffffu);
    EXPECT_EQ(processState().sharedInfo.load(), nullptr);
    other.send('x');
    EXPECT_EQ(other.wait(), 0);
    a->release();
    b->release();
}

TEST_F(Interface, TwoContextsOfOneProcessShareTheWorker) {
    auto* a = usb(5);
    CLibContext *x = nullptr, *y = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&x, a), 0);
    ASSERT_EQ(DVK_AdminOpen(&y, a), 0);
    // The second open joins the session already running for this printer, and portCount records
    // how many contexts use it.
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 1);
    EXPECT_EQ(processState().multiDeviceControlInfo.begin()->second.portCount, 2u);
    EXPECT_EQ(DVK_AdminClose(x), 0);
    EXPECT_EQ(processState().multiDeviceControlInfo.begin()->second.portCount, 1u);
    // Closing the first context must not stop the worker, since the second still needs it for
    // these three calls.
    Tickets t;
    EXPECT_EQ(DVK_AdminGetInfo(y, t.request, t.response), 0);
    EXPECT_EQ(DVK_AdminSetInfo(y, t.request, t.response), 0);
    EXPECT_EQ(DVK_AdminControlInfo(y, t.request, t.response), 0);
    // A USB job while this process owns the queue is refused.
    CLibContext* job = nullptr;
    EXPECT_EQ(DVK_JobOpen2(&job, a, nullptr, nullptr, 9100, 2), kDVKBusy);
    EXPECT_EQ(DVK_AdminClose(y), 0);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
    a->release();
}

// A close whose cross-process locks time out still ends this process's
// own session and releases the context.
TEST_F(Interface, CloseEndsTheSessionWhenTheTableLockTimesOut) {
    auto* a = lpr(11);
    CLibContext* c = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&c, a), 0);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 1);
    Child holder([&](Child& self) {
        // The child opens the table by its group name and holds the lock until told to go on. It
        // is forked only after this process has opened its printer, so just the close runs into
        // the lock.
        auto table = CLibSharedInfo::initWithGroupName(kDefaultGroupName);
        if (!table || table->lock() != kSharedOK) {
            return 1;
        }
        self.tell('l');
        self.await();
        return 0;
    });
    ASSERT_EQ(holder.hear(), 'l');
    // Makes the close give up after a fifth of a second instead of two.
    dvkTimeouts().tableLock = 0.2;
    // Busy reports the failed update of the shared table. It does not mean that the context is
    // still open, so the caller must not close it again.
    EXPECT_EQ(DVK_AdminClose(c), kDVKBusy);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
    EXPECT_EQ(processState().openCount, 0u);
    holder.send('x');
    EXPECT_EQ(holder.wait(), 0);
    a->release();
}

TEST_F(Interface, BridgeResults) {
    auto& p = dvktest::stubPrinter();
    // This URI has no scheme in front of the address. The open refuses it with the memory code,
    // although no allocation failed.
    auto* noScheme = CLibPrinterAddress::initWithConnectionType(kConnectionLPR, "x", "10.0.0.1");
    auto* a = lpr(12);
    CoreContextRef core = nullptr;
    EXPECT_EQ(LibConnectorAdminOpen(&core, noScheme), kDVKNoMemory);
    // Core codes 13, 14 and 6 each have a result of their own, while 99 has none and falls to the
    // general kDVKCoreOther.
    const struct {
        int32_t coreCode;
        int32_t result;
    } cases[] = {{13, kDVKCorePrinterRefused},
                 {14, kDVKCoreFileListRefused},
                 {99, kDVKCoreOther},
                 {6, kDVKCoreRefused}};
    for (const auto& c : cases) {
        p.openError = c.coreCode;
        EXPECT_EQ(LibConnectorAdminOpen(&core, a), c.result) << c.coreCode;
        // A failed open must not leave a context pointer behind for the caller to close.
        EXPECT_EQ(core, nullptr);
    }
    p.openError = 0;
    ASSERT_EQ(LibConnectorAdminOpen(&core, a), 0);
    auto t = orv::pl::make<TktLibTicket>();
    EXPECT_EQ(LibConnectorAdminGetInfo(core, t.get(), nullptr), kDVKBadParameter);
    EXPECT_EQ(LibConnectorAdminClose(core), 0);
    EXPECT_EQ(LibConnectorAdminClose(nullptr), kDVKBadParameter);
    EXPECT_EQ(p.openSessions, 0);
    noScheme->release();
    a->release();
}

TEST_F(Interface, JobOpenSubCodes) {
    auto& p = dvktest::stubPrinter();
    auto* a = lpr(7);
    Ticket* ignore = nullptr;
    DVK_TicketCreate(&ignore);
    DVK_TicketSetBoolean(ignore, "IgnoreOffLine", 1);
    // When the job start is refused, the printer's detail code becomes the sub-code only from a
    // limit upward, otherwise 1011 is used. On line the limit lies between 10000, which gives
    // 1011, and 10001, which passes through. Off line it is 0x2000000. A printer that is off line
    // and not ignored gives 1001.
    struct Case {
        const char* what;
        bool online;
        int32_t detail;
        int32_t startError; // core code of the job start
        Ticket* options;
        int32_t result;
        uint32_t subCode;
    } cases[] = {
        {"on line", true, 0, 0, nullptr, 0, 0},
        {"off line", false, 0, 0, nullptr, kDVKPrinterError, 1001},
        {"off line, ignored", false, 0, 0, ignore, 0, 0},
        {"refused, on line, detail 10000", true, 10000, 13, nullptr, kDVKPrinterError, 1011},
        {"refused, on line, detail 10001", true, 10001, 13, nullptr, kDVKPrinterError, 10001},
        {"refused, off line, 0x2000000", false, 0x2000000, 13, ignore, kDVKPrinterError, 0x2000000},
        {"refused, off line, 0x1FFFFFF", false, 0x1FFFFFF, 13, ignore, kDVKPrinterError, 1011},
        {"connection refused", true, 0, 6, nullptr, kDVKCoreRefused, 0}, // from the check
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.online = c.online;
        p.detailCode = c.detail;
        p.jobStartError = c.startError;
        CLibContext* job = nullptr;
        uint32_t sub = 77;
        // The last two arguments are the network port and the USB channel. This printer is on the
        // network, so the core must see 9100 and not 3.
        EXPECT_EQ(DVK_JobOpen2(&job, a, c.options, &sub, 9100, 3), c.result);
        EXPECT_EQ(sub, c.subCode);
        EXPECT_EQ(p.lastJobPort, 9100u);
        // Only the cases that succeed hand back a context to close.
        if (job) {
            EXPECT_EQ(DVK_JobClose(job, 0, nullptr), 0);
        }
        EXPECT_EQ(processState().sharedInfo.load(), nullptr); // detached, torn down
    }
    DVK_TicketDispose(ignore);
    a->release();
}

TEST_F(Interface, JobSendCancelAndClose) {
    auto& p = dvktest::stubPrinter();
    auto* a = lpr(8);
    CLibContext* job = nullptr;
    ASSERT_EQ(DVK_JobOpen(&job, a, nullptr, nullptr), 0);
    EXPECT_EQ(p.lastJobFlag, 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    // The length goes in as the bytes offered and comes back as the bytes taken.
    uint32_t len = 4, sub = 5;
    EXPECT_EQ(DVK_JobSend(job, data, &len, 0, &sub), 0);
    EXPECT_EQ(len, 4u);
    // Nothing taken: on line asks again, off line reports the sub-code.
    p.takeLimit = 0;
    // The previous send wrote its count here, so the length is set again before the next one.
    len = 4;
    EXPECT_EQ(DVK_JobSend(job, data, &len, 0, &sub), 0);
    EXPECT_EQ(sub, 0u);
    p.online = false;
    // Above the off-line limit of 0x2000000, so the detail code is reported unchanged as the
    // sub-code.
    p.detailCode = 0x2000001;
    EXPECT_EQ(DVK_JobSend(job, data, &len, 0, &sub), kDVKPrinterError);
    EXPECT_EQ(sub, 0x2000001u);
    EXPECT_EQ(DVK_JobSend(job, nullptr, &len, 0, &sub), kDVKBadParameter);
    // Cancel takes the address of the handle but leaves the context open; the job still has to be
    // closed. A null argument is accepted as nothing to cancel.
    EXPECT_EQ(DVK_JobCancel(&job), 0);
    EXPECT_EQ(DVK_JobCancel(nullptr), 0);
    const uint64_t before = p.bytesWritten;
    // Lets the scripted printer take data again, so the unchanged byte count shows that the
    // cancelled job itself stopped the send.
    p.takeLimit = ~0ull;
    len = 4;
    EXPECT_EQ(DVK_JobSend(job, data, &len, 0, &sub), kDVKCancelled);
    EXPECT_EQ(p.bytesWritten, before);
    EXPECT_EQ(DVK_JobClose(job, 0, nullptr), 0);
    EXPECT_EQ(p.openJobs, 0);
    a->release();
}

TEST_F(Interface, UsbJobPausesTheWorkerAndGivesTheQueueBack) {
    auto& p = dvktest::stubPrinter();
    auto* a = usb(9);
    CLibContext* job = nullptr;
    uint32_t sub = 9;
    ASSERT_EQ(DVK_JobOpen2(&job, a, nullptr, &sub, 9100, 2), 0);
    EXPECT_EQ(p.lastJobPort, 2u); // the USB channel, not the network port
    // While the job is open this process is entered as the owner of the printer's USB queue.
    EXPECT_EQ(job->deviceInfo->record()->queueOwner, int32_t(getpid()));
    const uint8_t data[3] = {7, 8, 9};
    uint32_t len = 3;
    EXPECT_EQ(DVK_JobSend(job, data, &len, 0, &sub), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(DVK_JobClose(job, 0, &sub), 0);
    EXPECT_EQ(p.openSessions, 0);
    EXPECT_EQ(p.openJobs, 0);
    // Off line at open: nothing left open.
    p.online = false;
    EXPECT_EQ(DVK_JobOpen(&job, a, nullptr, &sub), kDVKPrinterError);
    EXPECT_EQ(sub, 1001u);
    EXPECT_EQ(p.openSessions, 0);
    a->release();
}

// Memory that runs out while an open sets its session up, after the session
// attached to its printer's record, ends the open with the memory code and
// leaves nothing behind: no attachment, no queue use, no session, no call
// keeping the state up. The next open of the same printer is the only one
// attached to the record.
TEST_F(Interface, OpenThatRunsOutOfMemoryLeavesNoAttachment) {
    // Chooses the allocation that fails: the core's context, or the worker that serves the USB
    // queue. The last two USB job cases differ in this alone, so the failure comes once at the
    // worker and once after the worker has started.
    enum Where { kCoreContext, kQueueWorker };
    struct Case {
        const char* what;
        bool job;
        bool usbPrinter;
        Where where;
    } cases[] = {
        {"network administration, core session", false, false, kCoreContext},
        {"network job, status session", true, false, kCoreContext},
        {"USB administration, queue worker", false, true, kQueueWorker},
        {"USB job, queue worker", true, true, kQueueWorker},
        {"USB job, job session after the queue started", true, true, kCoreContext},
    };
    auto open = [](bool job, CLibPrinterAddress* a, CLibContext** c) {
        return job ? DVK_JobOpen(c, a, nullptr, nullptr) : DVK_AdminOpen(c, a);
    };
    // Counts up so that each case has a printer no other case has touched, the first being
    // lpr(21).
    int n = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* a = c.usbPrinter ? usb(++n) : lpr(++n);
        CLibContext* context = reinterpret_cast<CLibContext*>(1);
        if (c.where == kCoreContext) {
            dvktest::failContextAllocationsOnThisThread(true);
        } else {
            // The hook throws in place of the worker's allocation, and the open must turn that
            // exception into kDVKNoMemory.
            setWorkerAllocationHookForTesting([] { throw std::bad_alloc(); });
        }
        EXPECT_EQ(open(c.job, a, &context), kDVKNoMemory);
        // Both failures are switched off, whichever was in use, before the second open, which has
        // to succeed.
        dvktest::failContextAllocationsOnThisThread(false);
        setWorkerAllocationHookForTesting(nullptr);
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(processState().callsInProgress, 0u);
        EXPECT_EQ(processState().sharedInfo.load(), nullptr); // detached, torn down
        EXPECT_TRUE(processState().multiDeviceControlInfo.empty());
        EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
        EXPECT_EQ(dvktest::stubPrinter().openJobs, 0);

        ASSERT_EQ(open(c.job, a, &context), 0);
        // An attachment left by the failed open would make this 2.
        EXPECT_EQ(context->deviceInfo->record()->attachCount, 1u);
        if (c.usbPrinter) {
            EXPECT_EQ(context->deviceInfo->record()->queueOwner, int32_t(getpid()));
        }
        EXPECT_EQ(c.job ? DVK_JobClose(context, 0, nullptr) : DVK_AdminClose(context), 0);
        EXPECT_EQ(processState().sharedInfo.load(), nullptr);
        a->release();
    }
}

} // namespace
