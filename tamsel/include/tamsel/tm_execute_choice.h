// The runner's decisions about a medium that need no printer: which kind of
// calibration it supports, whether a tray may take the execute type chosen
// and whether the medium is large enough for it.
#pragma once

#include "pontrel/PontrelTypes.h"

#include <cstdint>
#include <string>

namespace orv::tamsel {

struct ExecuteTypeChoice {
    int taskId = 0;
    int code = 0; // 0, or 9 when the medium cannot take the task
    bool supportUnique = false;
    bool supportCommon = false;
    bool operator==(const ExecuteTypeChoice&) const = default;
};

// The task for the loaded medium's media-information `entry` (null when the
// table has none): a colour check needs the spectrophotometer flag (55); a
// calibration is multi-sensor (2) when the medium supports the unique (54)
// or common (53) kind, and spectrophotometer (1) when the unit is there and
// the medium has flag 55, unless the printer is in a link group (`isMask`)
// and a multi-sensor calibration is possible. `supportUnique` and
// `supportCommon` are the caller's values, kept for a colour check.
ExecuteTypeChoice chooseExecuteType(int taskId, bool hasUnit, bool isMask,
                                    const s_mit_media_info* entry, bool supportUnique = false,
                                    bool supportCommon = false);

// Minimum sizes from the printer's settings (the unit of the printer's
// width and height answers); 0 means none.
struct SizeMinima {
    int32_t manualWidth = 0;
    int32_t manualHeight = 0;
    int32_t multiSensorRoll = 0;
    int32_t spectroNormalRoll = 0;
    int32_t spectroSafetyRoll = 0;
    int32_t colorCheckNormalRoll = 0;
    int32_t colorCheckSafetyRoll = 0;

    // The settings of printer model `paramKey`.
    static SizeMinima fromSettings(const std::string& paramKey);
};

// 0 when the medium may run `executeTypeId`; 16 for a manual tray with any
// type but 143; 17 when it is narrower (or, on a manual tray, shorter) than
// 99 % of its minimum, truncated.
int checkSupportTrayAndSize(int executeTypeId, bool manualTray, int32_t width, int32_t height,
                            const SizeMinima& minima);

} // namespace orv::tamsel
