/*
 * Decides which calibration a medium allows and whether the loaded tray and size suit it. The two
 * decision functions work on plain values and talk to no printer: chooseExecuteType serves the
 * pre-checks, checkSupportTrayAndSize the check right before a run.
 */
#include "tamsel/tm_execute_choice.h"

#include "ac_param_manager.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_task_data.h"

namespace orv::tamsel {

ExecuteTypeChoice chooseExecuteType(int taskId, bool hasUnit, bool isMask,
                                    const s_mit_media_info* entry, bool supportUnique,
                                    bool supportCommon) {
    ExecuteTypeChoice c{taskId, kCalibSuccess, supportUnique, supportCommon};
    if (!entry) {
        c.code = kCalibUnsupportedMedia;
        return c;
    }
    if (taskId == kTaskColorCheck) {
        // A color check keeps its task id and the support flags passed in.
        c.code = entry->flag3 ? kCalibSuccess : kCalibUnsupportedMedia;
        return c;
    }
    c.taskId = kTaskMultiSensorCalibration;
    c.supportUnique = entry->flag2 != 0;
    c.supportCommon = entry->flag1 != 0;
    c.code = (c.supportUnique || c.supportCommon) ? kCalibSuccess : kCalibUnsupportedMedia;
    // Spectro calibration needs the unit and flag3. In mask mode it is only the fallback: with
    // flag1 and flag3 set the task stays multi-sensor, with flag3 alone it becomes spectro.
    if (hasUnit && entry->flag3 && (!isMask || c.code == kCalibUnsupportedMedia)) {
        c.taskId = kTaskSpectroCalibration;
        c.code = kCalibSuccess;
    }
    return c;
}

SizeMinima SizeMinima::fromSettings(const std::string& k) {
    const app::ExternalParamManager p;
    // Filled by position, so the order must match the members of SizeMinima.
    return {p.msCalibSupportManualWidth(k),
            p.msCalibSupportManualHeight(k),
            p.msCalibSupportRollWidth(k),
            p.spectoroCalibNormalSupportRollWidth(k),
            p.spectoroCalibSaftySupportRollWidth(k),
            p.colorCheckNormalSupportRollWidth(k),
            p.colorCheckSaftySupportRollWidth(k)};
}

int checkSupportTrayAndSize(int executeTypeId, bool manualTray, int32_t width, int32_t height,
                            const SizeMinima& m) {
    // The printer's own margin: 99 % of the minimum, in whole units.
    auto below = [](int32_t value, int32_t minimum) {
        // A minimum of 297 gives 29403 / 100 = 294, so 294 passes and 293 is refused. The 64-bit
        // product cannot overflow.
        return int64_t(value) < int64_t(minimum) * 99 / 100;
    };
    if (manualTray) {
        if (executeTypeId != kExecMultiSensor) {
            return kCalibUnsupportedTray;
        }
        if (below(width, m.manualWidth) || below(height, m.manualHeight)) {
            return kCalibUnsupportedSize;
        }
        return kCalibSuccess;
    }
    // An unknown type keeps 0, which no width from 0 up falls below. On a roll only the width is
    // checked.
    int32_t minimum = 0;
    switch (executeTypeId) {
    case kExecMultiSensor:
        minimum = m.multiSensorRoll;
        break;
    case kExecSpectroNormal:
        minimum = m.spectroNormalRoll;
        break;
    case kExecSpectroSafety:
        minimum = m.spectroSafetyRoll;
        break;
    case kExecColorCheckNormal:
        minimum = m.colorCheckNormalRoll;
        break;
    case kExecColorCheckSafety:
        minimum = m.colorCheckSafetyRoll;
        break;
    default:
        break;
    }
    return below(width, minimum) ? kCalibUnsupportedSize : kCalibSuccess;
}

} // namespace orv::tamsel
