/*
 * Keeps the one task record the program shares, fills it from the runner's arguments and reads
 * integers from text. recordMutex_ guards calibInfoData_ alone, which is copied out under the
 * lock; argumentCheck() writes the other fields without it.
 */
#include "tamsel/tm_task_data.h"

#include "ac_companion_arguments.h"

#include <limits>

namespace orv::tamsel {

TaskDataManager& TaskDataManager::sharedDataManager() {
    // Never deleted, so the record stays usable while other static objects are destroyed at exit.
    static TaskDataManager* const instance = new TaskDataManager;
    return *instance;
}

std::optional<QByteArray> TaskDataManager::calibInfoData() const {
    std::lock_guard lock(recordMutex_);
    return calibInfoData_;
}

void TaskDataManager::setCalibInfoData(std::optional<QByteArray> data) {
    std::lock_guard lock(recordMutex_);
    calibInfoData_ = std::move(data);
}

bool argumentCheck(const QStringList& a, TaskDataManager* task) {
    const std::optional<app::RunnerCommandLine> line = app::parseRunnerArguments(a);
    // Arguments that do not parse leave the task untouched.
    if (!line) {
        return false;
    }
    task->PrinterId = line->printerId;
    task->ConnectType = line->connectionType;
    task->ConnectName = line->connectionName;
    task->ConnectSerial = line->serialNumber;
    task->ConnectModel = line->deviceModel;
    task->taskId = line->calibration ? kTaskSpectroCalibration : kTaskColorCheck;
    task->IsMaskSPCalibration = !line->standAlone;
    task->ArgMediaId = line->paper;
    return true;
}

// Reads an optional sign and the digits after it, stopping at the first other character: "12ab"
// gives 12, while "-", " 5" and empty text give 0.
int32_t intValueFromString(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + (text[i].unicode() - '0');
        // Capping at 2147483648 on every digit prevents overflow on long input, yet leaves room
        // for -2147483648. Without a minus sign the cap comes out as 2147483647.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) {
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
        }
    }
    if (!any) {
        return 0;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return int32_t(value);
}

} // namespace orv::tamsel
