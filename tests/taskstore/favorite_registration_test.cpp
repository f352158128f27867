// Registering a favourite against a real store in a private folder.
#include "lockfile/lk_lockfile.h"
#include "test_support.h"
#include "ts_favorite_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orv::taskstore;
namespace fs = std::filesystem;

namespace {

struct Store {
    std::unique_ptr<HistoryAccessor> accessor;
    std::string work;
};

Store openStore(const char* hint) {
    Store s;
    s.accessor = std::make_unique<HistoryAccessor>(orv::test::makeTempDir(hint) + "/LmxQVCA", 100);
    s.accessor->facade().setLockWait(std::chrono::milliseconds(0));
    auto workRoot = s.accessor->createWorkRootDirectory("/work");
    EXPECT_TRUE(workRoot.has_value());
    EXPECT_TRUE(s.accessor->WorkDirectory(*workRoot, &s.work));
    EXPECT_TRUE(s.accessor->createTmpWorkDirectory(s.work, true));
    std::ofstream(s.work + "/resultchart.txt") << "result";
    return s;
}

TaskDict favoriteDict(const Store& s, const QString& name, const QString& comment) {
    TaskDict d;
    d.insert("kT_LogPath", QString::fromStdString(s.work + "/tasks.xml"));
    d.insert("kT_FriendlyName", "P");
    d.insert("kT_ModelName", "SC-P9500");
    d.insert("kT_TaskName", name);
    d.insert("kT_TaskComment", comment);
    d.insert("kT_TaskStartDate", QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0)));
    d.insert("kT_InternalResult", "resultchart.txt");
    d.insert("kT_ExecMode", 0u);
    return d;
}

QList<TaskDict> favorites(Store& s) {
    QList<TaskDict> tasks;
    const std::string model = "SC-P9500";
    s.accessor->reloadPrinter(model, false);
    s.accessor->Tasks(&model, 0, false, &tasks);
    return tasks;
}

// What the transaction asked of the caller.
struct Asked {
    int questions = 0;
    int limitChecks = 0;
};

FavoriteRegistration plainRegistration(Store& s, Asked& asked, bool replace, bool full) {
    FavoriteRegistration how;
    how.store = [&s](const std::function<int(HistoryManager&)>& request) {
        return storeWithRetry(*s.accessor, request, {std::chrono::milliseconds(0)});
    };
    how.replace = [&asked, replace] {
        ++asked.questions;
        return replace;
    };
    how.isFull = [&asked, full](const StoreStep&) -> std::optional<bool> {
        ++asked.limitChecks;
        return full;
    };
    return how;
}

// A first favourite, then the same name again: replaced or kept as the user
// answers; a new name at the limit is refused. The limit is not asked about
// when the name is taken, and the question is not asked for a new name.
TEST(FavoriteRegistration, AddReplaceDeclineAndLimit) {
    Store s = openStore("fav");
    Asked asked;
    FavoriteResult r = registerFavorite(favoriteDict(s, "Weekly", "first"),
                                        plainRegistration(s, asked, true, false));
    EXPECT_EQ(FavoriteOutcome::Added, r.outcome);
    ASSERT_EQ(1, favorites(s).size());
    EXPECT_EQ(0, asked.questions);
    EXPECT_EQ(1, asked.limitChecks);

    r = registerFavorite(favoriteDict(s, "Weekly", "declined"),
                         plainRegistration(s, asked, false, false));
    EXPECT_EQ(FavoriteOutcome::Declined, r.outcome);
    ASSERT_EQ(1, favorites(s).size());
    EXPECT_EQ("first", favorites(s)[0].value("kT_TaskComment").toString());

    r = registerFavorite(favoriteDict(s, "Weekly", "second"),
                         plainRegistration(s, asked, true, true));
    EXPECT_EQ(FavoriteOutcome::Replaced, r.outcome);
    EXPECT_EQ(2, asked.questions);
    EXPECT_EQ(1, asked.limitChecks) << "a replaced favourite adds none";
    const QList<TaskDict> after = favorites(s);
    ASSERT_EQ(1, after.size());
    EXPECT_EQ("second", after[0].value("kT_TaskComment").toString());
    EXPECT_EQ(r.replacedPath, after[0].value("kT_LogPath").toString().toStdString());

    r = registerFavorite(favoriteDict(s, "Monthly", ""), plainRegistration(s, asked, true, true));
    EXPECT_EQ(FavoriteOutcome::AtLimit, r.outcome);
    EXPECT_EQ(1, favorites(s).size());
}

// Where the wizard's and the console's copies differed, with the answer now
// taken by both: a task file that could not be written, or a store that could
// not say whether the name is taken, stops the registration (the wizard used
// to go on and add a favourite from a stale file, or a second one of the same
// name); a limit that could not be counted stops it as busy.
TEST(FavoriteRegistration, NothingStoredWhenAStepCannotBeDone) {
    struct Case {
        const char* name;
        bool taskFileOutsideStore; // saveTaskXML refuses it
        bool storeHeld;            // another program holds the store
        bool countBusy;            // the limit rule could not count
        FavoriteOutcome outcome;
    } const cases[] = {
        {"task file refused", true, false, false, FavoriteOutcome::Failed},
        {"store held", false, true, false, FavoriteOutcome::Busy},
        {"limit not counted", false, false, true, FavoriteOutcome::Busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store s = openStore("favfail");
        Asked asked;
        FavoriteRegistration how = plainRegistration(s, asked, true, false);
        if (c.countBusy) {
            how.isFull = [&asked](const StoreStep&) -> std::optional<bool> {
                ++asked.limitChecks;
                return std::nullopt;
            };
        }
        TaskDict fav = favoriteDict(s, "Weekly", "");
        if (c.taskFileOutsideStore) {
            fav.insert("kT_LogPath",
                       QString::fromStdString(orv::test::makeTempDir("o") + "/tasks.xml"));
        }
        orv::lockfile::LockFile holder(s.accessor->facade().lockPath());
        if (c.storeHeld) {
            ASSERT_EQ(orv::lockfile::Result::Acquired, holder.tryLock());
        }
        EXPECT_EQ(c.outcome, registerFavorite(fav, how).outcome);
        EXPECT_EQ(0, asked.questions);
        EXPECT_EQ(c.countBusy ? 1 : 0, asked.limitChecks) << "nothing counted after a failed step";
        holder.unlock();
        EXPECT_TRUE(favorites(s).isEmpty());
    }
}

} // namespace
