/*
 * Gives callers a thin front to one HistoryManager and prepares history lists for display. Most
 * methods forward their arguments and turn the manager's integer result into a bool, where 0 means
 * success. The constructors settle the store's root folder and history limit that the manager is
 * created with. The list filter is separate from the store: it works on the tasks handed to it,
 * using TargetHistoryDict to decide which entries belong together.
 */
#include "ts_history_accessor.h"

#include "ac_param_manager.h"
#include "ac_string_utils.h"
#include "defaults/df_defaults.h"
#include "ts_xml.h"

namespace orv::taskstore {
namespace {

// Only kH_AppDir carries the root; the other entries are fixed parts that start with a slash.
// Their spelling, "/registerd" included, names what is on disk, so changing it would point at a
// different folder or file.
QVariantMap pathDict(const std::string& root) {
    QVariantMap paths;
    paths.insert(kH_AppDir, QString::fromStdString(root));
    paths.insert(kH_HistoryDir, QStringLiteral("/history"));
    paths.insert(kH_RegisteredDir, QStringLiteral("/registerd"));
    paths.insert(kH_HistoryLogPath, QStringLiteral("/History.xml"));
    paths.insert(kH_RegisteredLogPath, QStringLiteral("/Registered.xml"));
    return paths;
}

// Keys that describe a single run rather than its settings. Grouping depends on this list: a key
// left out counts as a setting, so entries that differ in it stay apart.
const char* const kRunKeys[] = {
    "kT_TaskId",       "kT_TaskStartDate", "kT_TaskEndDate",     "kT_TaskComment",
    "kT_PreviewImage", "kT_ExecMode",      "kT_InternalResult",  "kT_TestResult",
    "kT_MaxDeltaE",    "kT_AveDeltaE",     "kT_ResultMaxDeltaE", "kT_ResultAveDeltaE",
    "kT_Temperature",  "kT_Humidity",      "kT_LogPath",         "kT_MeasurementResult",
    "kT_SpendingTime", "kT_ErrorCode",
};

} // namespace

std::string HistoryAccessor::storeRoot() {
    return defaults::applicationSupportFolder() + "/Orvane/LmxQVCA";
}

// A negative limit is raised to 0 before the conversion, because -1 as uint32_t would become
// 4294967295.
HistoryAccessor::HistoryAccessor()
    : HistoryAccessor(
          storeRoot(),
          uint32_t(std::max(0, app::ExternalParamManager().taskHistoryMaxPerPrinter()))) {}

HistoryAccessor::HistoryAccessor(const std::string& root, uint32_t historyLimit)
    : historyMgr_(HistoryManager::initWithPathDict(pathDict(root), historyLimit)) {}

bool HistoryAccessor::WorkDirectory(const std::string& base, std::string* out) {
    return historyMgr_->WorkDirectory(base, out) == 0;
}
std::optional<std::string> HistoryAccessor::createWorkRootDirectory(const std::string& suffix) {
    return historyMgr_->createWorkRootDirectory(suffix);
}
bool HistoryAccessor::createTmpWorkDirectory(const std::string& folder, bool isCreated) {
    return historyMgr_->createTmpWorkDirectory(folder, isCreated);
}
bool HistoryAccessor::loadHistory() {
    return historyMgr_->loadHistory() == 0;
}
bool HistoryAccessor::saveHistory() {
    return historyMgr_->saveHistory() == 0;
}
bool HistoryAccessor::loadRegistered() {
    return historyMgr_->loadRegistered() == 0;
}
bool HistoryAccessor::saveRegisterd() {
    return historyMgr_->saveRegisterd() == 0;
}
bool HistoryAccessor::reloadPrinter(const std::string& name, bool isHistory) {
    return historyMgr_->reloadPrinter(name, isHistory) == 0;
}
bool HistoryAccessor::saveTaskXML(const TaskDict& task) {
    return historyMgr_->saveTaskXML(task) == 0;
}
bool HistoryAccessor::addTaskFromTemp(const TaskDict& task, bool isHistory, bool isCopiedJob) {
    return historyMgr_->addTaskFromTemp(task, isHistory, isCopiedJob) == 0;
}
bool HistoryAccessor::isExistTask(const TaskDict& task, bool isHistory, std::string* logPath) {
    return historyMgr_->isExistTask(task, isHistory, logPath);
}
// Has three answers, so that a lookup that failed is not mistaken for a missing task: true, false,
// or nothing when findTask did not finish with kDone.
std::optional<bool> HistoryAccessor::existTask(const TaskDict& task, bool isHistory,
                                               std::string* logPath) {
    bool found = false;
    if (historyMgr_->findTask(task, isHistory, logPath, &found) != xml::kDone) {
        return std::nullopt;
    }
    return found;
}
bool HistoryAccessor::removeTask(const TaskDict& task, bool isHistory) {
    return historyMgr_->removeTask(task, isHistory) == 0;
}
bool HistoryAccessor::updateTask(const TaskDict& task, bool isHistory) {
    return historyMgr_->updateTask(task, isHistory) == 0;
}
bool HistoryAccessor::removeTaskFolder(const TaskDict& task) {
    return historyMgr_->removeTaskFolder(task) == 0;
}
// Unlike the other forwards, this one passes the manager's code on unchanged and tests for a
// missing manager, which gives -1.
int HistoryAccessor::openResultFile(const TaskDict& task) const {
    return historyMgr_ ? historyMgr_->openResultFile(task) : -1;
}
bool HistoryAccessor::TaskCountByExecutionMode(const std::string& name, uint16_t mode,
                                               bool isHistory, uint32_t* outCount) {
    return historyMgr_->TaskCountByExecutionMode(name, mode, isHistory, outCount) == 0;
}
bool HistoryAccessor::Tasks(const std::string* name, uint16_t targetTask, bool isHistory,
                            QList<TaskDict>* outTasks) {
    // A null name is refused before it is dereferenced, and outTasks is then left untouched.
    if (!name) {
        return false;
    }
    return historyMgr_->Tasks(*name, targetTask, isHistory, outTasks) == 0;
}

// Works on a copy, so the caller's task keeps its run keys; removing a key that is absent does
// nothing.
TaskDict HistoryAccessor::TargetHistoryDict(const TaskDict& task) {
    TaskDict out = task;
    for (const char* key : kRunKeys) {
        out.remove(key);
    }
    return out;
}

// Groups entries whose settings (everything but the run keys) are equal,
// wherever they stand in the list; each group shows once, at its first
// member's place, with the earliest start date, the date range and the
// common comment (empty when the members' comments differ).
std::optional<QList<TaskDict>> HistoryAccessor::HistoryFilterList(const QList<TaskDict>& tasks) {
    // An empty input gives no list at all rather than an empty one, so callers must test the
    // optional before using it.
    if (tasks.isEmpty()) {
        return std::nullopt;
    }
    QList<TaskDict> rest = tasks;
    QList<TaskDict> result;
    const QString startKey = QStringLiteral("kT_TaskStartDate");
    const QString commentKey = QStringLiteral("kT_TaskComment");
    while (!rest.isEmpty()) {
        // Each round takes one entry out and then pulls its matches from the rest, so the loop
        // must end. For A, B, A the first round uses both A entries and the second takes B, giving
        // A, B.
        const TaskDict first = rest.takeFirst();
        const TaskDict target = TargetHistoryDict(first);
        QDateTime earliest = first.value(startKey).toDateTime();
        QDateTime latest = earliest;
        int members = 1;
        bool sameComment = true;
        // The index moves on only past an entry that stays. After removeAt the next entry has slid
        // into the same place, and a step forward would skip it.
        for (qsizetype i = 0; i < rest.size();) {
            if (TargetHistoryDict(rest[i]) != target) {
                ++i;
                continue;
            }
            const QDateTime d = rest[i].value(startKey).toDateTime();
            earliest = std::min(earliest, d);
            latest = std::max(latest, d);
            sameComment = sameComment && rest[i].value(commentKey) == first.value(commentKey);
            ++members;
            rest.removeAt(i);
        }
        // A lone entry is kept whole, with its run keys such as the log path and task id.
        if (members == 1) {
            result.append(first);
            continue;
        }
        // A group starts from the settings alone and gets back just a start date and a comment,
        // plus the range text, so no single member's log path or id remains.
        TaskDict collapsed = target;
        collapsed.insert(startKey, earliest);
        // Three members give "(3)" followed by the earliest and latest dates joined by a hyphen.
        // The two dates go into one arg call, which fills both places in a single pass.
        collapsed.insert(
            QStringLiteral("kT_ManyStartDates"),
            QStringLiteral("(%1)%2-%3")
                .arg(members)
                .arg(app::HistoryDateString(earliest), app::HistoryDateString(latest)));
        // Comparing each member with the first is enough to know that all comments agree.
        collapsed.insert(commentKey, sameComment ? first.value(commentKey).toString() : QString());
        result.append(collapsed);
    }
    return result;
}

} // namespace orv::taskstore
