// The store facade the programs use: task dictionaries in, task
// dictionaries out, every list request under the store lock.
//
// The store lock is an flock on "<history index>.lock", taken per request and
// released at its end; the kernel frees it when a holder dies. It excludes a
// second request of the same process too. A request that cannot get the lock
// within the lock wait is not done and says so (status 9, kBusy): a finished
// run must never be reported stored when it was not.
#pragma once

#include "ts_history_manager.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orv::taskstore {

// Keys of the path dictionary.
inline constexpr const char* kH_AppDir = "kH_AppDir";
inline constexpr const char* kH_HistoryDir = "kH_HistoryDir";
inline constexpr const char* kH_RegisteredDir = "kH_RegisteredDir";
inline constexpr const char* kH_HistoryLogPath = "kH_HistoryLogPath";
inline constexpr const char* kH_RegisteredLogPath = "kH_RegisteredLogPath";

// Keys of the task dictionary that are not parameter rows.
inline constexpr const char* kT_LogPath = "kT_LogPath";
inline constexpr const char* kT_PreviewImage = "kT_PreviewImage";
inline constexpr const char* kT_ManyStartDates = "kT_ManyStartDates";
inline constexpr const char* kT_SpendingTime = "kT_SpendingTime";

// The dictionary key of parameter row `row`; null for the rows no key carries.
const char* taskDictKey(size_t row);
// The parameter row a key carries; -1 for any other key.
int taskDictRow(const QString& key);

using TaskDict = QVariantMap;

class HistoryManager {
public:
    // Null when `paths` lacks the root.
    static std::unique_ptr<HistoryManager> initWithPathDict(const QVariantMap& paths,
                                                            uint32_t historyMaxCnt);
    ~HistoryManager();

    // How long a request waits for the store lock before it gives up.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

    // Setting up (no store lock).
    std::optional<std::string> createWorkRootDirectory(const std::string& suffix);
    // A new run work folder below `base`, created and claimed for this
    // caller (see c_history_manager::get_work_directory), after removing the
    // folders below `base` of programs that have ended (see
    // removeAbandonedWorkFolders).
    int WorkDirectory(const std::string& base, std::string* out);
    // With `isCreated`, makes sure `folder` is a folder (creating missing
    // parents); also creates the store lock, once. False when the folder
    // could not be made.
    bool createTmpWorkDirectory(const std::string& folder, bool isCreated);

    // Requests under the store lock.
    int loadHistory();
    int saveHistory();
    int loadRegistered();
    int saveRegisterd();
    int reloadPrinter(const std::string& name, bool isHistory);
    int Tasks(const std::string& name, uint16_t taskFilter, bool isHistory,
              QList<TaskDict>* outTasks);
    int TaskCountByExecutionMode(const std::string& name, uint16_t execMode, bool isHistory,
                                 uint32_t* outCount);
    int addTaskFromTemp(const TaskDict& task, bool isHistory, bool isCopiedJob);
    int saveTaskXML(const TaskDict& task);
    // No also when the store is busy; findTask tells the two apart.
    bool isExistTask(const TaskDict& task, bool isHistory, std::string* logPath);
    // Looks for a task of the same name: kDone with `found` (and its record
    // path in `logPath`), or kBusy with `found` false when another request
    // holds the store.
    int findTask(const TaskDict& task, bool isHistory, std::string* logPath, bool* found);
    int removeTask(const TaskDict& task, bool isHistory);
    int updateTask(const TaskDict& task, bool isHistory);
    // Deletes the task folder of `task` (the folder of its kT_LogPath) with
    // everything in it. The path comes from store files other programs
    // write, so only a task folder of this store is deleted: an absolute
    // path whose folder is <root>/<history or favourites>/<list>/<task>,
    // reached without a symbolic link below the root. kDone when deleted
    // or already gone, kNotWritable when refused or not deleted.
    int removeTaskFolder(const TaskDict& task);
    // Opens for reading the file `name` in the task folder of `task`: the
    // folder must be one removeTaskFolder would accept, `name` one plain file
    // name, and every level below the root a real folder and the file a
    // regular one, none reached through a link. The descriptor (the caller
    // closes it), or -1 when refused or not there.
    int openTaskFolderFile(const TaskDict& task, const std::string& name) const;
    // Opens the result file of `task` (its kT_InternalResult) as above. The
    // store names the file by its path in the task folder, an older record
    // by its bare name; a value naming any other place is refused.
    int openResultFile(const TaskDict& task) const;

    // The lists set aside by requests since the last call, each once (see
    // c_history_manager::take_set_aside_lists).
    std::vector<SetAsideList> takeSetAsideLists();

    // Conversions.
    static void setTaskDict(const TaskDict& task, c_measure_task_operator* out);
    static TaskDict taskDict(const c_measure_task_operator& record);
    static QList<TaskDict> TaskDictListArray(const TaskVector& records, uint16_t listFilter);
    std::optional<QList<TaskDict>> TaskDictArray(c_task_list& list);
    static TaskDict TaskDictWithLogPath(const std::string& path);
    static QString IntervalDateString(const QDateTime& start, const QDateTime& end);

    const std::string& rootFolder() const { return root_; }
    const std::string& lockPath() const { return lockPath_; }

private:
    HistoryManager(uint32_t limit) : store_(limit) {}
    // Runs `op` under the store lock and the in-process mutex.
    template <class F>
    int locked(F&& op);

    c_history_manager store_;
    std::string root_;
    std::string historyIndex_;
    std::string historyDir_, registeredDir_;
    std::string lockPath_; // empty until the store lock is created
    bool indexesLoaded_ = false;
    std::chrono::milliseconds lockWait_{2000};
    std::mutex mutex_; // the in-memory store, also against conversions
};

} // namespace orv::taskstore
