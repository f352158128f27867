// The device request queue, its ticket files and the worker that serves it,
// within one process and across processes made by fork().

#include "DVKLibrary/CLibAdminThread.h"
#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_storage.h"
#include "DVKLibrary/dvk_ticket.h"
#include "DVKLibrary/dvk_ticket_files.h"
#include "dvk_stub_core.h"
#include "linkora/DVKLibrary.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dvk;
namespace fs = std::filesystem;

namespace {

const char kGroup[] = "VuxZULLib";

// Gives each test its own storage folder, a stubbed protocol core and one device record for a USB
// printer. Tests use the device both through its methods and directly through record(), which
// exposes the queue slots.
struct QueueTest : ::testing::Test {
    void SetUp() override {
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvkq").c_str(), 1);
        // These settings are shared by the whole process. Setting them again for each test undoes
        // changes such as the very short completionWait some tests use to make a wait run out.
        auto& t = dvkTimeouts();
        t.tableLock = t.bodyLock = t.queueLock = t.completionLock = 2;
        t.completionWait = 3;
        t.workerHandover = 3;
        dvktest::installStubCore();
        table = CLibSharedInfo::initWithGroupName(kGroup);
        ASSERT_TRUE(table);
        address = usbAddress(1);
        // The device record is looked up while the table is locked. The result is asserted only
        // after the unlock, because a failed ASSERT leaves the function at once and would keep the
        // table locked.
        ASSERT_EQ(table->lock(), kSharedOK);
        device = table->deviceInfoForPrinterAddress(address);
        table->unlock();
        ASSERT_TRUE(device);
    }
    void TearDown() override {
        // The device was obtained from the table, so it is let go first.
        device.reset();
        table.reset();
        if (address) {
            address->release();
        }
    }

    static CLibPrinterAddress* usbAddress(int n) {
        std::string uri = "usb://Orvane/Stub" + std::to_string(n) + "?serial=S" + std::to_string(n);
        return CLibPrinterAddress::initWithConnectionType(kConnectionUSB, "Stub", uri);
    }
    static orv::pl::Ref<TktLibTicket> ticket(const char* key, const char* value) {
        auto t = orv::pl::make<TktLibTicket>();
        TktLibSetCString(t.get(), key, value);
        return t;
    }

    std::unique_ptr<CLibSharedInfo> table;
    CLibPrinterAddress* address = nullptr;
    std::unique_ptr<CLibDeviceInfo> device;
};

std::string requestDir(CLibDeviceInfo& d) {
    return d.ticketDirectoryForRequest();
}

TEST_F(QueueTest, TicketFileNamesComeFromTheIdentifier) {
    // The identifier is written in fixed notation with ten decimals, so 1.5 becomes 1.5000000000
    // and a large value never turns into an exponent.
    EXPECT_EQ(inputTicketName(1.5), "InputTicket_1.5000000000.ticket");
    EXPECT_EQ(outputTicketName(787654321.25), "OutputTicket_787654321.2500000000.ticket");
}

TEST_F(QueueTest, FullQueueEmptyQueueAndOrder) {
    auto in = ticket("Key", "in"), out = ticket("Key", "out");
    std::vector<double> ids;
    for (int i = 0; i < kSlotCount; ++i) {
        double id = 0;
        ASSERT_EQ(device->enqueueOperation(kOperationGet, in.get(), out.get(), &id), kDeviceOK);
        ids.push_back(id);
    }
    // A set drops duplicates, so equal sizes mean that no two identifiers matched even though the
    // requests were made back to back.
    EXPECT_EQ(std::set<double>(ids.begin(), ids.end()).size(), ids.size());
    // Starts at 1 so that the 0 checked below must come from the refused call. Callers never see a
    // leftover identifier for a request that was not queued.
    double id = 1;
    EXPECT_EQ(device->enqueueOperation(kOperationGet, in.get(), out.get(), &id), kDeviceQueueFull);
    EXPECT_EQ(id, 0);
    // Files are private to the user.
    struct stat st {};
    ASSERT_EQ(stat((requestDir(*device) + "/" + inputTicketName(ids[0])).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::unique_ptr<CLibOperationTask> task;
    ASSERT_EQ(device->dequeueOperation(&task), kDeviceOK);
    // The oldest request leaves first and the others move down one slot: ids[1] is now in slot 0,
    // and the last slot has identifier 0, which marks it as free.
    EXPECT_EQ(task->identifier, ids[0]);
    EXPECT_EQ(device->record()->operations[0].identifier, ids[1]);
    EXPECT_EQ(device->record()->operations[kSlotCount - 1].identifier, 0);
    // The files are deleted when the request is taken out, so by then the task must carry the
    // tickets in memory, as the "out" value below confirms.
    EXPECT_FALSE(ticketFileExists(requestDir(*device), inputTicketName(ids[0])));
    char value[8] = {};
    EXPECT_EQ(TktLibGetCString(task->outputTicket.get(), "Key", value, sizeof value), 0);
    EXPECT_STREQ(value, "out");
    for (int i = 1; i < kSlotCount; ++i) {
        ASSERT_EQ(device->dequeueOperation(&task), kDeviceOK);
    }
    EXPECT_EQ(device->dequeueOperation(&task), kDeviceQueueEmpty);
    EXPECT_TRUE(fs::is_empty(requestDir(*device)));
}

TEST_F(QueueTest, BadArguments) {
    double id = 0;
    auto t = ticket("K", "v");
    // A get must bring its input ticket, unlike a stop, which other tests queue with no tickets at
    // all.
    EXPECT_EQ(device->enqueueOperation(kOperationGet, nullptr, t.get(), &id), kDeviceBadArgument);
    EXPECT_EQ(device->enqueueOperation(kOperationGet, t.get(), t.get(), nullptr),
              kDeviceBadArgument);
    EXPECT_EQ(device->enqueueOperation(9, nullptr, nullptr, &id), kDeviceBadArgument);
    EXPECT_EQ(device->dequeueOperation(nullptr), kDeviceBadArgument);
    EXPECT_EQ(device->addCompleteTask(nullptr), kDeviceBadArgument);
    std::unique_ptr<CLibCompleteTask> done;
    // Identifier 0 stands for a free slot, so nobody can wait for it.
    EXPECT_EQ(device->waitForCompleteTask(0, &done), kDeviceBadArgument);
}

// An unreadable or forged head is dropped with an error completion, the
// next operation is served, and no file outside the ticket folder is touched.
TEST_F(QueueTest, UnreadableAndForgedHeadsAreDropped) {
    auto in = ticket("K", "v"), out = ticket("K", "w");
    // Lies outside the ticket folder and serves as the target for the link and the forged name
    // below.
    const std::string victim = orv::test::makeTempDir("victim") + "/keep";
    std::ofstream(victim) << "precious";
    // Each case damages the request at the head of the queue. The queue is empty at the start of a
    // round, so that request is in slot 0.
    struct Case {
        const char* what;
        std::function<void(double)> spoil;
    } cases[] = {
        {"request file deleted",
         [&](double id) { removeTicketFile(requestDir(*device), inputTicketName(id)); }},
        {"request file not a ticket",
         [&](double id) {
             std::ofstream(requestDir(*device) + "/" + outputTicketName(id)) << "garbage";
         }},
        {"request file a link",
         [&](double id) {
             removeTicketFile(requestDir(*device), inputTicketName(id));
             // Removing this file name must remove the link and leave the file it points to in
             // place.
             symlink(victim.c_str(), (requestDir(*device) + "/" + inputTicketName(id)).c_str());
         }},
        {"slot names forged",
         [&](double) {
             std::string forged = "../../../../" + victim;
             auto& s = device->record()->operations[0];
             // snprintf cuts the forged path to the size of the field, so the slots beside it stay
             // intact.
             std::snprintf(s.inputName, sizeof s.inputName, "%s", forged.c_str());
         }},
        {"slot type garbage", [&](double) { device->record()->operations[0].type = 77; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double bad = 0, good = 0;
        ASSERT_EQ(device->enqueueOperation(kOperationGet, in.get(), out.get(), &bad), kDeviceOK);
        // A stop needs no files, so it can be served whatever was done to the files of the request
        // before it.
        ASSERT_EQ(device->enqueueOperation(kOperationStop, nullptr, nullptr, &good), kDeviceOK);
        c.spoil(bad);
        std::unique_ptr<CLibOperationTask> task;
        // One failing call is enough to drop the damaged head. If it stayed in place, the next
        // call would fail on it again and the stop behind it would never be reached.
        EXPECT_NE(device->dequeueOperation(&task), kDeviceOK);
        ASSERT_EQ(device->dequeueOperation(&task), kDeviceOK);
        EXPECT_EQ(task->identifier, good);
        EXPECT_EQ(device->dequeueOperation(&task), kDeviceQueueEmpty);
        std::unique_ptr<CLibCompleteTask> done;
        // Whoever waits for the dropped request gets an error right away and does not have to sit
        // through the timeout.
        ASSERT_EQ(device->waitForCompleteTask(bad, &done), kDeviceOK);
        EXPECT_EQ(done->error, kDVKInternal);
        EXPECT_TRUE(fs::exists(victim));
        // The damaged request's own files are gone too. In the forged case the input file cannot
        // be found through the slot's inputName, which now points elsewhere.
        EXPECT_TRUE(fs::is_empty(requestDir(*device)));
    }
}

TEST_F(QueueTest, CompletionsStopWaitAndExpiry) {
    // A stop carries no files and its completion no response file.
    CLibCompleteTask stop;
    // A completion does not need a request before it; waiting matches on the identifier alone, so
    // any unused number will do.
    stop.operation.identifier = 42.5;
    stop.operation.type = kOperationStop;
    ASSERT_EQ(device->addCompleteTask(&stop), kDeviceOK);
    EXPECT_EQ(device->record()->completions[0].operation.outputName[0], '\0');
    std::unique_ptr<CLibCompleteTask> done;
    ASSERT_EQ(device->waitForCompleteTask(42.5, &done), kDeviceOK);
    EXPECT_FALSE(done->operation.outputTicket);

    // Nobody completes: the wait gives up after its (shortened) time.
    dvkTimeouts().completionWait = 0.05;
    EXPECT_EQ(device->waitForCompleteTask(7.25, &done), kDeviceWaitTimedOut);

    // Sixteen completions whose waiters gave up long ago make room.
    for (int i = 0; i < kSlotCount; ++i) {
        CLibCompleteTask old;
        old.operation.identifier = 1000 + i; // 2001 plus a quarter hour
        old.operation.type = kOperationGet;
        old.operation.outputTicket = ticket("K", "old");
        ASSERT_EQ(device->addCompleteTask(&old), kDeviceOK);
    }
    CLibCompleteTask fresh;
    fresh.operation.identifier = 5e8;
    fresh.operation.type = kOperationGet;
    fresh.operation.outputTicket = ticket("K", "new");
    ASSERT_EQ(device->addCompleteTask(&fresh), kDeviceOK);
    ASSERT_EQ(device->waitForCompleteTask(5e8, &done), kDeviceOK);
    // Covers the response files of the expired completions as well as the one just collected:
    // making room deletes files along with slots.
    EXPECT_TRUE(fs::is_empty(device->ticketDirectoryForResponse()));

    // Sixteen recent completions nobody collected yet: the list is full.
    for (auto& c : device->record()->completions) {
        c.operation.identifier = 0;
    }
    // 978307200 is the Unix time of 1 January 2001 UTC. Subtracting it puts the clock on the scale
    // the identifiers use, so these completions count as recent while 1000 counted as long
    // expired.
    const double now = double(time(nullptr)) - 978307200.0;
    CLibCompleteTask recent;
    recent.operation.type = kOperationStop;
    for (int i = 0; i < kSlotCount; ++i) {
        recent.operation.identifier = now + i;
        ASSERT_EQ(device->addCompleteTask(&recent), kDeviceOK);
    }
    recent.operation.identifier = now + kSlotCount;
    // A recent completion is not pushed out to make room, since its waiter may still come for it.
    EXPECT_EQ(device->addCompleteTask(&recent), kDeviceCompletionsFull);
}

// The worker serves get operations on its session; keys already in the
// response come back, with the printer's answers added.
TEST_F(QueueTest, WorkerServesPausesAndStops) {
    // The worker is given the address of this variable, so it is declared first and therefore
    // outlives the worker.
    std::atomic<CLibSharedInfo*> mapping{table.get()};
    auto worker = CLibAdminThread::initWithDeviceInfo(device.get(), address, &mapping);
    ASSERT_TRUE(worker);
    ASSERT_EQ(worker->start(), kDVKSuccess);
    // A second start is refused, and the session count of 1 below shows that it did not open
    // another session.
    EXPECT_EQ(worker->start(), kDVKInternal);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 1);

    auto request = orv::pl::make<TktLibTicket>();
    // Sets a key with a type but no value: this is the question, and the answer is expected under
    // the same key in the response ticket.
    TktLibSetAttribute(request.get(), LINKORA_KEY_PREFIX "ComponentModel", kTktLibTypeCString);
    auto response = ticket("Kept", "yes");
    double id = 0;
    // The response ticket makes a round trip. Its present content is stored with the request, and
    // the wait fills it again with that content and the printer's answer.
    ASSERT_EQ(LocalEnqueue(kOperationGet, device.get(), request.get(), response.get(), &id), 0);
    ASSERT_EQ(LocalWaitForTaskComplete(device.get(), response.get(), id), 0);
    char value[32] = {};
    EXPECT_EQ(
        TktLibGetCString(response.get(), LINKORA_KEY_PREFIX "ComponentModel", value, sizeof value),
        0);
    EXPECT_STREQ(value, "StubModel");
    EXPECT_EQ(TktLibGetCString(response.get(), "Kept", value, sizeof value), 0);

    EXPECT_TRUE(worker->resume()); // not paused
    EXPECT_TRUE(worker->pause());
    // The state is checked straight after the call, so pause() must not return true before the
    // worker has really stopped serving.
    EXPECT_EQ(worker->state(), kWorkerPaused);
    EXPECT_TRUE(worker->pause()); // already asked: no second wait
    // Nothing is served while paused.
    ASSERT_EQ(LocalEnqueue(kOperationGet, device.get(), request.get(), response.get(), &id), 0);
    dvkTimeouts().completionWait = 0.1;
    double again = id;
    // The caller sees a timeout as kDVKBusy, not as the queue's own kDeviceWaitTimedOut.
    EXPECT_EQ(LocalWaitForTaskComplete(device.get(), response.get(), id), kDVKBusy);
    EXPECT_TRUE(worker->resume());
    dvkTimeouts().completionWait = 3;
    (void)again; // its completion arrives after the resume and expires unread

    // The get left over from the pause may still be ahead in the queue, so the stop is reached
    // only after it. That is why the longer wait was restored first.
    ASSERT_EQ(LocalEnqueue(kOperationStop, device.get(), nullptr, nullptr, &id), 0);
    ASSERT_EQ(LocalWaitForTaskComplete(device.get(), nullptr, id), 0);
    // After this call the worker has finished and its session is closed, as the two checks below
    // require.
    worker->abort();
    EXPECT_EQ(worker->state(), kWorkerFinished);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
}

TEST_F(QueueTest, WorkerWhoseSessionCannotOpen) {
    // A session that cannot open makes start() itself fail, and no thread is left behind. Pausing
    // such a worker returns false and does not wait for an answer that cannot come.
    dvktest::stubPrinter().openError = 6; // connection refused
    std::atomic<CLibSharedInfo*> mapping{table.get()};
    auto worker = CLibAdminThread::initWithDeviceInfo(device.get(), address, &mapping);
    EXPECT_EQ(worker->start(), kDVKCoreRefused);
    EXPECT_FALSE(worker->hasThread());
    EXPECT_FALSE(worker->pause());
    EXPECT_EQ(CLibAdminThread::initWithDeviceInfo(device.get(), nullptr, &mapping), nullptr);
}

// Identifiers stay unique when two processes enqueue at the same moment.
TEST_F(QueueTest, TwoProcessesEnqueueWithoutCollisions) {
    auto in = ticket("K", "v"), out = ticket("K", "w");
    // The child inherits the device and works on the same shared record, so both processes compete
    // for the same slots and lock.
    pid_t pid = fork();
    if (pid == 0) {
        for (int i = 0; i < 8; ++i) {
            double id = 0;
            if (device->enqueueOperation(kOperationGet, in.get(), out.get(), &id) != kDeviceOK) {
                // _exit skips the destructors and exit handlers, which would otherwise run test
                // cleanup a second time in the child. The exit code is how the child's failure
                // reaches the parent, since its gtest results would not.
                _exit(1);
            }
        }
        _exit(0);
    }
    // Eight requests from each process fill the sixteen slots exactly, so none may be refused as a
    // full queue.
    for (int i = 0; i < 8; ++i) {
        double id = 0;
        ASSERT_EQ(device->enqueueOperation(kOperationGet, in.get(), out.get(), &id), kDeviceOK);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<double> ids;
    for (const auto& s : device->record()->operations) {
        ids.insert(s.identifier);
    }
    EXPECT_EQ(ids.size(), size_t(kSlotCount));
    // Each request has an input and an output file, which makes 32 for 16 requests. A shared
    // identifier would have made two requests write to the same names and left fewer.
    EXPECT_EQ(std::distance(fs::directory_iterator(requestDir(*device)), {}), 2 * kSlotCount);
}

} // namespace
