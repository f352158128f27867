// The wizard's per-process state shared by its pages, the run sequencer, the
// job builders and the task store: the task being set up and run, the
// layout of its charts into jobs, and whether the run goes on.
#pragma once

#include "ac_shared_base.h"

#include <QDateTime>
#include <QPointF>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::wizmora {

class PrinterDataManager;
using PrinterDataManagerPtr = PrinterDataManager*;

// A member with a getter of its own name and a setter "set" + name.
#define ORV_MEMBER(Type, Name, Init)                                                               \
public:                                                                                            \
    const Type& Name() const {                                                                     \
        return Name##_;                                                                            \
    }                                                                                              \
    void set##Name(const Type& v) {                                                                \
        Name##_ = v;                                                                               \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Type Name##_ = Init;

// The task: identity, print settings, colour management, measurement and
// drying, colour check and results. Texts are empty and dates invalid until set.
class TaskDataManager : public app::SharedBaseObject<TaskDataManager> {
    friend class app::SharedBaseObject<TaskDataManager>;
    TaskDataManager() = default;

public:
    static TaskDataManager& sharedDataManager() { return sharedObject(); }

    // The run work folder (below the task store's "work" folder).
    ORV_MEMBER(std::string, CurrentWorkDirectory, {})
    // Identity.
    ORV_MEMBER(std::string, LogPath, {})
    ORV_MEMBER(std::string, PrinterId, {})
    ORV_MEMBER(std::string, PrinterModel, {})
    ORV_MEMBER(std::string, SerialNumber, {})
    ORV_MEMBER(QDateTime, TaskStartDate, {})
    ORV_MEMBER(QDateTime, TaskEndDate, {})
    ORV_MEMBER(std::string, TaskName, {})
    ORV_MEMBER(std::string, Comment, {})
    ORV_MEMBER(PrinterDataManagerPtr, PrinterDataMgr, nullptr)
    // Print settings.
    ORV_MEMBER(std::string, ChartPath, {})
    ORV_MEMBER(uint32_t, RollWidthID, 0)
    ORV_MEMBER(uint32_t, RollWidthHrmpID, 0)
    ORV_MEMBER(std::string, RollWidthStr, {})
    ORV_MEMBER(bool, SavePaper, false)
    ORV_MEMBER(uint16_t, MediaTypeID, 0)
    ORV_MEMBER(uint16_t, MediaTypeHrmpID, 0)
    ORV_MEMBER(uint16_t, MediaTypeLargeHrmpID, 0)
    ORV_MEMBER(std::string, MediaTypeStr, {})
    ORV_MEMBER(uint16_t, OptimizeID, 0)
    ORV_MEMBER(std::string, OptimizeStr, {})
    ORV_MEMBER(uint16_t, ResolutionQuialityID, 0)
    ORV_MEMBER(uint16_t, ResolutionID, 0)
    ORV_MEMBER(std::string, ResolutionStr, {})
    ORV_MEMBER(uint16_t, DatabitID, 0)
    ORV_MEMBER(bool, MaxPass, false)
    ORV_MEMBER(bool, Highest, false)
    ORV_MEMBER(uint16_t, TrayID, 0)
    ORV_MEMBER(bool, PrintLabel, false)
    ORV_MEMBER(uint16_t, CutType, 0)
    // Colour management and the user image.
    ORV_MEMBER(bool, ApplyCms, false)
    ORV_MEMBER(bool, IccAll, false)
    ORV_MEMBER(uint32_t, RenderingIntent, 0)
    ORV_MEMBER(uint32_t, CMMType, 0)
    ORV_MEMBER(std::string, SrcProfilePath, {})
    ORV_MEMBER(std::string, DstProfilePath, {})
    ORV_MEMBER(std::string, UserProfilePath, {})
    ORV_MEMBER(bool, PrintImage, false)
    ORV_MEMBER(std::string, UserImagePath, {})
    ORV_MEMBER(std::string, UserImageSizeStr, {})
    ORV_MEMBER(bool, ImageApplyCms, false)
    ORV_MEMBER(bool, ImageUseEmbededProfile, false)
    // Measurement and drying.
    ORV_MEMBER(uint16_t, EnvMode, 0)
    ORV_MEMBER(uint8_t, FanMode, 0)
    ORV_MEMBER(uint8_t, FanDuty, 0)
    ORV_MEMBER(uint8_t, DryPosition, 0)
    ORV_MEMBER(bool, ApplyFanMaxTime, false)
    ORV_MEMBER(uint32_t, TotalDryTime, 0)
    ORV_MEMBER(uint32_t, FanTime, 0)
    ORV_MEMBER(uint32_t, NaturalDryTime, 0)
    // 1 D50, 2 D65, 3 A: the conversion's code, not the sensor header's.
    ORV_MEMBER(int32_t, LightSource, 0)
    ORV_MEMBER(int32_t, ObserverDegree, 0)
    ORV_MEMBER(uint8_t, UVCut, 0)
    ORV_MEMBER(int32_t, PatchType, 0)
    ORV_MEMBER(bool, DryPerChart, false)
    ORV_MEMBER(bool, ResultApplyLab, false)
    ORV_MEMBER(bool, ResultApplyXYZ, false)
    ORV_MEMBER(bool, ResultApplySpectro, false)
    ORV_MEMBER(std::string, SavedCgatsPath, {})
    ORV_MEMBER(int32_t, SavedCgatsFormat, 0)
    ORV_MEMBER(std::string, InternalCgatsPath, {})
    // Colour check and results.
    ORV_MEMBER(bool, RunColorCheck, false)
    ORV_MEMBER(std::string, CompCgatsPath, {})
    ORV_MEMBER(int32_t, CalcType, 0)
    ORV_MEMBER(double, CertificationMaxDeltaE, 0)
    ORV_MEMBER(double, CertificationAvgDeltaE, 0)
    ORV_MEMBER(double, MaxDeltaE, 0)
    ORV_MEMBER(double, AvgDeltaE, 0)
    ORV_MEMBER(bool, ResultMaxDeltaE, false)
    ORV_MEMBER(bool, ResultAvgDeltaE, false)
    ORV_MEMBER(uint16_t, TestResult, 0)
    ORV_MEMBER(uint16_t, Temperature, 0)
    ORV_MEMBER(uint16_t, Humidity, 0)
    // The capture file of the chart print job being printed.
    ORV_MEMBER(std::string, CupsJobPath, {})
};

// One roll job of the layout: its size in pixels at the layout's
// resolution, whether the paper is cut after it, and its charts.
struct LayoutJob {
    QSizeF pixelSize;
    bool cutAfter = false;
    std::vector<QPointF> chartPositions;
    std::vector<QPointF> posBarPositions;
};

// The layout of the run's charts into jobs and the user image settings.
class ImageDataManager : public app::SharedBaseObject<ImageDataManager> {
    friend class app::SharedBaseObject<ImageDataManager>;
    ImageDataManager() = default;

public:
    static ImageDataManager& sharedDataManager() { return sharedObject(); }

    ORV_MEMBER(QSizeF, UserImageAreaSize, {})
    ORV_MEMBER(bool, UserImageExpansion, false)
    ORV_MEMBER(bool, UserImagePortrate, false)
    ORV_MEMBER(int16_t, UserImageAngleID, 0)
    ORV_MEMBER(uint8_t, UserImagePosition, 0)
    // Four margins in 0.1 mm: top, left, right, bottom.
    ORV_MEMBER(std::vector<uint16_t>, PrinterMargin, std::vector<uint16_t>(4, 0))
    ORV_MEMBER(uint32_t, LjobOffsetY, 0)
    ORV_MEMBER(uint32_t, ChartHeight, 0)
    // Longest roll job, pixels at 300 dpi.
    ORV_MEMBER(uint32_t, MaxJobHeight, 18661)
    // Shortest page the printer accepts and the roll width, 0.1 mm.
    ORV_MEMBER(uint32_t, MinimumPaperHeight, 0)
    ORV_MEMBER(uint32_t, RollWidth, 0)
    ORV_MEMBER(uint16_t, Resolution, 0)
    ORV_MEMBER(uint32_t, PatchWidth, 0)
    ORV_MEMBER(uint32_t, PatchHeight, 0)
    ORV_MEMBER(uint32_t, PatchCount, 0)
    ORV_MEMBER(uint8_t, ChartCount, 0)

public:
    // The layout as composed (replaces any earlier one); `labelPixelSize`
    // is the label job's size, empty when no label is printed.
    void setLayout(std::vector<LayoutJob> jobs, QSizeF labelPixelSize);
    uint16_t JobCount() const { return uint16_t(jobs_.size()); }
    uint16_t ChartCountOfJob(int32_t job) const;
    QPointF ChartPosition(int32_t job, int32_t chart) const;
    QPointF PosBarPosition(int32_t job, int32_t chart) const;
    bool JobCutFlag(int32_t job) const;
    // Size in pixels; index JobCount is the label job.
    QSizeF JobSize(int32_t job) const;
    // Size in 0.1 mm: each side ceil(pixels x 254 / Resolution).
    QSizeF JobMiliSize(int32_t job) const;

private:
    std::vector<LayoutJob> jobs_;
    QSizeF labelSize_;
};

// Whether the run goes on and which job is being built.
class StatusDataManager : public app::SharedBaseObject<StatusDataManager> {
    friend class app::SharedBaseObject<StatusDataManager>;
    StatusDataManager() = default;

public:
    static StatusDataManager& sharedDataManager() { return sharedObject(); }

    // False once the user stopped the run (read by the run thread).
    bool isProceeding() const { return proceeding_.load(); }
    void setProceeding(bool v) { proceeding_.store(v); }
    bool isPJob() const { return pJob_.load(); }
    void setPJob(bool v) { pJob_.store(v); }
    bool isLJob() const { return lJob_.load(); }
    void setLJob(bool v) { lJob_.store(v); }

private:
    std::atomic<bool> proceeding_{true};
    std::atomic<bool> pJob_{false};
    std::atomic<bool> lJob_{false};
};

#undef ORV_MEMBER

} // namespace orv::wizmora
