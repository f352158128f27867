#include "tamsel/tm_task_data.h"

#include <limits>

namespace orv::tamsel {

TaskDataManager& TaskDataManager::sharedDataManager() {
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
    if (a.size() != PROCESSARGC) {
        return false;
    }
    static const char* const kNames[] = {"-id",       "-type", "-name",  "-serial",
                                         "-devmodel", "-mode", "-group", "-paper"};
    for (int i = 0; i < 8; ++i) {
        if (a[1 + 2 * i] != QLatin1String(kNames[i])) {
            return false;
        }
    }
    const QString& mode = a[12];
    const QString& group = a[14];
    if ((mode != "cal" && mode != "col") || (group != "sa" && group != "lg")) {
        return false;
    }
    task->PrinterId = a[2];
    task->ConnectType = a[4];
    task->ConnectName = a[6];
    task->ConnectSerial = a[8];
    task->ConnectModel = a[10];
    task->taskId = mode == "cal" ? kTaskSpectroCalibration : kTaskColorCheck;
    task->IsMaskSPCalibration = group == "lg";
    task->ArgMediaId = a[16];
    return true;
}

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
