#include "ts_history_facade.h"

#include "lockfile/lk_lockfile.h"
#include "ts_work_folders.h"
#include "ts_xml.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::taskstore {
namespace {

// Dictionary key of each parameter row; null where no key carries the row
// (row 9 is named by kT_PreviewImage but never carried, row 16 has no key).
// clang-format off
constexpr const char* kRowKeys[kParamCount] = {
    "kT_TaskId", "kT_FriendlyName", "kT_ModelName", "kT_SerialNumber", "kT_TaskStartDate",
    "kT_TaskEndDate", "kT_TaskName", "kT_TaskComment", nullptr, "kT_ExecMode",
    "kT_ChartPath", "kT_RollWidth", "kT_RollWidthStr", "kT_PaperSaveMode", "kT_PaperTypeId",
    nullptr, "kT_PaperTypeStr", "kT_PrintTypeId", "kT_PrintTypeStr", "kT_QualityId",
    "kT_ResolutionId", "kT_QualityStr", "kT_HighestQuality", "kT_ApplyVgm", "kT_PaperTray",
    "kT_ApplyLabel", "kT_PaperCut", "kT_ApplyCms", "kT_Icc_All", "kT_Intent",
    "kT_Cmm", "kT_SrcProfile", "kT_DstProfile", "kT_PrintImage", "kT_ImageFilePath",
    "kT_ImagePrintAreaWidth", "kT_ImagePrintAreaHeight", "kT_ImagePrintAreaSizeStr",
    "kT_ImageStretch", "kT_ImageOrientation", "kT_ImageRotate", "kT_ImageApplyCms",
    "kT_ImageSrcProfile", "kT_ImageUseEmbededProfile", "kT_ImagePos", "kT_EnvMode",
    "kT_MeasurementResult", "kT_InternalResult", "kT_UseDryFan", "kT_FanDuty", "kT_DryPos",
    "kT_ApplyFanMaxTime", "kT_FanMaxTime", "kT_FanTime", "kT_NaturalTime", "kT_Light",
    "kT_Degree", "kT_Uvcut", "kT_ResultApplyLab", "kT_ResultApplyXyz", "kT_ResultApplySpectro",
    "kT_PatchLong", "kT_Extention", "kT_DryPerChart", "kT_RunColorCheck", "kT_ResultCompareTo",
    "kT_Expression", "kT_CertificationMaxDeltaE", "kT_CertificationAveDeltaE", "kT_TestResult",
    "kT_MaxDeltaE", "kT_AveDeltaE", "kT_ResultMaxDeltaE", "kT_ResultAveDeltaE",
    "kT_Temperature", "kT_Humidity", "kT_ErrorCode",
};
// clang-format on

QDateTime dateOf(int64_t secs) {
    return QDateTime::fromSecsSinceEpoch(secs);
}

// Whole seconds of a point in time, fractions dropped toward zero.
int64_t secondsOf(const QDateTime& t) {
    return t.toMSecsSinceEpoch() / 1000;
}

} // namespace

const char* taskDictKey(size_t row) {
    return row < kParamCount ? kRowKeys[row] : nullptr;
}

int taskDictRow(const QString& key) {
    for (size_t row = 0; row < kParamCount; ++row) {
        if (kRowKeys[row] && key == QLatin1String(kRowKeys[row])) {
            return int(row);
        }
    }
    return -1;
}

std::unique_ptr<HistoryManager> HistoryManager::initWithPathDict(const QVariantMap& paths,
                                                                 uint32_t historyMaxCnt) {
    if (paths.value(kH_AppDir).toString().isEmpty()) {
        return nullptr;
    }
    std::unique_ptr<HistoryManager> m(new HistoryManager(historyMaxCnt));
    const std::string root = paths.value(kH_AppDir).toString().toStdString();
    const std::string historyDir = root + paths.value(kH_HistoryDir).toString().toStdString();
    const std::string registeredDir = root + paths.value(kH_RegisteredDir).toString().toStdString();
    m->root_ = root;
    m->historyDir_ = historyDir;
    m->registeredDir_ = registeredDir;
    m->historyIndex_ = historyDir + paths.value(kH_HistoryLogPath).toString().toStdString();
    m->store_.setPaths(root, historyDir, registeredDir, m->historyIndex_,
                       registeredDir + paths.value(kH_RegisteredLogPath).toString().toStdString());
    return m;
}

HistoryManager::~HistoryManager() = default;

std::optional<std::string> HistoryManager::createWorkRootDirectory(const std::string& suffix) {
    const std::string path = root_ + suffix;
    if (c_history_manager::create_directory(path) != 0) {
        return std::nullopt;
    }
    return path;
}

int HistoryManager::WorkDirectory(const std::string& base, std::string* out) {
    // Each program deletes its own folder when it ends; one that was killed
    // never does, so a start clears what such programs left.
    removeAbandonedWorkFolders(base);
    return c_history_manager::get_work_directory(base, out);
}

bool HistoryManager::createTmpWorkDirectory(const std::string& folder, bool isCreated) {
    bool made = true;
    if (isCreated) {
        // WorkDirectory has already claimed a folder it gave out; any other
        // path is created here with its missing parents. Either way what
        // counts is a folder there now (a file of that name is not one).
        c_history_manager::create_directory(folder);
        struct stat st {};
        made = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (lockPath_.empty()) {
        // The lock file sits beside the history index; on a fresh install
        // that folder does not exist yet, and without it no request could
        // ever take the lock.
        c_history_manager::create_directory_with_file_spec(historyIndex_);
        lockPath_ = historyIndex_ + ".lock";
    }
    return made;
}

template <class F>
int HistoryManager::locked(F&& op) {
    if (lockPath_.empty()) {
        return xml::kBusy;
    }
    // A new lock-file object per request: flock belongs to the open file, so
    // a second request of this very process is excluded as well.
    lockfile::LockFile lock(lockPath_);
    if (lock.lockFor(lockWait_, std::chrono::milliseconds(5)) != lockfile::Result::Acquired) {
        return xml::kBusy;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (!indexesLoaded_) {
        // Read the indexes once the lock exists, so that saving an index
        // never drops the printers and models this process did not touch.
        store_.load_history();
        store_.load_registered();
        indexesLoaded_ = true;
    }
    return op();
}

std::vector<SetAsideList> HistoryManager::takeSetAsideLists() {
    std::lock_guard<std::mutex> guard(mutex_);
    return store_.take_set_aside_lists();
}

int HistoryManager::loadHistory() {
    return locked([&] { return store_.load_history(); });
}
int HistoryManager::saveHistory() {
    return locked([&] { return store_.save_history(); });
}
int HistoryManager::loadRegistered() {
    return locked([&] { return store_.load_registered(); });
}
int HistoryManager::saveRegisterd() {
    return locked([&] { return store_.save_registered(); });
}
int HistoryManager::reloadPrinter(const std::string& name, bool isHistory) {
    return locked([&] { return store_.reload_printer(name, isHistory); });
}

int HistoryManager::Tasks(const std::string& name, uint16_t taskFilter, bool isHistory,
                          QList<TaskDict>* outTasks) {
    return locked([&] {
        const TaskVector* tasks = nullptr;
        int rc = store_.get_tasks(name, isHistory, &tasks);
        if (tasks) {
            *outTasks = TaskDictListArray(*tasks, taskFilter);
        }
        return rc;
    });
}

int HistoryManager::TaskCountByExecutionMode(const std::string& name, uint16_t execMode,
                                             bool isHistory, uint32_t* outCount) {
    return locked([&] {
        return store_.get_task_count_by_execution_mode(name, execMode, isHistory, outCount);
    });
}

int HistoryManager::addTaskFromTemp(const TaskDict& task, bool isHistory, bool isCopiedJob) {
    return locked([&] {
        c_measure_task_operator record;
        setTaskDict(task, &record);
        // The run's files are copied from the folder of its task file: that
        // folder must be one of the store's own.
        if (!isInsideFolder(root_, record.taskFilePath())) {
            return int(xml::kMissing);
        }
        return store_.add_task_from_temp(record, isHistory, isCopiedJob);
    });
}

int HistoryManager::saveTaskXML(const TaskDict& task) {
    return locked([&] {
        c_measure_task_operator record;
        setTaskDict(task, &record);
        if (!isInsideFolder(root_, record.taskFilePath())) {
            return int(xml::kNotWritable);
        }
        return record.save_xml();
    });
}

bool HistoryManager::isExistTask(const TaskDict& task, bool isHistory, std::string* logPath) {
    bool found = false;
    findTask(task, isHistory, logPath, &found);
    return found;
}

int HistoryManager::findTask(const TaskDict& task, bool isHistory, std::string* logPath,
                             bool* found) {
    logPath->clear();
    *found = false;
    return locked([&] {
        c_measure_task_operator record;
        setTaskDict(task, &record);
        *found = store_.is_exist_task(record, isHistory, logPath);
        return int(xml::kDone);
    });
}

int HistoryManager::removeTask(const TaskDict& task, bool isHistory) {
    return locked([&] {
        c_measure_task_operator record;
        setTaskDict(task, &record);
        return store_.remove_task(record, isHistory);
    });
}

int HistoryManager::updateTask(const TaskDict& task, bool isHistory) {
    return locked([&] {
        c_measure_task_operator record;
        setTaskDict(task, &record);
        if (!isInsideFolder(root_, record.taskFilePath())) {
            return int(xml::kNotWritable);
        }
        return store_.update_task(record, isHistory);
    });
}

namespace {

// The task folder of `logPath` when it is one of the store's: the log path
// is absolute, and its folder lies exactly three levels below `root` (family
// folder, list folder, task folder) in one of `families`. Nothing otherwise.
std::optional<std::filesystem::path> confinedTaskFolder(const std::string& root,
                                                        const std::vector<std::string>& families,
                                                        const std::string& logPath) {
    namespace fs = std::filesystem;
    const fs::path log(logPath);
    if (root.empty() || logPath.empty() || !log.is_absolute()) {
        return std::nullopt;
    }
    const fs::path folder = log.lexically_normal().parent_path();
    const fs::path base = fs::path(root).lexically_normal();
    const fs::path rel = folder.lexically_relative(base);
    std::vector<fs::path> parts(rel.begin(), rel.end());
    if (parts.size() != 3) {
        return std::nullopt;
    }
    for (const fs::path& part : parts) {
        if (part.empty() || part == ".." || part == ".") {
            return std::nullopt;
        }
    }
    const bool inFamily = std::any_of(families.begin(), families.end(), [&](const std::string& f) {
        return fs::path(f).lexically_normal() == base / parts[0];
    });
    if (!inFamily) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

int HistoryManager::removeTaskFolder(const TaskDict& task) {
    namespace fs = std::filesystem;
    const auto folder = confinedTaskFolder(root_, {historyDir_, registeredDir_},
                                           task.value(kT_LogPath).toString().toStdString());
    if (!folder) {
        return int(xml::kNotWritable);
    }
    return locked([&] {
        // Each level below the root must be a real folder: a link there
        // would take the delete out of the store.
        fs::path step = fs::path(root_).lexically_normal();
        const fs::path rel = folder->lexically_relative(step);
        for (const fs::path& part : rel) {
            step /= part;
            std::error_code ec;
            const fs::file_status st = fs::symlink_status(step, ec);
            if (st.type() == fs::file_type::not_found) {
                return int(xml::kDone); // nothing left to delete
            }
            if (ec || st.type() != fs::file_type::directory) {
                return int(xml::kNotWritable);
            }
        }
        std::error_code ec;
        fs::remove_all(*folder, ec);
        return ec ? int(xml::kNotWritable) : int(xml::kDone);
    });
}

namespace {

// One file name: no folder part, not "." or "..", no byte a C path would cut.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// `name` opened in the folder `dir` without following a link.
int openBelow(int dir, const char* name, int flags) {
    return ::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

int HistoryManager::openTaskFolderFile(const TaskDict& task, const std::string& name) const {
    namespace fs = std::filesystem;
    const auto folder = confinedTaskFolder(root_, {historyDir_, registeredDir_},
                                           task.value(kT_LogPath).toString().toStdString());
    if (!folder || !isPlainFileName(name)) {
        return -1;
    }
    // The root itself may lie behind a link (a moved home folder); below it
    // each step is opened from the one before, so a link swapped in at any
    // level fails the open instead of leading out of the store.
    const fs::path base = fs::path(root_).lexically_normal();
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const fs::path& part : folder->lexically_relative(base)) {
        if (dir < 0) {
            return -1;
        }
        const int next = openBelow(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
    }
    if (dir < 0) {
        return -1;
    }
    // Non-blocking, so that a pipe of that name cannot hold the caller; only
    // a regular file is handed out.
    const int fd = openBelow(dir, name.c_str(), O_RDONLY | O_NONBLOCK);
    ::close(dir);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int HistoryManager::openResultFile(const TaskDict& task) const {
    namespace fs = std::filesystem;
    const std::string stored = task.value(kRowKeys[kInternalResult]).toString().toStdString();
    const fs::path path(stored);
    if (!path.is_absolute()) {
        return openTaskFolderFile(task, stored);
    }
    // A stored path counts only when its folder is the task's own.
    const fs::path log(task.value(kT_LogPath).toString().toStdString());
    const fs::path file = path.lexically_normal();
    if (file.parent_path() != log.lexically_normal().parent_path()) {
        return -1;
    }
    return openTaskFolderFile(task, file.filename().string());
}

void HistoryManager::setTaskDict(const TaskDict& task, c_measure_task_operator* out) {
    if (task.contains(kT_LogPath)) {
        out->setTaskFilePath(task.value(kT_LogPath).toString().toStdString());
    }
    for (size_t row = 0; row < kParamCount; ++row) {
        const char* key = kRowKeys[row];
        if (!key || !task.contains(key)) {
            continue;
        }
        const QVariant v = task.value(key);
        switch (parameterTable()[row].type) {
        case ParamType::Text:
            out->setText(row, v.toString().toStdString());
            break;
        case ParamType::Boolean:
            out->setBoolean(row, v.toBool());
            break;
        case ParamType::U16:
            out->setU16(row, uint16_t(v.toULongLong()));
            break;
        case ParamType::U64:
            out->setU64(row, v.toULongLong());
            break;
        case ParamType::Double:
            out->setReal(row, v.toDouble());
            break;
        case ParamType::Date:
            out->setDate(row, secondsOf(v.toDateTime()));
            break;
        }
    }
}

TaskDict HistoryManager::taskDict(const c_measure_task_operator& record) {
    TaskDict d;
    d.insert(kT_LogPath, QString::fromStdString(record.taskFilePath()));
    for (size_t row = 0; row < kParamCount; ++row) {
        const char* key = kRowKeys[row];
        if (!key) {
            continue;
        }
        switch (parameterTable()[row].type) {
        case ParamType::Text:
            d.insert(key, QString::fromStdString(record.text(row)));
            break;
        case ParamType::Boolean:
            d.insert(key, record.boolean(row));
            break;
        case ParamType::U16:
            d.insert(key, uint(record.u16(row)));
            break;
        case ParamType::U64:
            d.insert(key, qulonglong(record.u64(row)));
            break;
        case ParamType::Double:
            d.insert(key, record.real(row));
            break;
        case ParamType::Date:
            d.insert(key, dateOf(record.date(row)));
            break;
        }
    }
    d.insert(kT_SpendingTime, IntervalDateString(dateOf(record.date(kTaskStartDate)),
                                                 dateOf(record.date(kTaskEndDate))));
    return d;
}

QList<TaskDict> HistoryManager::TaskDictListArray(const TaskVector& records, uint16_t listFilter) {
    QList<TaskDict> out;
    for (const auto& r : records) {
        if (listFilter == 0 || r->u16(kExecutionMode) == listFilter - 1) {
            out.append(taskDict(*r));
        }
    }
    return out;
}

std::optional<QList<TaskDict>> HistoryManager::TaskDictArray(c_task_list& list) {
    std::lock_guard<std::mutex> guard(mutex_);
    const TaskVector* tasks = nullptr;
    list.get_tasks(&tasks);
    if (!tasks) {
        return std::nullopt;
    }
    return TaskDictListArray(*tasks, 0);
}

TaskDict HistoryManager::TaskDictWithLogPath(const std::string& path) {
    c_measure_task_operator record;
    record.setTaskFilePath(path);
    record.load_xml();
    return taskDict(record);
}

QString HistoryManager::IntervalDateString(const QDateTime& start, const QDateTime& end) {
    const qint64 s = start.msecsTo(end) / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

} // namespace orv::taskstore
