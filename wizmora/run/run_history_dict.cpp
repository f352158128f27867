/*
 * Turns the wizard's current task into a flat dictionary of record keys, and tells whether a
 * destination profile is the automatically named one. The dictionary is built in one pass from two
 * shared singletons, the task data and the image layout data, so it shows the values they hold at
 * the moment of the call. Small typed helpers fix how each kind of value is stored: empty texts
 * and invalid dates leave their key out, while numbers and flags are written even at their initial
 * value.
 */
#include "run_history_dict.h"

#include "run_data_managers.h"

#include <QString>

namespace orv::wizmora {
namespace {

// An empty text adds no key, so a reader of the record must treat a missing key as empty.
void putText(taskstore::TaskDict& d, const char* key, const std::string& v) {
    if (!v.empty()) {
        d.insert(key, QString::fromStdString(v));
    }
}

// An unset date is invalid and adds no key, as when the end date has not been set yet.
void putDate(taskstore::TaskDict& d, const char* key, const QDateTime& v) {
    if (v.isValid()) {
        d.insert(key, v);
    }
}

// The wide signed parameter takes the 16-bit and 32-bit getters without loss; the cast then keeps
// the low 16 bits. So 70000 is stored as 4464 and -1 as 65535.
void putU16(taskstore::TaskDict& d, const char* key, int64_t v) {
    d.insert(key, uint(uint16_t(v)));
}
void putU64(taskstore::TaskDict& d, const char* key, uint64_t v) {
    d.insert(key, qulonglong(v));
}
void putBool(taskstore::TaskDict& d, const char* key, bool v) {
    d.insert(key, v);
}
void putReal(taskstore::TaskDict& d, const char* key, double v) {
    d.insert(key, v);
}

// A layout length in whole units, fraction dropped (never below 0).
uint64_t wholeUnits(double v) {
    // A default QSizeF has sides of -1, so an image area that was never set is recorded as 0;
    // 105.9 becomes 105.
    return v > 0 ? uint64_t(v) : 0;
}

} // namespace

taskstore::TaskDict DataDictFromTaskData() {
    const TaskDataManager& t = TaskDataManager::sharedDataManager();
    const ImageDataManager& img = ImageDataManager::sharedDataManager();
    taskstore::TaskDict d;
    putText(d, "kT_LogPath", t.LogPath());
    putText(d, "kT_FriendlyName", t.PrinterId());
    putText(d, "kT_ModelName", t.PrinterModel());
    putText(d, "kT_SerialNumber", t.SerialNumber());
    putDate(d, "kT_TaskStartDate", t.TaskStartDate());
    putDate(d, "kT_TaskEndDate", t.TaskEndDate());
    putText(d, "kT_TaskName", t.TaskName());
    putText(d, "kT_TaskComment", t.Comment());
    putU16(d, "kT_ExecMode", 0);
    putText(d, "kT_ChartPath", t.ChartPath());
    putU64(d, "kT_RollWidth", t.RollWidthID());
    putText(d, "kT_RollWidthStr", t.RollWidthStr());
    putBool(d, "kT_PaperSaveMode", t.SavePaper());
    putU16(d, "kT_PaperTypeId", t.MediaTypeHrmpID()); // the protocol id, not MediaTypeID
    putText(d, "kT_PaperTypeStr", t.MediaTypeStr());
    putU16(d, "kT_PrintTypeId", t.OptimizeID());
    putText(d, "kT_PrintTypeStr", t.OptimizeStr());
    putU16(d, "kT_QualityId", t.ResolutionQuialityID());
    putU16(d, "kT_ResolutionId", t.ResolutionID());
    putText(d, "kT_QualityStr", t.ResolutionStr());
    putBool(d, "kT_ApplyVgm", t.MaxPass());
    putU16(d, "kT_PaperTray", t.TrayID());
    putBool(d, "kT_ApplyLabel", t.PrintLabel());
    putU16(d, "kT_PaperCut", t.CutType());
    putBool(d, "kT_HighestQuality", t.Highest());
    putBool(d, "kT_ApplyCms", t.ApplyCms());
    putBool(d, "kT_Icc_All", t.IccAll());
    // Needs the wide form: the "no intent chosen" value has all 32 bits set and is recorded as
    // 4294967295.
    putU64(d, "kT_Intent", t.RenderingIntent());
    putU64(d, "kT_Cmm", t.CMMType());
    putText(d, "kT_SrcProfile", t.SrcProfilePath());
    putText(d, "kT_DstProfile", t.DstProfilePath());
    putBool(d, "kT_PrintImage", t.PrintImage());
    putText(d, "kT_ImageFilePath", t.UserImagePath());
    putU64(d, "kT_ImagePrintAreaWidth", wholeUnits(img.UserImageAreaSize().width()));
    putU64(d, "kT_ImagePrintAreaHeight", wholeUnits(img.UserImageAreaSize().height()));
    putText(d, "kT_ImagePrintAreaSizeStr", t.UserImageSizeStr());
    putBool(d, "kT_ImageStretch", img.UserImageExpansion());
    putU16(d, "kT_ImageOrientation", img.UserImagePortrate() ? 1 : 0);
    // The angle id is signed, so a negative one is recorded as its 16-bit wrapped value.
    putU16(d, "kT_ImageRotate", img.UserImageAngleID());
    putBool(d, "kT_ImageApplyCms", t.ImageApplyCms());
    putBool(d, "kT_ImageUseEmbededProfile", t.ImageUseEmbededProfile());
    putText(d, "kT_ImageSrcProfile", t.UserProfilePath());
    putU16(d, "kT_ImagePos", img.UserImagePosition());
    putU16(d, "kT_EnvMode", t.EnvMode());
    putText(d, "kT_MeasurementResult", t.SavedCgatsPath());
    putText(d, "kT_InternalResult", t.InternalCgatsPath());
    // Only zero or non-zero survives here; the fan mode number itself is not recorded.
    putBool(d, "kT_UseDryFan", t.FanMode() != 0);
    putU16(d, "kT_FanDuty", t.FanDuty());
    putU16(d, "kT_DryPos", t.DryPosition());
    putBool(d, "kT_ApplyFanMaxTime", t.ApplyFanMaxTime());
    putU64(d, "kT_FanMaxTime", t.TotalDryTime());
    putU64(d, "kT_FanTime", t.FanTime());
    putU64(d, "kT_NaturalTime", t.NaturalDryTime());
    putU16(d, "kT_Light", t.LightSource());
    putU16(d, "kT_Degree", t.ObserverDegree());
    putBool(d, "kT_Uvcut", t.UVCut() != 0);
    putBool(d, "kT_ResultApplyLab", t.ResultApplyLab());
    putBool(d, "kT_ResultApplyXyz", t.ResultApplyXYZ());
    putBool(d, "kT_ResultApplySpectro", t.ResultApplySpectro());
    // Patch type 1 gives true; any other value gives false, so the record can't tell those others
    // apart.
    putBool(d, "kT_PatchLong", t.PatchType() == 1);
    putU16(d, "kT_Extention", t.SavedCgatsFormat());
    putBool(d, "kT_DryPerChart", t.DryPerChart());
    putBool(d, "kT_RunColorCheck", t.RunColorCheck());
    putText(d, "kT_ResultCompareTo", t.CompCgatsPath());
    putU16(d, "kT_Expression", t.CalcType());
    putReal(d, "kT_CertificationMaxDeltaE", t.CertificationMaxDeltaE());
    putReal(d, "kT_CertificationAveDeltaE", t.CertificationAvgDeltaE());
    putU16(d, "kT_TestResult", t.TestResult()); // 0 to 2; the record keeps 16 bits
    putReal(d, "kT_MaxDeltaE", t.MaxDeltaE());
    putReal(d, "kT_AveDeltaE", t.AvgDeltaE());
    putBool(d, "kT_ResultMaxDeltaE", t.ResultMaxDeltaE());
    putBool(d, "kT_ResultAveDeltaE", t.ResultAvgDeltaE());
    putU16(d, "kT_Temperature", t.Temperature());
    putU16(d, "kT_Humidity", t.Humidity());
    // The run error code is 32 bits wide in the task data; the record keeps its low 16.
    putU16(d, "kT_ErrorCode", t.ErrorCode());
    return d;
}

// Compares only the part after the last slash, exactly and with case: "/a/b/x.icc" matches
// "x.icc". The second argument must be a bare file name, since one containing a slash can never
// match.
bool isAutoProfile(const std::string& dstProfilePath, const std::string& autoIccFile) {
    if (dstProfilePath.empty() || autoIccFile.empty()) {
        // Without this check two empty texts would compare equal and count as an automatic
        // profile.
        return false;
    }
    const size_t slash = dstProfilePath.rfind('/');
    const std::string last =
        slash == std::string::npos ? dstProfilePath : dstProfilePath.substr(slash + 1);
    return last == autoIccFile;
}

} // namespace orv::wizmora
