// The wizard's per-process state shared by its pages, the run sequencer, the
// job builders and the task store: the task being set up and run, the
// layout of its charts into jobs, and the run and page flags.
//
// Each singleton has `initializeMember`, which puts every value back to the
// value it has in a fresh process; tests call it in every fixture so no
// state leaks from one test to the next.
#pragma once

#include "ac_shared_base.h"
#include "run_printer_data.h"

#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::app {
class ExternalParamManager;
}
namespace orv::mivo {
class MivoAccessor;
}

namespace orv::wizmora {

// The RGB values of one chart patch, as the chart file gives them.
struct RgbPatch {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RgbPatch&) const = default;
};

// Property lists: X(type, name, initial value). A getter of the name and a
// setter "set" + name each; the few setters named otherwise are written out
// below the lists.
//
// Values that are plain numbers or flags.
#define ORV_TASK_SCALARS(X)                                                                        \
    X(uint32_t, RollWidthID, 0)                                                                    \
    X(uint32_t, RollWidthHrmpID, 0)                                                                \
    X(uint16_t, MediaTypeID, 0)                                                                    \
    X(uint16_t, MediaTypeHrmpID, 0)                                                                \
    X(uint16_t, MediaTypeLargeHrmpID, 0)                                                           \
    X(uint16_t, OptimizeID, 0)                                                                     \
    X(uint16_t, ResolutionID, 0)                                                                   \
    X(uint16_t, DatabitID, 0)                                                                      \
    X(uint16_t, TrayID, 0)                                                                         \
    X(bool, SavePaper, true)                                                                       \
    X(bool, SavePaperCntlState, true)                                                              \
    X(bool, PrintLabel, false)                                                                     \
    X(bool, MaxPass, false)                                                                        \
    X(bool, Highest, false)                                                                        \
    X(uint16_t, CutType, 0)                                                                        \
    X(int32_t, SavedCgatsFormat, 0)                                                                \
    X(uint16_t, EnvMode, 0)                                                                        \
    X(uint8_t, FanMode, 0)                                                                         \
    X(uint32_t, FanTime, 0)                                                                        \
    X(bool, ApplyFanMaxTime, false)                                                                \
    X(uint32_t, TotalDryTime, 0)                                                                   \
    X(uint8_t, FanDuty, 0)                                                                         \
    X(uint8_t, DryPosition, 0)                                                                     \
    X(uint32_t, NaturalDryTime, 0)                                                                 \
    X(bool, DryPerChart, false)                                                                    \
    X(int32_t, PatchType, 0)                                                                       \
    /* 1 D50, 2 D65, 3 A: the conversion's code, not the sensor header's. */                       \
    X(int32_t, LightSource, 0)                                                                     \
    X(int32_t, ObserverDegree, 0)                                                                  \
    X(uint8_t, UVCut, 0)                                                                           \
    X(bool, ResultApplyLab, true)                                                                  \
    X(bool, ResultApplyXYZ, false)                                                                 \
    X(bool, ResultApplySpectro, false)                                                             \
    /* 0 done, 1 failed, 2 aborted. */                                                             \
    X(uint32_t, TestResult, 0)                                                                     \
    /* Run error code of a failed run; 0 otherwise. */                                             \
    X(uint32_t, ErrorCode, 0)                                                                      \
    X(bool, RunColorCheck, true)                                                                   \
    X(bool, ApplyCms, false)                                                                       \
    X(bool, IccAll, false)                                                                         \
    X(bool, PrintImage, false)                                                                     \
    /* Every bit set: no intent chosen. */                                                         \
    X(uint32_t, RenderingIntent, UINT32_MAX)                                                       \
    X(uint32_t, CMMType, 0)                                                                        \
    X(uint32_t, PaperSizeID, 0)                                                                    \
    X(bool, ImageApplyCms, false)                                                                  \
    X(bool, ImageUseEmbededProfile, false)                                                         \
    X(int32_t, CalcType, 0)                                                                        \
    X(double, CertificationMaxDeltaE, 0)                                                           \
    X(double, AvgDeltaE, 0)                                                                        \
    X(double, MaxDeltaE, 0)                                                                        \
    X(bool, ResultMaxDeltaE, false)                                                                \
    X(bool, ResultAvgDeltaE, false)                                                                \
    X(uint8_t, CgatsSettingType, 0)                                                                \
    X(uint16_t, Temperature, 0)                                                                    \
    X(uint16_t, Humidity, 0)

// Values that hold texts, lists, dictionaries or dates: what `releaseMemory`
// clears. CupsJobPath is not among them: it outlives the release.
#define ORV_TASK_OBJECTS(X)                                                                        \
    X(std::string, PrinterId, {})                                                                  \
    X(std::string, PrinterModel, {})                                                               \
    X(std::string, PrinterNameForUI, {})                                                           \
    X(std::string, PrinterPort, {})                                                                \
    X(std::string, Location, {})                                                                   \
    X(std::string, SerialNumber, {})                                                               \
    X(std::vector<uint16_t>, MitMediaArray, {})                                                    \
    /* The run work folder (below the task store's "work" folder). */                              \
    X(std::string, CurrentWorkDirectory, {})                                                       \
    X(std::string, ChartPath, {})                                                                  \
    X(std::vector<RgbPatch>, RGBArray, {})                                                         \
    X(std::string, LogPath, {})                                                                    \
    X(std::string, InternalCgatsPath, {})                                                          \
    X(std::string, SavedCgatsPath, {})                                                             \
    X(std::string, AutoIccFile, {})                                                                \
    /* The stored task chosen on the task page (task record keys). */                              \
    X(QVariantMap, OldTaskDict, {})                                                                \
    X(std::string, RollWidthStr, {})                                                               \
    X(std::string, MediaTypeStr, {})                                                               \
    X(std::string, OptimizeStr, {})                                                                \
    X(std::string, ResolutionStr, {})                                                              \
    X(std::string, TaskName, {})                                                                   \
    X(std::string, Comment, {})                                                                    \
    X(QDateTime, TaskStartDate, {})                                                                \
    X(QDateTime, TaskEndDate, {})                                                                  \
    X(std::string, DstProfilePath, {})                                                             \
    X(std::string, SrcProfilePath, {})                                                             \
    X(std::string, UserProfilePath, {})                                                            \
    X(std::string, UserImagePath, {})                                                              \
    X(std::string, UserImageSizeStr, {})                                                           \
    X(std::string, CompCgatsPath, {})                                                              \
    X(std::string, MivoIccName, {})

#define ORV_ACCESSORS(Type, Name, Init)                                                            \
    const Type& Name() const {                                                                     \
        return Name##_;                                                                            \
    }                                                                                              \
    void set##Name(const Type& v) {                                                                \
        Name##_ = v;                                                                               \
    }
#define ORV_FIELD(Type, Name, Init) Type Name##_ = Init;

// The task: printer identity, work files, media and print settings, drying
// and measurement, the record and outcome, and the record fields the wizard
// only carries. Texts are empty, lists empty and dates invalid until set.
class TaskDataManager : public app::SharedBaseObject<TaskDataManager> {
    friend class app::SharedBaseObject<TaskDataManager>;
    TaskDataManager() = default;

public:
    static TaskDataManager& sharedDataManager() { return sharedObject(); }

    // Every value back to its initial one; the printer data is dropped.
    void initializeMember();
    // Clears every text, list, dictionary and date and drops the printer
    // data; numbers, flags and CupsJobPath stay.
    void releaseMemory();

    ORV_TASK_SCALARS(ORV_ACCESSORS)
    ORV_TASK_OBJECTS(ORV_ACCESSORS)

    // The print queues of the run's printer; owned here, null until set.
    PrinterDataManager* PrinterDataMgr() const { return PrinterDataMgr_.get(); }
    // The run printer's settings key; empty without printer data.
    std::string PrinterParamKey() const;
    void setPrinterDataMgr(std::unique_ptr<PrinterDataManager> v) {
        PrinterDataMgr_ = std::move(v);
    }

    // The capture file of the chart print job being printed.
    const std::string& CupsJobPath() const { return CupsJobPath_; }
    void setCupsJobPath(const std::string& v) { CupsJobPath_ = v; }

    // The print quality id ("id" of the chosen quality entry).
    uint16_t ResolutionQuialityID() const { return ResolutionQuialityID_; }
    void setResolutionQualityID(uint16_t v) { ResolutionQuialityID_ = v; }
    // Lengths shown in millimetres (else inches).
    bool isMilli() const { return isMilli_; }
    void setIsMilli(bool v) { isMilli_ = v; }
    double CertificationAvgDeltaE() const { return CertificationAvgDeltaE_; }
    void setCertificationAvgdeltaE(double v) { CertificationAvgDeltaE_ = v; }

private:
    ORV_TASK_SCALARS(ORV_FIELD)
    ORV_TASK_OBJECTS(ORV_FIELD)
    std::unique_ptr<PrinterDataManager> PrinterDataMgr_;
    std::string CupsJobPath_;
    uint16_t ResolutionQuialityID_ = 0;
    bool isMilli_ = true;
    double CertificationAvgDeltaE_ = 0;
};

// Layout values with plain accessors: X(type, name, initial value).
#define ORV_IMAGE_VALUES(X)                                                                        \
    X(uint32_t, RollWidth, 0)                                                                      \
    X(uint32_t, PatchWidth, 0)                                                                     \
    X(uint32_t, PatchHeight, 0)                                                                    \
    X(bool, PrintUserImage, false)                                                                 \
    X(QSizeF, UserImageAreaSize, {})                                                               \
    X(bool, UserImagePortrate, true)                                                               \
    /* 0 left, 1 centre, 2 right. */                                                               \
    X(uint8_t, UserImagePosition, 1)                                                               \
    X(int16_t, UserImageAngleID, 0)                                                                \
    X(bool, UserImageExpansion, true)                                                              \
    /* Dots per inch of the layout being computed; the unit conversions */                         \
    /* read it at every call. */                                                                   \
    X(uint16_t, Resolution, 0)                                                                     \
    X(uint32_t, PatchCount, 0)                                                                     \
    X(uint8_t, ChartCount, 0)                                                                      \
    X(uint16_t, JobCount, 0)                                                                       \
    /* Total print length, pixels at the print resolution. */                                      \
    X(uint32_t, PrintJobHeight, 0)                                                                 \
    /* Vertical offset of the label in the last job, pixels. */                                    \
    X(uint32_t, LjobOffsetY, 0)                                                                    \
    X(bool, ColorConvertionErrored, false)

// The four printer margins, 0.1 mm (or pixels, from pixelMarginSize).
struct PrinterMargin {
    uint16_t top = 0;
    uint16_t left = 0;
    uint16_t right = 0;
    uint16_t bottom = 0;
    bool operator==(const PrinterMargin&) const = default;
};

// The page geometry of the run: the printer's limits, the roll, the chart,
// the resolution of the layout being computed and the roll-job layout.
//
// The job tables are replaced whole by their setters. Every indexed getter
// answers its empty value (0, zero size, zero point, NO) for an index
// outside its table.
class ImageDataManager : public app::SharedBaseObject<ImageDataManager> {
    friend class app::SharedBaseObject<ImageDataManager>;
    ImageDataManager();

public:
    static ImageDataManager& sharedDataManager() { return sharedObject(); }

    // Every value back to its initial one, the tables dropped, and the two
    // length limits read again from the settings of the task's printer.
    void initializeMember();
    void initializeMember(const app::ExternalParamManager& params);
    // Drops the job and chart-height tables.
    void releaseMemory();

    // Longest roll job, pixels at 300 dpi; longest chart, 0.1 mm. Read by
    // initializeMember; layout checks may set them directly.
    uint32_t MaxJobHeight() const { return maxJobHeight_; }
    void setMaxJobHeight(uint32_t v) { maxJobHeight_ = v; }
    uint32_t ChartHeight() const { return chartHeight_; }
    void setChartHeight(uint32_t v) { chartHeight_ = v; }

    // The model's x offset becomes the left and right margins, its y offset
    // the top and bottom ones (low 16 bits each).
    // (The type is named in full: the getter shares its name.)
    const wizmora::PrinterMargin& PrinterMargin() const { return printerMargin_; }
    void setPrinterMargin(mivo::MivoAccessor& media);
    void setPrinterMargin(const wizmora::PrinterMargin& v) { printerMargin_ = v; }
    // Shortest page the printer accepts, 0.1 mm.
    uint32_t MinimumPaperHeight() const { return minimumPaperHeight_; }
    void setMinimumPaperHeight(mivo::MivoAccessor& media);
    void setMinimumPaperHeight(uint32_t v) { minimumPaperHeight_ = v; }

    ORV_IMAGE_VALUES(ORV_ACCESSORS)

    // Height of each chart page, 0.1 mm.
    void setBaseChartHeights(std::vector<uint16_t> heights);
    uint16_t BaseChartHeight(int32_t i) const;
    uint16_t BaseChartHeightCount() const { return uint16_t(baseChartHeights_.size()); }

    // Charts of each job.
    void setChartCountOfJobs(std::vector<uint16_t> counts);
    uint16_t ChartCountOfJob(int32_t job) const;
    // Job sizes in points and in pixels at the layout's resolution; both
    // tables hold one more entry, at JobCount, for the label job when a
    // label is printed.
    void setJobSizes(std::vector<QSizeF> points);
    void setJobPixelSizes(std::vector<QSizeF> pixels);
    QSizeF JobPointSize(int32_t job) const;
    QSizeF JobPixelSize(int32_t job) const;
    // The pixel size in 0.1 mm, each side rounded up.
    QSizeF JobMiliSize(int32_t job) const;
    // Patch-area and positioning-bar origins in pixels, one list per job in
    // placement order.
    void setChartPositions(std::vector<std::vector<QPointF>> positions);
    void setPosBarPositions(std::vector<std::vector<QPointF>> positions);
    QPointF ChartPosition(int32_t job, int32_t chart) const;
    QPointF PosBarPosition(int32_t job, int32_t chart) const;
    // Whether the paper is cut after each job.
    void setJobCutFlags(std::vector<bool> flags);
    bool JobCutFlag(int32_t job) const;

private:
    ORV_IMAGE_VALUES(ORV_FIELD)
    uint32_t maxJobHeight_ = 0;
    uint32_t chartHeight_ = 0;
    wizmora::PrinterMargin printerMargin_;
    uint32_t minimumPaperHeight_ = 0;
    std::vector<uint16_t> baseChartHeights_;
    std::vector<uint16_t> chartCountOfJobs_;
    std::vector<QSizeF> jobSizes_;
    std::vector<QSizeF> jobPixelSizes_;
    std::vector<std::vector<QPointF>> chartPositions_;
    std::vector<std::vector<QPointF>> posBarPositions_;
    std::vector<bool> jobCutFlags_;
};

// The run and page flags. Atomic: the main thread writes them (a stop, a
// window close) while the job thread polls them.
class StatusDataManager : public app::SharedBaseObject<StatusDataManager> {
    friend class app::SharedBaseObject<StatusDataManager>;
    StatusDataManager() = default;

public:
    static StatusDataManager& sharedDataManager() { return sharedObject(); }

    // Every flag back to its initial value.
    void initializeMember();
    // Holds nothing to release.
    void releaseMemory() {}

    // A measurement run is in progress; the run stops at its next check once
    // it is cleared.
    bool isProceeding() const { return proceeding_.load(); }
    void setStartProceeding() { proceeding_.store(true); }
    void setStopProceeding() { proceeding_.store(false); }
    void setProceeding(bool v) { proceeding_.store(v); }
    // The task being edited is the blank new task.
    bool isNewTask() const { return newTask_.load(); }
    void setNewTask(bool v) { newTask_.store(v); }
    // The register-favourite button shows on the last page.
    bool isShownRegBtn() const { return shownRegBtn_.load(); }
    void setShownRegBtn(bool v) { shownRegBtn_.store(v); }
    // The current page refused the Next or Back step.
    bool isErrOrder() const { return errOrder_.load(); }
    void setErrOrder(bool v) { errOrder_.store(v); }
    // The label job is being built.
    bool isLJob() const { return lJob_.load(); }
    void setLJob(bool v) { lJob_.store(v); }
    // Chart print jobs are being printed.
    bool isPJob() const { return pJob_.load(); }
    void setPJob(bool v) { pJob_.store(v); }
    // A quit request asks first (or ends the run first); NO quits at once.
    bool isCloseWindow() const { return closeWindow_.load(); }
    void setCloseWindowState(bool v) { closeWindow_.store(v); }
    // The task is handled as a favourite.
    bool isFavorite() const { return favorite_.load(); }
    void setFavorite(bool v) { favorite_.store(v); }
    // The user stepped back from the print settings page of a new task.
    bool isNewTaskBacking() const { return newTaskBacking_.load(); }
    void setNewTaskBacking(bool v) { newTaskBacking_.store(v); }

private:
    std::atomic<bool> proceeding_{false};
    std::atomic<bool> newTask_{true};
    std::atomic<bool> shownRegBtn_{false};
    std::atomic<bool> errOrder_{false};
    std::atomic<bool> lJob_{false};
    std::atomic<bool> pJob_{false};
    std::atomic<bool> closeWindow_{true};
    std::atomic<bool> favorite_{false};
    std::atomic<bool> newTaskBacking_{false};
};

#undef ORV_ACCESSORS
#undef ORV_FIELD

} // namespace orv::wizmora
