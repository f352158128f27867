// What a user keeps is written for that user alone, as the settings are:
// the task store, the managed-printer list and its backup, the run work
// folders. A list handed on (an export) stays readable by others.
#include "defaults/df_defaults.h"
#include "plist/pl_codec.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_db_accessor.h"
#include "test_support.h"
#include "ts_history_accessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace orv;
using namespace orv::consolva;
using namespace orv::taskstore;
namespace fs = std::filesystem;

namespace {

// Gives the modes as four octal digits, so a failure reads "0600" against "0644" and not 384
// against 420. The 16 bytes are enough for the longest 32-bit value, 11 octal digits and the NUL.
std::string octal(mode_t mode) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", unsigned(mode));
    return buf;
}

} // namespace

TEST(StoreModes, WhatAUserKeepsIsTheirsAlone) {
    // With no umask to narrow them, the modes seen are the ones the code
    // asks for.
    const mode_t before = umask(0);

    // The settings folder and this domain's file must exist before the table looks at them; the
    // path is worked out there from the same domain name.
    ASSERT_TRUE(defaults::set("org.orvane.storemodes", "Key", *pl::str("value")));

    HistoryAccessor store(HistoryAccessor::storeRoot(), 100);
    const auto workRoot = store.createWorkRootDirectory("/work");
    ASSERT_TRUE(workRoot);
    // WorkDirectory fills in the path, and createTmpWorkDirectory is handed it next. The folder
    // has to be there before the stream below opens its file, since a stream makes no folders and
    // would fail without a word.
    std::string work;
    ASSERT_TRUE(store.WorkDirectory(*workRoot, &work));
    ASSERT_TRUE(store.createTmpWorkDirectory(work, true));
    // The run's own file is made as any program makes one: 0666 here.
    std::ofstream(work + "/resultchart.txt") << "result";
    // The record ties the run to its work folder by the parent of kT_LogPath; no tasks.xml is
    // written here. The result is given as a bare file name.
    TaskDict run;
    run.insert("kT_LogPath", QString::fromStdString(work + "/tasks.xml"));
    run.insert("kT_FriendlyName", "P");
    run.insert("kT_ModelName", "SC-P9500");
    run.insert("kT_TaskName", "Weekly");
    run.insert("kT_TaskStartDate", QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0)));
    run.insert("kT_InternalResult", "resultchart.txt");
    // The same run is stored twice: with true as a history entry, then with false as a favourite.
    // Each list is saved by its own call.
    ASSERT_TRUE(store.addTaskFromTemp(run, true, false));
    ASSERT_TRUE(store.saveHistory());
    ASSERT_TRUE(store.addTaskFromTemp(run, false, false));
    ASSERT_TRUE(store.saveRegisterd());
    // History lists are asked for by printer name ("P") and favourites by model name ("SC-P9500").
    // The stored record's kT_LogPath then tells which folder the store chose. An empty list gives
    // an empty path, on which lstat fails below.
    auto storedFolder = [&](bool history) {
        QList<TaskDict> tasks;
        const std::string list = history ? "P" : "SC-P9500";
        EXPECT_TRUE(store.Tasks(&list, 0, history, &tasks));
        return tasks.isEmpty() ? std::string()
                               : fs::path(tasks[0].value("kT_LogPath").toString().toStdString())
                                     .parent_path()
                                     .string();
    };
    const std::string historyTask = storedFolder(true);
    const std::string favouriteTask = storedFolder(false);

    PrinterDBAccessor printers;
    const QList<QVariantMap> list{{{kPM_FriendlyNameKey, "Lmx S5400"},
                                   {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                                   {kPM_ModelNameKey, "Lmx S5400"},
                                   {kPM_SerialNumberKey, "B"},
                                   {kPM_ConnectionAddressKey, "127.0.0.9"}}};
    printers.setPrintersList(&list);
    ASSERT_EQ(kPrnDBMainWritten, printers.saveXMLToInternal(true));
    // The folders "handed/on" are not in the new temporary folder, so the export has to make them.
    // With the umask at 0, their 0755 and the file's 0644 must be asked for outright.
    const std::string exported = orv::test::makeTempDir("export") + "/handed/on/printers.xml";
    ASSERT_EQ(kPrnDBExported, printers.saveXMLToExternal(QString::fromStdString(exported)));
    // The mask belongs to the whole process, so it is put back once the last file is made. Reading
    // modes does not depend on it.
    umask(before);

    const std::string root = HistoryAccessor::storeRoot();
    struct Case {
        std::string what;
        std::string path;
        mode_t mode;
    };
    // The work folder's own resultchart.txt is not listed: the test made it 0666, and the 0700
    // folder shields it. Its stored copy must be 0600, which shows that the source's mode is not
    // carried over. A stored run's record is named after its folder: folder X holds X.xml.
    const Case cases[] = {
        {"the settings' folder", defaults::configFolder(), 0700},
        {"a settings file", defaults::domainPath("org.orvane.storemodes"), 0600},
        {"the suite's data folder", defaults::applicationSupportFolder(), 0700},
        {"the task store", root, 0700},
        {"the work folders' folder", root + "/work", 0700},
        {"a run's work folder", work, 0700},
        {"the work folder's owner file", work + "/.owner", 0600},
        {"the history folder", root + "/history", 0700},
        {"the history index", root + "/history/History.xml", 0600},
        {"the store lock", root + "/history/History.xml.lock", 0600},
        {"a printer's history folder", root + "/history/P", 0700},
        {"a printer's history list", root + "/history/P/P.xml", 0600},
        {"a stored run's folder", historyTask, 0700},
        {"a stored run's record",
         historyTask + "/" + fs::path(historyTask).filename().string() + ".xml", 0600},
        {"a stored run's result copied from the work folder", historyTask + "/resultchart.txt",
         0600},
        {"the favourites folder", root + "/registerd", 0700},
        {"the favourites index", root + "/registerd/Registered.xml", 0600},
        {"a model's favourites list", root + "/registerd/SC-P9500/SC-P9500.xml", 0600},
        {"a favourite's folder", favouriteTask, 0700},
        {"the managed printers' folder", PrinterDBAccessor::WorkDir(false), 0700},
        {"the managed printer list", PrinterDBAccessor::mainFilePath(), 0600},
        {"the backup folder", PrinterDBAccessor::WorkDir(true), 0700},
        {"the managed printer list's backup", PrinterDBAccessor::backupFilePath(), 0600},
        {"a folder made for an export", fs::path(exported).parent_path().string(), 0755},
        {"an exported printer list", exported, 0644},
    };
    for (const Case& c : cases) {
        struct stat st {};
        // Looks at the path itself and not through a link, so a symbolic link cannot pass on its
        // target's mode. A missing path ends the test, as the zeroed st would say nothing.
        ASSERT_EQ(0, lstat(c.path.c_str(), &st)) << c.what << ": " << c.path;
        // The mask drops the file type and keeps the set-id and sticky bits: 0100600 becomes 0600,
        // while a folder with 02700 would fail against 0700.
        EXPECT_EQ(octal(c.mode), octal(st.st_mode & 07777)) << c.what << ": " << c.path;
    }
}
