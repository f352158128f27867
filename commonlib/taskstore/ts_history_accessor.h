// The programs' way into the task store: fixes where the store lives and its
// history limit, passes requests to the facade as yes/no answers, and
// collapses a printer's history for display.
#pragma once

#include "ts_history_facade.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>

namespace orv::taskstore {

class HistoryAccessor {
public:
    // The store under the user's Application Support folder, with the
    // history limit of the settings.
    HistoryAccessor();
    // The store under `root` with `historyLimit` (tests, tools).
    HistoryAccessor(const std::string& root, uint32_t historyLimit);

    // The folder of the task store.
    static std::string storeRoot();
    HistoryManager& facade() { return *historyMgr_; }

    // A new run work folder below `base`, already created and this
    // caller's alone; no when none could be made.
    bool WorkDirectory(const std::string& base, std::string* out);
    std::optional<std::string> createWorkRootDirectory(const std::string& suffix);
    // No when `isCreated` and the folder could not be made.
    bool createTmpWorkDirectory(const std::string& folder, bool isCreated);
    bool loadHistory();
    bool saveHistory();
    bool loadRegistered();
    bool saveRegisterd();
    bool reloadPrinter(const std::string& name, bool isHistory);
    bool saveTaskXML(const TaskDict& task);
    bool addTaskFromTemp(const TaskDict& task, bool isHistory, bool isCopiedJob);
    // No also when the store is busy: a caller about to store a favourite
    // uses existTask, which tells "no such task" from "could not look".
    bool isExistTask(const TaskDict& task, bool isHistory, std::string* logPath);
    // Whether a task of the same name is stored; nothing when the store is
    // busy.
    std::optional<bool> existTask(const TaskDict& task, bool isHistory, std::string* logPath);
    bool removeTask(const TaskDict& task, bool isHistory);
    bool updateTask(const TaskDict& task, bool isHistory);
    // Deletes the task's folder when it is a task folder of this store (see
    // HistoryManager::removeTaskFolder); no when refused or busy.
    bool removeTaskFolder(const TaskDict& task);
    // The task's result file opened for reading when it lies in the task's
    // own folder of this store (see HistoryManager::openResultFile); -1
    // otherwise. The caller closes the descriptor.
    int openResultFile(const TaskDict& task) const;
    bool TaskCountByExecutionMode(const std::string& name, uint16_t mode, bool isHistory,
                                  uint32_t* outCount);
    // `name` null answers no; target 0 for all tasks or execution mode + 1.
    bool Tasks(const std::string* name, uint16_t targetTask, bool isHistory,
               QList<TaskDict>* outTasks);

    // Entries of equal settings collapsed into one (see the source); nothing
    // for an empty list.
    static std::optional<QList<TaskDict>> HistoryFilterList(const QList<TaskDict>& tasks);
    // `task` without the 18 keys that belong to one run.
    static TaskDict TargetHistoryDict(const TaskDict& task);

private:
    std::unique_ptr<HistoryManager> historyMgr_;
};

} // namespace orv::taskstore
