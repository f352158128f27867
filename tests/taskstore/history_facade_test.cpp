// The store facade and accessor: dictionaries, the store lock between
// processes and within one, and the collapsed history.
#include "fork_child.h"
#include "lockfile/lk_lockfile.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"
#include "ts_xml.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::taskstore;
namespace fs = std::filesystem;

namespace {

// Stands for one running program with its own accessor on the store. Several can share a root, so
// tests launch a second one to see what really reached the disk.
struct Program {
    std::string root;
    std::unique_ptr<HistoryAccessor> accessor;
    std::string work;
};

// An accessor as the programs set it up at launch.
Program launch(const std::string& root,
               std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    Program s;
    s.root = root;
    s.accessor = std::make_unique<HistoryAccessor>(root, 100);
    // With the default wait of 0 a request that meets a held lock is answered as busy at once.
    // Tests with competing processes pass a long wait instead.
    s.accessor->facade().setLockWait(wait);
    // The steps depend on each other: the work root must exist before WorkDirectory can fill in
    // s.work, and createTmpWorkDirectory then makes that folder. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    auto workRoot = s.accessor->createWorkRootDirectory("/work");
    EXPECT_TRUE(workRoot.has_value());
    EXPECT_TRUE(s.accessor->WorkDirectory(*workRoot, &s.work));
    EXPECT_TRUE(s.accessor->createTmpWorkDirectory(s.work, true));
    EXPECT_TRUE(fs::is_directory(s.work));
    return s;
}

// Builds a run of May 2024 that lasts 20 minutes and 5 seconds, so day must be 1 to 31. The log
// path names tasks.xml in the program's work folder, and building the dictionary does not create
// that file.
TaskDict runDict(const Program& s, const QString& printer, int day) {
    TaskDict d;
    d.insert("kT_LogPath", QString::fromStdString(s.work + "/tasks.xml"));
    d.insert("kT_FriendlyName", printer);
    d.insert("kT_ModelName", "SC-P9500");
    d.insert("kT_TaskName", "Weekly");
    d.insert("kT_TaskStartDate", QDateTime(QDate(2024, 5, day), QTime(10, 0, 0)));
    d.insert("kT_TaskEndDate", QDateTime(QDate(2024, 5, day), QTime(10, 20, 5)));
    d.insert("kT_InternalResult", "resultchart.txt");
    d.insert("kT_ExecMode", 0u);
    return d;
}

// Reloads the list before counting, so that runs stored by another accessor or process are
// included. The 0 passed to Tasks sets no limit on the execution mode.
size_t historyCount(HistoryAccessor& a, const std::string& printer) {
    QList<TaskDict> tasks;
    EXPECT_TRUE(a.reloadPrinter(printer, true));
    EXPECT_TRUE(a.Tasks(&printer, 0, true, &tasks));
    return size_t(tasks.size());
}

} // namespace

TEST(HistoryFacade, DictionaryRoundTrip) {
    const Program s = launch(orv::test::makeTempDir("dict") + "/LmxQVCA");
    TaskDict in = runDict(s, "P", 6);
    in.insert("kT_RollWidth", qulonglong(1118));
    in.insert("kT_PaperTypeId", 0x10007u); // kept in its low 16 bits
    in.insert("kT_ApplyLabel", false);
    in.insert("kT_CertificationMaxDeltaE", 2.5);
    in.insert("kT_PreviewImage", "ignored.png");
    in.insert("kT_Unknown", "ignored");
    c_measure_task_operator r;
    HistoryManager::setTaskDict(in, &r);
    EXPECT_EQ(1118u, r.u64(kRollWidth));
    // 0x10007 is 65543, and its low 16 bits leave 7.
    EXPECT_EQ(7u, r.u16(kPaperTypeId));
    EXPECT_FALSE(r.boolean(kApplyLabel));
    EXPECT_TRUE(r.boolean(kUseDryFan)); // absent keys keep the defaults
    EXPECT_EQ("", r.text(kPreviewImage));
    EXPECT_EQ(s.work + "/tasks.xml", r.taskFilePath());

    TaskDict out = HistoryManager::taskDict(r);
    // The input has no kT_SpendingTime. It is worked out from the start 10:00:00 and the end
    // 10:20:05.
    EXPECT_EQ("00:20:05", out.value("kT_SpendingTime").toString());
    EXPECT_FALSE(out.contains("kT_PreviewImage"));
    EXPECT_FALSE(out.contains("kT_Unknown"));
    // 77 keys come back although the input sets far fewer, because fields left at their defaults
    // are written out too. A key added to the dictionary changes this count.
    EXPECT_EQ(79 - 2, out.size()); // every key but kT_PreviewImage and kT_ManyStartDates
    // Only values that should come back unchanged are compared. kT_PaperTypeId is left out because
    // 65543 went in and 7 was kept.
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key() == "kT_PreviewImage" || it.key() == "kT_Unknown" ||
            it.key() == "kT_PaperTypeId") {
            continue;
        }
        EXPECT_EQ(it.value(), out.value(it.key())) << it.key().toStdString();
    }
    // 3725900 ms are 1 h, 2 min and 5.9 s. The part of a second is dropped, not rounded up to 06.
    EXPECT_EQ("01:02:05",
              HistoryManager::IntervalDateString(QDateTime::fromSecsSinceEpoch(0),
                                                 QDateTime::fromMSecsSinceEpoch(3725900)));
}

TEST(HistoryFacade, StoreListFilterAndFavourites) {
    Program s = launch(orv::test::makeTempDir("flow") + "/LmxQVCA");
    // The result file has to be in the work folder before the run is stored, since the listed run
    // must later name a file that exists.
    std::ofstream(s.work + "/resultchart.txt") << "result";
    TaskDict run = runDict(s, "P", 6);
    ASSERT_TRUE(s.accessor->addTaskFromTemp(run, true, false));
    // The two runs differ only in the execution mode, so a filter that works finds exactly one of
    // them.
    run.insert("kT_ExecMode", 1u);
    ASSERT_TRUE(s.accessor->addTaskFromTemp(run, true, false));
    ASSERT_TRUE(s.accessor->saveHistory());

    const std::string printer = "P";
    QList<TaskDict> only0;
    // The filter value is not the mode itself: 1 selects the runs whose kT_ExecMode is 0, as the
    // check on the listed run shows.
    ASSERT_TRUE(s.accessor->Tasks(&printer, 1, true, &only0));
    ASSERT_EQ(1, only0.size());
    EXPECT_EQ(0u, only0[0].value("kT_ExecMode").toUInt());
    // The name went in as a bare resultchart.txt and comes back as a path that can be opened as it
    // stands.
    EXPECT_TRUE(fs::exists(only0[0].value("kT_InternalResult").toString().toStdString()));
    uint32_t count = 0;
    ASSERT_TRUE(s.accessor->TaskCountByExecutionMode("P", 1, true, &count));
    EXPECT_EQ(1u, count);
    QList<TaskDict> untouched;
    // A missing printer name is refused and does not mean "all printers".
    EXPECT_FALSE(s.accessor->Tasks(nullptr, 0, true, &untouched));

    // Registering a favourite, then replacing it under the same name.
    TaskDict fav = runDict(s, "P", 7);
    ASSERT_TRUE(s.accessor->saveTaskXML(fav));
    std::string found;
    // The same question goes through both calls. isExistTask gives a plain bool, while existTask
    // can also answer nullopt when the store could not be asked.
    EXPECT_FALSE(s.accessor->isExistTask(fav, false, &found));
    EXPECT_EQ(std::optional<bool>(false), s.accessor->existTask(fav, false, &found));
    ASSERT_TRUE(s.accessor->addTaskFromTemp(fav, false, false));
    ASSERT_TRUE(s.accessor->saveRegisterd());
    // found now holds the path of the stored favourite, which the update below needs.
    ASSERT_TRUE(s.accessor->isExistTask(fav, false, &found));
    EXPECT_EQ(std::optional<bool>(true), s.accessor->existTask(fav, false, &found));
    // updateTask works on the record that kT_LogPath names, so the path must change from the work
    // folder to the stored file before the call.
    fav.insert("kT_LogPath", QString::fromStdString(found));
    fav.insert("kT_TaskComment", "replaced");
    ASSERT_TRUE(s.accessor->updateTask(fav, false));
    // Reads the record back by its path, not through the accessor's list, so the new comment must
    // be in the file itself.
    TaskDict reread = HistoryManager::TaskDictWithLogPath(found);
    EXPECT_EQ("replaced", reread.value("kT_TaskComment").toString());
    // The test never sets kT_TaskId, so an id here was given by the store.
    EXPECT_FALSE(reread.value("kT_TaskId").toString().isEmpty());

    // Paths from a dictionary are confined to the store too.
    TaskDict outside = fav;
    outside.insert("kT_LogPath", QString::fromStdString(orv::test::makeTempDir("o") + "/t.xml"));
    EXPECT_FALSE(s.accessor->saveTaskXML(outside));
    EXPECT_FALSE(s.accessor->updateTask(outside, false));
}

// The folder step reports whether a folder is there afterwards.
TEST(HistoryFacade, WorkFolderStepReportsFailure) {
    const std::string tmp = orv::test::makeTempDir("tmpwork");
    // The paths tried below lie beside the store root, not in it: this step, unlike saving a task
    // file, is not confined to the store.
    HistoryAccessor accessor(tmp + "/LmxQVCA", 100);
    std::ofstream(tmp + "/file") << "x";
    // The order matters: the second case finds the folder that the first one made.
    const std::pair<std::string, bool> cases[] = {
        {tmp + "/a/b/c", true},   // missing parents are made
        {tmp + "/a/b/c", true},   // an existing folder stays
        {tmp + "/file", false},   // a file is no folder
        {tmp + "/file/w", false}, // nor can one hold a folder
    };
    for (const auto& [path, made] : cases) {
        EXPECT_EQ(made, accessor.createTmpWorkDirectory(path, true)) << path;
        // The disk is checked as well as the answer. For a path below a plain file is_directory
        // returns false and does not throw, so the last case can use the same check.
        EXPECT_EQ(made, fs::is_directory(path)) << path;
    }
    // With false as the second argument nothing is made and the step still reports success.
    EXPECT_TRUE(accessor.createTmpWorkDirectory(tmp + "/never", false));
    EXPECT_FALSE(fs::exists(tmp + "/never"));
}

TEST(HistoryFacade, BusyStoreIsReportedNotDone) {
    Program s = launch(orv::test::makeTempDir("busy") + "/LmxQVCA");
    const std::string lockPath = s.accessor->facade().lockPath();
    ASSERT_FALSE(lockPath.empty());
    {
        // Another request of this very process holds the lock.
        orv::lockfile::LockFile holder(lockPath);
        ASSERT_EQ(orv::lockfile::Result::Acquired, holder.tryLock());
        // The facade returns the code kBusy, while the accessor call below turns the same refusal
        // into a plain false.
        EXPECT_EQ(xml::kBusy,
                  s.accessor->facade().addTaskFromTemp(runDict(s, "P", 6), true, false));
        EXPECT_FALSE(s.accessor->addTaskFromTemp(runDict(s, "P", 6), true, false));
        // The path starts with a leftover value to show that a busy answer clears it, so a caller
        // cannot take an old path for a match.
        std::string path = "stale";
        EXPECT_FALSE(s.accessor->isExistTask(runDict(s, "P", 6), false, &path));
        EXPECT_EQ("", path);
        EXPECT_EQ(std::nullopt, s.accessor->existTask(runDict(s, "P", 6), false, &path))
            << "busy is not \"no such task\"";
    }
    // A holder that dies frees the lock.
    int ready[2];
    // The pipe tells the parent when the child has made its try for the lock. Without it the
    // parent could ask first and find the store free.
    ASSERT_EQ(0, pipe(ready));
    pid_t child = fork();
    if (child == 0) {
        // The child makes its own LockFile after the fork, so the lock belongs to the child and
        // not to the parent.
        orv::lockfile::LockFile holder(lockPath);
        holder.tryLock();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        // Keeps the child alive with the lock held until the parent kills it.
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    EXPECT_FALSE(s.accessor->addTaskFromTemp(runDict(s, "P", 6), true, false));
    // SIGKILL runs no destructor or handler in the child, so the lock has to be freed by the end
    // of the process alone.
    kill(child, SIGKILL);
    // Waits until the child is really gone. The next request has a lock wait of 0 and would not
    // try again.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(s.accessor->addTaskFromTemp(runDict(s, "P", 6), true, false));
    // Four stores were asked for in this test and three met a held lock. A count of 1 shows that
    // the refused ones left no entry behind.
    EXPECT_EQ(1u, historyCount(*s.accessor, "P"));
}

// A run stored while another request holds the store: busy answers are
// retried on the injected clock up to the total, a release in between lets
// the store go through, and a refusal is reported at once as a failure.
TEST(HistoryFacade, StoreRetryTellsBusyFromFailure) {
    using ms = std::chrono::milliseconds;
    // The clock's hook numbers pauses from 1, so 0 matches none of them and the lock is never
    // released early.
    constexpr size_t kNever = 0;
    struct Case {
        const char* name;
        bool held;             // the lock is held when the store starts
        size_t releaseAtPause; // the holder lets go during this pause
        bool outsideStore;     // the record path lies outside the store
        StoreOutcome outcome;
        size_t pauses;
        bool written; // the task file was written
    };
    // Four pauses of 500 ms use up the 2000 ms total, which gives the 4 for a store held
    // throughout. A release in the third pause lets the next try succeed after 1500 ms. The last
    // case shows that the lock comes before the path check: a request that would be refused still
    // counts as busy while the store is held.
    const Case cases[] = {
        {"free store", false, kNever, false, StoreOutcome::Done, 0, true},
        {"released during the third pause", true, 3, false, StoreOutcome::Done, 3, true},
        {"held throughout", true, kNever, false, StoreOutcome::Busy, 4, false},
        {"refused request", false, kNever, true, StoreOutcome::Failed, 0, false},
        {"refused while held is busy", true, kNever, true, StoreOutcome::Busy, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program s = launch(orv::test::makeTempDir("retry") + "/LmxQVCA");
        auto holder = std::make_unique<orv::lockfile::LockFile>(s.accessor->facade().lockPath());
        if (c.held) {
            ASSERT_EQ(orv::lockfile::Result::Acquired, holder->tryLock());
        }
        orv::app::VirtualSleepClock clock;
        // The release happens inside a simulated pause, so the order of events is fixed and needs
        // no second thread and no real waiting.
        clock.setHook([&](size_t n, ms) {
            if (n == c.releaseAtPause) {
                holder->unlock();
            }
        });
        TaskDict run = runDict(s, "P", 6);
        if (c.outsideStore) {
            run.insert("kT_LogPath",
                       QString::fromStdString(orv::test::makeTempDir("o") + "/tasks.xml"));
        }
        const StoreRetryPolicy policy{ms(2000), ms(500), &clock};
        // The request can run once per try, so it only reads run and leaves it unchanged for the
        // next one.
        const StoreOutcome got = storeWithRetry(
            *s.accessor, [&](HistoryManager& f) { return f.saveTaskXML(run); }, policy);
        // Names are compared instead of enum values so that a failed check prints readable words.
        EXPECT_STREQ(storeOutcomeName(c.outcome), storeOutcomeName(got));
        EXPECT_EQ(c.pauses, clock.pauses().size());
        EXPECT_LE(clock.slept(), ms(2000)) << "the retry time is bounded";
        // Runs for every case, including those where the lock was never taken or was already
        // released in the hook.
        holder->unlock();
        // For a record outside the store the task file would not be in s.work, so looking there
        // would tell nothing.
        if (!c.outsideStore) {
            EXPECT_EQ(c.written, fs::exists(s.work + "/tasks.xml"));
        }
    }
}

// Two programs storing runs at the same moment: both are kept.
TEST(HistoryFacade, TwoProcessesStoringAtOnceLoseNothing) {
    const std::string root = orv::test::makeTempDir("two") + "/LmxQVCA";
    constexpr int kRuns = 8;
    // Runs only in a forked child and never returns. Each child launches its own accessor after
    // the fork, and _exit skips the exit handlers and the test runner state copied from the
    // parent.
    auto store = [&](const char* printer) {
        Program s = launch(root, std::chrono::milliseconds(10000));
        bool ok = true;
        for (int i = 0; i < kRuns; ++i) {
            // ok stands last so that a failed store does not stop the later ones from being tried.
            ok = s.accessor->addTaskFromTemp(runDict(s, printer, 1 + i), true, false) && ok;
            ok = s.accessor->saveHistory() && ok;
        }
        _exit(ok ? 0 : 1);
    };
    // The first child ends inside store, so it never reaches the second fork.
    pid_t a = fork();
    if (a == 0) {
        store("A");
    }
    pid_t b = fork();
    if (b == 0) {
        store("B");
    }
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    // A fresh accessor counts what is on disk, not what either child had in memory.
    Program check = launch(root);
    EXPECT_EQ(size_t(kRuns), historyCount(*check.accessor, "A"));
    EXPECT_EQ(size_t(kRuns), historyCount(*check.accessor, "B"));
    QDomDocument doc;
    ASSERT_EQ(0, xml::parseFile(root + "/history/History.xml", &doc));
    // Each child adds its own printer to the shared index. One element instead of two would mean
    // that one program wrote over the other's entry.
    EXPECT_EQ(2, doc.documentElement().elementsByTagName("printer").size());
}

// Programs storing into and removing from one list at the same moment, each
// from what it listed before: every run stored is listed afterwards, every
// run removed is gone, and every task folder on disk is listed.
TEST(HistoryFacade, ConcurrentChangesToOneListLoseNothing) {
    struct Case {
        const char* name;
        int writers;       // processes each storing runs
        int runsEach;      // runs each of them stores after listing the list once
        int seeded;        // runs stored before the processes start
        bool removeSeeded; // one more process removes the seeded runs one by one
        bool favourites;   // the model's favourites instead of a printer's history
    };
    // The runs left at the end are 2*8+1 = 17, 2*6 = 12, 4*15 = 60 and 2*5 = 10. Where the seeded
    // runs are removed they do not count.
    const Case cases[] = {
        {"two programs on one printer", 2, 8, 1, false, false},
        {"a removal while runs are stored", 2, 6, 6, true, false},
        {"four programs storing 15 runs each", 4, 15, 0, false, false},
        {"favourites removed while others are added", 2, 5, 5, true, true},
    };
    // What is tested is that nothing is lost, not how long a store waits for
    // the lock: the lock is polled, so a process may wait out several
    // stores of the others, and on a loaded machine under the sanitizers
    // that took past 20 s. The wait is longer than the test's own time-out,
    // which is what ends a true hang.
    const auto lockWait = std::chrono::minutes(15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = orv::test::makeTempDir("concurrent") + "/LmxQVCA";
        const bool history = !c.favourites;
        // A history is listed by the printer's friendly name and favourites by the model name.
        // Both also name the folder that is read at the end.
        const std::string list = history ? "P" : "SC-P9500";
        auto run = [&](const Program& s, const QString& comment, int n) {
            // The remainder keeps the day between 1 and 28, valid in any month: n = 17 gives day
            // 18 and n = 28 starts again at 1.
            TaskDict d = runDict(s, "P", 1 + n % 28);
            d.insert("kT_TaskComment", comment);
            d.insert("kT_TaskName", comment); // favourites are told apart by name
            return d;
        };
        auto listed = [&](Program& s, QList<TaskDict>* tasks) {
            return s.accessor->reloadPrinter(list, history) &&
                   s.accessor->Tasks(&list, 0, history, tasks);
        };
        // Adding a run and saving its list are two requests, so another process can get in between
        // them. That gap is part of what is tested.
        auto store = [&](Program& s, const TaskDict& d) {
            return s.accessor->addTaskFromTemp(d, history, false) &&
                   (history ? s.accessor->saveHistory() : s.accessor->saveRegisterd());
        };
        {
            // The seeding program lives only in this block, so its accessor is gone before the
            // first child starts.
            Program seed = launch(root, lockWait);
            std::ofstream(seed.work + "/resultchart.txt") << "result";
            for (int i = 0; i < c.seeded; ++i) {
                ASSERT_TRUE(store(seed, run(seed, QString("seed-%1").arg(i), i)));
            }
        }
        std::vector<std::unique_ptr<dvktest::Child>> children;
        for (int w = 0; w < c.writers; ++w) {
            children.push_back(std::make_unique<dvktest::Child>([&, w](dvktest::Child& self) {
                Program s = launch(root, lockWait);
                std::ofstream(s.work + "/resultchart.txt") << "result";
                // Like a wizard: the list is shown when the task is chosen,
                // the runs are stored long after.
                QList<TaskDict> seen;
                // Listing fails when nothing has been stored yet, which is accepted only for the
                // case without seeded runs.
                bool ok = listed(s, &seen) || c.seeded == 0; // no list file yet
                // Each child reports ready after its setup and then waits. This way every writer
                // has listed the old state before anyone changes it.
                self.tell('r');
                self.await();
                for (int i = 0; i < c.runsEach; ++i) {
                    ok = store(s, run(s, QString("w%1-%2").arg(w).arg(i), w + i)) && ok;
                }
                return ok ? 0 : 1;
            }));
        }
        if (c.removeSeeded) {
            children.push_back(std::make_unique<dvktest::Child>([&](dvktest::Child& self) {
                Program s = launch(root, lockWait);
                self.tell('r');
                self.await();
                bool ok = true;
                for (int i = 0; i < c.seeded; ++i) {
                    QList<TaskDict> seen;
                    // The list is read again for each seeded run, because the writers keep
                    // changing it and an older copy may be out of date.
                    ok = listed(s, &seen) && ok;
                    for (const TaskDict& t : seen) {
                        if (t.value("kT_TaskComment").toString() == QString("seed-%1").arg(i)) {
                            // The entry leaves the list before its folder is deleted, and the
                            // folder is touched only if that worked. The list therefore never
                            // names a folder this process has already deleted.
                            ok = s.accessor->removeTask(t, history) &&
                                 s.accessor->removeTaskFolder(t) && ok;
                        }
                    }
                }
                return ok ? 0 : 1;
            }));
        }
        // Hearing all children and releasing them are separate loops. Releasing each child as soon
        // as it was heard could let the first finish before the last was ready.
        for (auto& child : children) {
            EXPECT_EQ('r', child->hear());
        }
        for (auto& child : children) {
            child->send('g');
        }
        for (auto& child : children) {
            EXPECT_EQ(0, child->wait()) << "every request of the child succeeded";
        }

        std::set<std::string> expected;
        for (int i = 0; i < c.seeded && !c.removeSeeded; ++i) {
            expected.insert("seed-" + std::to_string(i));
        }
        for (int w = 0; w < c.writers; ++w) {
            for (int i = 0; i < c.runsEach; ++i) {
                expected.insert("w" + std::to_string(w) + "-" + std::to_string(i));
            }
        }
        Program check = launch(root);
        QList<TaskDict> tasks;
        ASSERT_TRUE(listed(check, &tasks));
        std::set<std::string> comments;
        std::set<std::string> listedFolders;
        for (const TaskDict& t : tasks) {
            comments.insert(t.value("kT_TaskComment").toString().toStdString());
            listedFolders.insert(
                fs::path(t.value("kT_LogPath").toString().toStdString()).parent_path().string());
        }
        // Compares the size of the list as well, because the set of comments would hide a run that
        // is listed twice.
        EXPECT_EQ(expected.size(), size_t(tasks.size())) << "each run listed once";
        EXPECT_EQ(expected, comments);
        std::set<std::string> folders;
        // Both sets hold paths built from the same root, so they can be compared as text. A folder
        // without an entry, or an entry without its folder, makes them differ.
        for (const auto& e :
             fs::directory_iterator(root + (history ? "/history/" : "/registerd/") + list)) {
            if (e.is_directory()) {
                folders.insert(e.path().string());
            }
        }
        EXPECT_EQ(listedFolders, folders) << "no task folder is left unlisted";
    }
}

TEST(HistoryAccessor, CollapsesEqualSettings) {
    // Fixes the short date format, so that the expected text does not depend on the machine's
    // settings.
    QLocale::setDefault(QLocale::c());
    // Entries always differ in date, log path and sometimes test result, none of which keeps them
    // apart. The name and the paper type do.
    auto entry = [](int day, const char* comment, const char* name = "Weekly", unsigned paper = 1) {
        TaskDict d;
        d.insert("kT_TaskName", name);
        d.insert("kT_PaperTypeId", paper);
        d.insert("kT_TaskStartDate", QDateTime(QDate(2024, 5, day), QTime(9, 0)));
        d.insert("kT_TaskComment", comment);
        d.insert("kT_LogPath", QString("/store/%1.xml").arg(day));
        d.insert("kT_TestResult", unsigned(day % 2));
        return d;
    };
    const QString may6 = QLocale().toString(QDate(2024, 5, 6), QLocale::ShortFormat);
    const QString may9 = QLocale().toString(QDate(2024, 5, 9), QLocale::ShortFormat);

    // Days 9, 8 and 6 become one entry with the count 3 and the range from the earliest to the
    // latest day, although the input has the newest first.
    auto three = HistoryAccessor::HistoryFilterList({entry(9, "B"), entry(8, "A"), entry(6, "A")});
    ASSERT_TRUE(three && three->size() == 1);
    EXPECT_EQ(QString("(3)%1-%2").arg(may6, may9),
              (*three)[0].value("kT_ManyStartDates").toString());
    // The merged entry takes the earliest start. Its comment is emptied because A and B differ,
    // and it has no log path because it no longer stands for a single file.
    EXPECT_EQ(QDateTime(QDate(2024, 5, 6), QTime(9, 0)), (*three)[0].value("kT_TaskStartDate"));
    EXPECT_EQ("", (*three)[0].value("kT_TaskComment").toString());
    EXPECT_FALSE((*three)[0].contains("kT_LogPath"));

    // Days 9 and 6 are merged although an entry with another paper type lies between them. Both
    // comments are A, so the comment stays, and the groups keep the order in which they first
    // appear.
    auto apart = HistoryAccessor::HistoryFilterList(
        {entry(9, "A"), entry(8, "B", "Weekly", 2), entry(6, "A")});
    ASSERT_TRUE(apart && apart->size() == 2);
    EXPECT_EQ("A", (*apart)[0].value("kT_TaskComment").toString());
    EXPECT_TRUE((*apart)[0].contains("kT_ManyStartDates"));
    EXPECT_EQ(2u, (*apart)[1].value("kT_PaperTypeId").toUInt());

    auto names = HistoryAccessor::HistoryFilterList({entry(9, "A"), entry(8, "A", "Other")});
    ASSERT_TRUE(names);
    EXPECT_EQ(2, names->size());

    // An entry that has no equal comes back unchanged, with its log path and without a date range.
    auto single = HistoryAccessor::HistoryFilterList({entry(9, "A")});
    ASSERT_TRUE(single && single->size() == 1);
    EXPECT_EQ(entry(9, "A"), (*single)[0]);
    // An empty list gives no value, not an empty result.
    EXPECT_FALSE(HistoryAccessor::HistoryFilterList({}).has_value());
}

// A task folder is deleted only when the record's path names one of this
// store's task folders, reached without a link: the path comes from files
// other programs write.
TEST(HistoryFacade, TaskFolderDeleteStaysInsideTheStore) {
    const std::string base = orv::test::makeTempDir("confined");
    const std::string root = base + "/LmxQVCA";
    // The outside tree has the same list and task levels as the store, so a path through a link
    // looks like a proper one by its depth.
    const std::string outside = base + "/elsewhere/list/task";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.xml") << "x";
    const std::string fav = root + "/registerd/Lmx%2FT/0001";
    const std::string run = root + "/history/Printer/0002";
    for (const std::string& d : {fav, run}) {
        fs::create_directories(d);
        std::ofstream(d + "/t.xml") << "x";
    }
    fs::create_directories(root + "/registerd/linked");
    // One link stands at the task level and one at the list level, so the check has to cover each
    // folder on the way and not just the last.
    fs::create_directory_symlink(base + "/elsewhere/list", root + "/registerd/linked/task");
    fs::create_directory_symlink(base + "/elsewhere", root + "/registerd/viaLink");

    Program s = launch(root);
    struct Case {
        const char* name;
        std::string logPath;
        bool accepted;
        // For a refused path this is the folder that a wrong delete would hit, or one that must
        // simply survive.
        std::string folder; // gone when accepted, still there when not
    };
    // The order matters: refused cases that expect the favourite's folder to exist come before its
    // deletion, and the last case repeats that deletion and still succeeds. In "up and out" the
    // three steps up lead from registerd/x to the folder above the store root, and from there to
    // the outside task.
    const Case cases[] = {
        {"empty", "", false, outside},
        {"relative", "registerd/Lmx%2FT/0001/t.xml", false, fav},
        {"outside the store", outside + "/keep.xml", false, outside},
        {"up and out", root + "/registerd/x/../../../elsewhere/list/task/keep.xml", false, outside},
        {"the list folder", root + "/registerd/Lmx%2FT/t.xml", false, fav},
        {"the family folder", root + "/registerd/t.xml", false, fav},
        {"a link as task folder", root + "/registerd/linked/task/keep.xml", false, outside},
        {"a link as list folder", root + "/registerd/viaLink/list/keep.xml", false, outside},
        {"not a family", root + "/work/a/b/t.xml", false, fav},
        {"a favourite's folder", fav + "/t.xml", true, fav},
        {"a run's folder", run + "/t.xml", true, run},
        {"already gone", fav + "/t.xml", true, fav},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDict task;
        // An empty path leaves the key out, so this case covers a record without any kT_LogPath.
        if (!c.logPath.empty()) {
            task.insert("kT_LogPath", QString::fromStdString(c.logPath));
        }
        EXPECT_EQ(c.accepted, s.accessor->removeTaskFolder(task));
        EXPECT_EQ(!c.accepted, fs::exists(c.folder));
    }
    // Checked once more after all cases, since the accepted deletions must not have reached
    // through a link either.
    EXPECT_TRUE(fs::exists(outside + "/keep.xml"));
    EXPECT_TRUE(fs::is_symlink(root + "/registerd/linked/task")) << "a refused link stays";
}

// A record's result file is read only from its own task folder in the store,
// reached without a link: the record comes from files other programs write.
TEST(HistoryFacade, ResultFileOpensOnlyInItsTaskFolder) {
    const std::string base = orv::test::makeTempDir("result");
    const std::string root = base + "/LmxQVCA";
    Program s = launch(root);
    std::ofstream(s.work + "/resultchart.txt") << "the result";
    ASSERT_TRUE(s.accessor->addTaskFromTemp(runDict(s, "P", 6), true, false));
    ASSERT_TRUE(s.accessor->saveHistory());
    const std::string printer = "P";
    QList<TaskDict> tasks;
    ASSERT_TRUE(s.accessor->Tasks(&printer, 0, true, &tasks));
    ASSERT_EQ(1, tasks.size());
    // Each case starts from this stored record and changes just the log path and the result name.
    const TaskDict stored = tasks[0];
    const std::string log = stored.value("kT_LogPath").toString().toStdString();
    const std::string folder = fs::path(log).parent_path().string();

    // Files a crafted record could point at.
    fs::create_directories(base + "/elsewhere");
    std::ofstream(base + "/elsewhere/resultchart.txt") << "secret";
    std::ofstream(base + "/elsewhere/t.xml") << "x";
    // This file lies in the list folder, one level above the task folder, so "../x" names a file
    // that really exists.
    std::ofstream(fs::path(folder).parent_path() / "x") << "beside";
    fs::create_directories(root + "/history/P/9999");
    std::ofstream(root + "/history/P/9999/resultchart.txt") << "another run";
    fs::create_symlink(base + "/elsewhere/resultchart.txt", folder + "/linked.txt");
    fs::create_directory_symlink(base + "/elsewhere", root + "/history/P/linked");
    // Opening a pipe for reading normally blocks until a writer appears, and here none ever does.
    // The call must refuse it without getting stuck.
    ASSERT_EQ(0, mkfifo((folder + "/pipe.txt").c_str(), 0600));
    fs::create_directory(folder + "/sub");

    struct Case {
        const char* name;
        std::string logPath; // empty: no kT_LogPath
        std::string result;  // kT_InternalResult
        const char* bytes;   // nullptr: refused
    };
    // The stored record holds a full path and the next case a bare name. Both are accepted because
    // they lead to the same file in the task folder.
    const Case cases[] = {
        {"as stored", log, stored.value("kT_InternalResult").toString().toStdString(),
         "the result"},
        {"a bare name", log, "resultchart.txt", "the result"},
        {"up a level", log, "../x", nullptr},
        {"a folder part", log, "sub/resultchart.txt", nullptr},
        {"the task folder", log, ".", nullptr},
        {"empty", log, "", nullptr},
        {"absolute outside the store", log, base + "/elsewhere/resultchart.txt", nullptr},
        {"another run's folder", log, root + "/history/P/9999/resultchart.txt", nullptr},
        {"a link to a file outside", log, "linked.txt", nullptr},
        {"a link as task folder", root + "/history/P/linked/t.xml", "resultchart.txt", nullptr},
        {"a task file outside", base + "/elsewhere/t.xml", "resultchart.txt", nullptr},
        {"no task file", "", folder + "/resultchart.txt", nullptr},
        {"a pipe", log, "pipe.txt", nullptr},
        {"a folder", log, "sub", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDict task = stored;
        task.remove("kT_LogPath");
        if (!c.logPath.empty()) {
            task.insert("kT_LogPath", QString::fromStdString(c.logPath));
        }
        task.insert("kT_InternalResult", QString::fromStdString(c.result));
        // The caller owns the returned descriptor and has to close it. Every refusal is reported
        // as -1.
        const int fd = s.accessor->openResultFile(task);
        if (!c.bytes) {
            EXPECT_EQ(-1, fd);
            if (fd >= 0) {
                close(fd);
            }
            continue;
        }
        ASSERT_GE(fd, 0);
        char buf[64] = {};
        const ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        // A failed read returns -1, which would become a huge length as size_t. Taking 0 instead
        // gives an empty text and an ordinary failed comparison.
        EXPECT_EQ(std::string(c.bytes), std::string(buf, size_t(std::max<ssize_t>(n, 0))));
    }
}
