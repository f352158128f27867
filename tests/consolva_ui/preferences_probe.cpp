// A second process reading the preferences as a companion does at its next
// read: one "key=value" line per shared-domain value the console's
// preferences panel writes.
#include "ac_param_manager.h"

#include <cstdio>

int main() {
    const orv::app::ExternalParamManager p;
    std::printf("UnitType=%s\n", p.isMiliUnitType(false) ? "mm" : "inch");
    std::printf("CompletedNotifyColorcheck=%d\n", int(p.isCompleateNotifyForColorCheck(false)));
    std::printf("CompletedNotifyCaribration=%d\n", int(p.isCompleateNotifyForCalibration(false)));
    std::printf("CompletedNotifyMeasure=%d\n", int(p.isCompleateNotifyForMeasure(false)));
    std::printf("CompletedWavPathColorcheck=%s\n", p.wavFilePathForColorCheck(false).c_str());
    std::printf("CompletedWavPathCaribration=%s\n", p.wavFilePathForCalibration(false).c_str());
    std::printf("CompletedWavPathMeasure=%s\n", p.wavFilePathForMeasure(false).c_str());
    std::printf("DryingFunMaxTime=%d\n", int(p.dryingFunMaxTime(false)));
    return 0;
}
