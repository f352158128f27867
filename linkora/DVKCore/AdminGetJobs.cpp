// Get groups for calibration, measurement mode, jobs, file boxes and
// administration settings.
//
// Not built yet: each group answers "other error" (12) when the request
// names one of its keys, and does nothing otherwise, so requests without
// these keys are answered in full.

#include "AdminGetGroups.h"

namespace {

// 12 when the request (or a nested ticket named by `keys`) names a key.
int32_t notBuilt(AdminGetCall& call, std::initializer_list<const char*> keys) {
    return AdminAnyKeyPresent(call.request, keys) ? kCoreErrOther : kCoreNoErr;
}

} // namespace

// Group 18: the calibration list.
int32_t AdminGetCalibrationList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("CalibrationInfo")});
}

// Group 20: the job medium check.
int32_t AdminGetJobMedium(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("JobMediumExCodeStr"), ADMIN_KEY("JobRollWidth"),
                           ADMIN_KEY("JobStatusCodeList"), ADMIN_KEY("JobMediumExCodeType"),
                           ADMIN_KEY("JobMediumType"), ADMIN_KEY("JobMediumSizeID"),
                           ADMIN_KEY("JobMediumSizeWidth"), ADMIN_KEY("JobMediumSizeHeight")});
}

// Group 22: measurement mode.
int32_t AdminGetChangeMode(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDChangeModeOn"), ADMIN_KEY("WQDChangeModeOff"),
                           ADMIN_KEY("WQDChangeModeState")});
}

// Group 23: the last job's completion.
int32_t AdminGetJobComplete(AdminGetCall& call) {
    return notBuilt(
        call,
        {ADMIN_KEY("WQDJobCompleteInfoState"), ADMIN_KEY("WQDJobCompleteInfoDetailedReason"),
         ADMIN_KEY("WQDJobCompleteInfoJobHandle"), ADMIN_KEY("WQDJobCompleteInfoJobName"),
         ADMIN_KEY("WQDJobCompleteInfoJobNameCode"), ADMIN_KEY("WQDJobCompleteInfoJobNameByData"),
         ADMIN_KEY("WQDJobCompleteInfoJobDetailName"),
         ADMIN_KEY("WQDJobCompleteInfoJobDetailNameCode"),
         ADMIN_KEY("WQDJobCompleteInfoJobDetailNameByData")});
}

// Group 24: the calibration adjustment.
int32_t AdminGetCalibrationAdjust(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDCalibrationAdjustValue")});
}

// Group 25: calibration and colour-check information.
int32_t AdminGetCalibrationInfo2(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDCalibrationInfo2Mode"),
                           ADMIN_KEY("WQDCalibrationInfo2MediumTypeEx"),
                           ADMIN_KEY("WQDCalibrationInfo2LcdLanguage")});
}

// Group 26: the colour-check threshold.
int32_t AdminGetColorCheckThreshold(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDColorCheckThresholdDeltaEType"),
                           ADMIN_KEY("WQDColorCheckThresholdValue")});
}

// Group 27: the colour-check schedule.
int32_t AdminGetColorCheckSchedule(AdminGetCall& call) {
    return notBuilt(
        call, {ADMIN_KEY("WQDColorCheckScheduleExecTiming"), ADMIN_KEY("WQDColorCheckScheduleDate"),
               ADMIN_KEY("WQDColorCheckScheduleTime"), ADMIN_KEY("WQDColorCheckScheduleExecMode"),
               ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib")});
}

// Group 30: a binary resource.
int32_t AdminGetAcquireResource(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("AcquireResourceHandle"), ADMIN_KEY("AcquireResource")});
}

// Group 31: the calibration run's status.
int32_t AdminGetTestPrint2Ex(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDTestPrint2ExStatus"), ADMIN_KEY("WQDTestPrint2ExType"),
                           ADMIN_KEY("WQDTestPrint2ExProgress")});
}

// Group 33: the jobs stored in a file box.
int32_t AdminGetFileList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("FileList")});
}

// Group 34: the file boxes.
int32_t AdminGetFileBoxList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("FileBoxList")});
}

// Group 35: the file-box space.
int32_t AdminGetFileBoxRemainSize(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("FileBoxRemainSize")});
}

// Group 38: the job list last fetched.
int32_t AdminGetJobListNotComm(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("JobListNotComm")});
}

// Group 44: whether an administrator password is set.
int32_t AdminGetAdminPasswordState(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDGetAdministratorPassword")});
}

// Group 45: administrator authentication.
int32_t AdminGetAdminAuthentication(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDAdministratorAuthenticationPassword")});
}

// Group 46: job log printing.
int32_t AdminGetJobLogPrintSetting(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDJobLogPrintSetting")});
}

// Group 47: a document's extended medium.
int32_t AdminGetExtendedMediumId(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("DocumentHandle")});
}

// Group 48: supplemental information.
int32_t AdminGetSupplementalInfo(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDGetSupplementalInfoType")});
}

// Group 50: the job list, fetched anew.
int32_t AdminGetJobList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("JobList")});
}

// Group 51: the remaining print time.
int32_t AdminGetPrintRemainTime(AdminGetCall& call) {
    return notBuilt(call,
                    {ADMIN_KEY("PrintRemainTimePage"), ADMIN_KEY("PrintRemainTimeCurrentPageTime"),
                     ADMIN_KEY("PrintRemainTimeJob")});
}

// Group 52: the test print's status.
int32_t AdminGetTestPrint2Status(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDTestPrint2Status")});
}

// Group 55: the documents of a job.
int32_t AdminGetDocumentList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("DocumentHandleList")});
}
