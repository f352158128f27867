// Cross-process locks, the polling settings and the shared device table,
// with real processes made by fork().

#include "DVKLibrary/CLibLock.h"
#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_storage.h"
#include "plist/pl_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dvk;

namespace {

// Parent and forked children pass this same group, so they meet on the same locks and the same
// table.
const char kGroup[] = "VuxZULLib";

// Points the library at a temporary storage folder before a test makes its first library call.
// Forked children inherit the environment variable and the shortened lock timeouts, so both sides
// work with the same settings.
struct SharedTableTest : ::testing::Test {
    void SetUp() override {
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        auto& t = dvkTimeouts();
        t.tableLock = t.bodyLock = t.queueLock = t.completionLock = 0.2;
    }
};

CLibPrinterAddress* lprAddress(int n) {
    std::string name = "192.168.1." + std::to_string(n);
    return CLibPrinterAddress::initWithIOMName("PWL_LPR", name.c_str(), nullptr, nullptr);
}

// Runs `child` in a forked process and returns its exit status.
template <class F>
int inChild(F&& child) {
    pid_t pid = fork();
    if (pid == 0) {
        // The child's own locals are already destroyed when child() returns; _exit then skips
        // static destructors and the copies of the parent's objects. A child that calls _exit
        // inside its lambda skips its own destructors too.
        _exit(child());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 255, so 0 means it ran to its normal end.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

using Locks = SharedTableTest;

// Two lock objects on one name act as rivals although they share a process, so exclusion has to
// work per object and not just per process.
TEST_F(Locks, ResultsAndExclusionWithinOneProcess) {
    auto a = CLibLock::initWithName("SharedInfo.lock", kGroup, 0.05);
    auto b = CLibLock::initWithName("SharedInfo.lock", kGroup, 0.05);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->unlock(), kLockNotHeld);
    EXPECT_EQ(a->lock(), kLockTaken);
    // Locking again is reported but does not nest: the single unlock below is enough for b to get
    // in.
    EXPECT_EQ(a->lock(), kLockAlreadyHeld);
    EXPECT_EQ(b->lock(), kLockTimedOut);
    // The owner is this running process, so recovery has to refuse it.
    int32_t owner = int32_t(getpid());
    EXPECT_FALSE(b->recoverWithOwnerReference(&owner)) << "a live holder keeps its lock";
    EXPECT_EQ(a->unlock(), kLockTaken);
    EXPECT_EQ(b->lock(), kLockTaken);
    EXPECT_EQ(b->unlock(), kLockTaken);
    EXPECT_FALSE(CLibLock::initWithName("", kGroup, 1));
    EXPECT_FALSE(CLibLock::initWithName("x", "", 1));
}

TEST_F(Locks, ADeadHoldersLockIsFreeAndRecovered) {
    int rc = inChild([] {
        auto l = CLibLock::initWithName("record-lock", kGroup, 0.05);
        return (l && l->lock() == kLockTaken) ? 0 : 1; // dies holding it
    });
    ASSERT_EQ(rc, 0);
    auto l = CLibLock::initWithName("record-lock", kGroup, 0.05);
    // A filler value: finding our own pid here afterwards proves that recovery wrote the new
    // owner.
    int32_t owner = 12345;
    EXPECT_TRUE(l->recoverWithOwnerReference(&owner));
    EXPECT_EQ(owner, int32_t(getpid()));
    EXPECT_FALSE(l->recoverWithOwnerReference(nullptr));
}

TEST_F(Locks, ProcessLivenessAndSettings) {
    EXPECT_FALSE(CLibSettings::isProcessRunningByPID(-1));
    EXPECT_TRUE(CLibSettings::isProcessRunningByPID(int32_t(getpid())));
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    // The child must be reaped before the check. Until waitpid returns, an ended child is a zombie
    // that still occupies its pid and could pass for a running process.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(CLibSettings::isProcessRunningByPID(int32_t(child)));

    CLibSettings s;
    EXPECT_EQ(s.tryLockInterval, 0.002);
    std::string path = orv::test::makeTempDir("settings") + "/Settings.plist";
    auto d = orv::pl::make<orv::pl::Dictionary>();
    d->set("LockRetryInterval", orv::pl::make<orv::pl::Real>(0.05));
    // A value of the wrong type must leave the default alone, just as the intervals missing from
    // the file keep theirs; only the valid LockRetryInterval changes a setting.
    d->set("AdminThreadDequeueInterval", orv::pl::str("not a number"));
    ASSERT_TRUE(orv::pl::writeFile(path, *d, orv::pl::Format::Xml));
    s.loadSettingsFromFile(path);
    EXPECT_EQ(s.tryLockInterval, 0.05);
    EXPECT_EQ(s.dequeueInterval, 0.002);
    EXPECT_EQ(s.pausingInterval, 0.002);
    EXPECT_EQ(s.waitForCompleteTaskRetryInterval, 0.002);
}

using Table = SharedTableTest;

TEST_F(Table, RecordsRegisterOnceAndFillUp) {
    auto info = CLibSharedInfo::initWithGroupName(kGroup);
    ASSERT_TRUE(info);
    // The search starts at index 1 because a leading slash is allowed; portable shm_open names
    // have no other.
    EXPECT_EQ(info->memoryName().find('/', 1), std::string::npos);
    // Processes map the same bytes, so the size is pinned here; a change to the record layout that
    // alters it fails this line.
    EXPECT_EQ(CLibSharedInfo::memorySize(), 289416u);
    // The table lock is held from here through all registering and unregistering below.
    ASSERT_EQ(info->lock(), kSharedOK);

    CLibPrinterAddress* first = lprAddress(1);
    auto a = info->deviceInfoForPrinterAddress(first);
    auto again = info->deviceInfoForPrinterAddress(first);
    ASSERT_TRUE(a && again);
    // Looking up the same address twice gives two handles on one record, not two records.
    EXPECT_EQ(a->record(), again->record());
    DeviceRecord* r = a->record();
    EXPECT_EQ(r->storedType, 2);
    EXPECT_EQ(r->shouldUseQueue, 0);
    EXPECT_EQ(r->queueOwner, -1);
    EXPECT_EQ(r->bodyLockOwner, -1);
    // A set drops duplicates, so size 3 means that the three locks of a record have different
    // names.
    std::set<std::string> names = {r->bodyLockName, r->queueLockName, r->completionLockName};
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(std::string(r->bodyLockName).size(), 36u);
    for (const auto& s : r->operations) {
        EXPECT_EQ(s.identifier, 0.0);
    }
    EXPECT_FALSE(a->queueOwnerExists());
    // Both calls return the count that is left afterwards: 0 after detaching, then 1.
    EXPECT_EQ(a->detach(), 0u);
    EXPECT_EQ(a->attach(), 1u);

    // Keeps the handles alive while the table fills. Numbers 2 to 16 add fifteen records to the
    // first, which makes sixteen, so the seventeenth address gets a null handle.
    std::vector<std::unique_ptr<CLibDeviceInfo>> held;
    for (int n = 2; n <= 16; ++n) {
        CLibPrinterAddress* addr = lprAddress(n);
        held.push_back(info->deviceInfoForPrinterAddress(addr));
        ASSERT_TRUE(held.back()) << n;
        addr->release();
    }
    CLibPrinterAddress* seventeenth = lprAddress(17);
    EXPECT_FALSE(info->deviceInfoForPrinterAddress(seventeenth));
    EXPECT_EQ(info->deviceCountForConnectionType(2), 16u);

    // Freed and registered again: new lock names.
    std::string oldBody = r->bodyLockName;
    // The table was full, so the slot freed here is the one the next registration can use. The old
    // lock name was copied to a string beforehand because r points into the table itself, where
    // the name can be overwritten.
    EXPECT_EQ(info->unregisterDevice(a.get()), kSharedOK);
    EXPECT_EQ(r->identifier[0], '\0');
    auto b = info->deviceInfoForPrinterAddress(first);
    ASSERT_TRUE(b);
    EXPECT_NE(oldBody, b->record()->bodyLockName);
    EXPECT_EQ(info->unlock(), kSharedOK);
    seventeenth->release();
    first->release();
}

TEST_F(Table, TwoProcessesAttachAndTheLastRemovesTheTable) {
    auto info = CLibSharedInfo::initWithGroupName(kGroup);
    ASSERT_TRUE(info);
    std::string name = info->memoryName();
    std::string requests = storageSubfolder(kGroup, kRequestFolder);
    ASSERT_FALSE(requests.empty());
    // The child also has a copy of the parent's info, but that does not count as attaching; the
    // count reaches 2 through its own initWithGroupName. The copy is never destroyed in the child,
    // so the parent stays attached.
    int rc = inChild([&] {
        auto mine = CLibSharedInfo::initWithGroupName(kGroup);
        if (!mine || mine->table()->processCount != 2) {
            return 1;
        }
        return 0; // detaches on the way out
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(info->table()->processCount, 1u);
    info.reset();
    // Opened without O_CREAT, so a removed table makes the call fail instead of being created
    // anew.
    int fd = shm_open(name.c_str(), O_RDWR, 0);
    EXPECT_LT(fd, 0) << "the last detach removes the table";
    if (fd >= 0) {
        close(fd);
    }
    EXPECT_FALSE(std::filesystem::exists(requests));
}

TEST_F(Table, LeftoversOfDeadProcessesAreReclaimed) {
    int rc = inChild([] {
        auto info = CLibSharedInfo::initWithGroupName(kGroup);
        CLibPrinterAddress* addr = lprAddress(1);
        auto d = info ? info->deviceInfoForPrinterAddress(addr) : nullptr;
        if (!d) {
            return 1;
        }
        d->attach();
        // Leaving from inside the lambda skips the destructors of d and info, so nothing is
        // detached or unregistered. Returning 0 would have run them.
        _exit(0); // dies attached, with a registered record
    });
    ASSERT_EQ(rc, 0);
    auto info = CLibSharedInfo::initWithGroupName(kGroup);
    ASSERT_TRUE(info);
    // The count is 1 and not 2: the dead process no longer counts, and its record is empty again.
    EXPECT_EQ(info->table()->processCount, 1u);
    EXPECT_EQ(info->table()->records[0].identifier[0], '\0');
}

TEST_F(Table, AForeignObjectIsNeverMapped) {
    std::string name = sharedMemoryName(kGroup);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // At 100 bytes the object is far smaller than the 289416 a table takes. Touching mapped pages
    // past its end would raise SIGBUS, so it has to be refused before use.
    ASSERT_EQ(ftruncate(fd, 100), 0);
    close(fd);
    EXPECT_FALSE(CLibSharedInfo::initWithGroupName(kGroup));
    // Once the name is gone, the same call can create a proper table.
    shm_unlink(name.c_str());
    EXPECT_TRUE(CLibSharedInfo::initWithGroupName(kGroup));
}

} // namespace
