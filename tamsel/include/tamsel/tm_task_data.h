// The runner's run state: what the command line asked for, what the
// pre-checks learnt about the printer and its medium, what the user chose
// and what the run produced. The program has one (sharedDataManager); tests
// make their own.
//
// Threads: the pre-check thread and the run thread write it while the main
// thread waits for them or shows nothing of it; `isProceeding` (the main
// thread's stop) is atomic and the record is guarded, since the main thread
// clears it while a finish may read it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace orv::tamsel {

// Task ids.
inline constexpr int kTaskSpectroCalibration = 1;
inline constexpr int kTaskMultiSensorCalibration = 2;
inline constexpr int kTaskColorCheck = 3;

class TaskDataManager {
public:
    static TaskDataManager& sharedDataManager();

    // From the command line.
    QString PrinterId;
    QString ConnectType;
    QString ConnectName;
    QString ConnectSerial;
    QString ConnectModel;
    QString ArgMediaId;
    bool IsMaskSPCalibration = false;
    int taskId = 0;

    // From the pre-checks and the run.
    QString ParamKeyName;
    QString PrinterName;
    QString ModelName;
    QString PrinterState;
    QString PortName;
    QString MediaName;
    QString DeltaEValue;
    bool ColorCheckAns = false;
    int ExecuteTypeId = 0;
    int32_t UseMediaType = 0;
    int32_t UseMediaWidth = 0;
    int32_t UseMediaHeight = 0;
    bool HasUnit = false;
    bool SupportUnique = false;
    bool SupportCommon = false;
    bool IsManualTray = false;
    std::atomic<bool> isProceeding{false};

    // The 388-byte record, or nothing.
    std::optional<QByteArray> calibInfoData() const;
    void setCalibInfoData(std::optional<QByteArray> data);

private:
    mutable std::mutex recordMutex_;
    std::optional<QByteArray> calibInfoData_;
};

// Number of items of the runner's command line, the program path included.
inline constexpr int PROCESSARGC = 17;

// Reads the runner's command line into `task` (the mode's task id, the
// group's mask and the five connection texts, the medium as text); false,
// leaving `task` as it was, for any other list than
//   <program> -id I -type T -name N -serial S -devmodel M -mode cal|col
//             -group sa|lg -paper P
// with names and values compared exactly.
bool argumentCheck(const QStringList& arguments, TaskDataManager* task);

// The leading decimal integer of `text` (an optional sign, then digits,
// nothing skipped before them), clamped to 32 bits; 0 when it has none.
int32_t intValueFromString(const QString& text);

} // namespace orv::tamsel
