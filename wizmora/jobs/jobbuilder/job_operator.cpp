// Job builder over the wizard's task data.
#include "job_operator.h"

#include "ac_param_manager.h"
#include "defaults/df_local_folders.h"
#include "job_plan.h"
#include "libcrteljob.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_path_string.h"
#include "run_pdf_page.h"
#include "run_printer_data.h"
#include "sjobcreate.h"

#include <filesystem>
#include <limits.h>

#include <unistd.h>

namespace orv::jobs {

namespace {

using orv::wizmora::ImageDataManager;
using orv::wizmora::StatusDataManager;
using orv::wizmora::TaskDataManager;

// Sets a run-state mark for the lifetime of one build step.
class Mark {
public:
    // The setter comes in as a member pointer, so one class serves any bool mark of the status
    // manager. Marks are not counted: an inner Mark on the same setter would clear the flag when
    // it ends, even while an outer one is still alive.
    Mark(void (StatusDataManager::*set)(bool)) : set_(set) {
        (StatusDataManager::sharedDataManager().*set_)(true);
    }
    // Clearing here covers early returns and exceptions as well as the normal end, so a build step
    // needs no reset of its own.
    ~Mark() { (StatusDataManager::sharedDataManager().*set_)(false); }

private:
    void (StatusDataManager::*set_)(bool);
};

// Reads the run state afresh on each call. createSJob polls it between jobs, and createPJob hands
// it on as a callback, so a stop requested midway is seen at the next poll.
bool proceeds() {
    return StatusDataManager::sharedDataManager().isProceeding();
}

} // namespace

// Directories and files are mixed here: labelBitmap and ljobPath are used as complete file paths,
// while the builders append names such as "/tmp0.pdf" or "/sjob0.prn" to the composite, pjob and
// sjob folders.
RunFolders runFoldersOfWorkFolder() {
    using wizmora::PathString;
    RunFolders f;
    f.compositeFolder = PathString::compositeFileDirectoryForPrint();
    f.pjobFolder = PathString::pjobDirectory();
    f.cachesFolder = defaults::localCachesFolder();
    f.labelBitmap = PathString::ljobImageFile();
    f.ljobPath = PathString::ljobPrintFile();
    f.sjobFolder = PathString::sjobDirectory();
    return f;
}

JobOperator::JobOperator(CupsSeam& cups, RunFolders folders, std::string preferredLanguage)
    : cups_(cups), folders_(std::move(folders)), language_(std::move(preferredLanguage)) {}

// Renders the charts of a CGATS file and publishes patch size and counts in the shared image
// manager. The chart pointer is stored before any check and read again by createSJob(), so the
// object must live until then; a null chart replaces an earlier one and leaves that later call
// without chart records.
bool JobOperator::makeChartTiffFromCGATS(const std::string& cgatsPath, const std::string& folder,
                                         const std::string& prefix, bool isPrint,
                                         wizmora::ChartCreateManager* chart) {
    chart_ = chart;
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing; it simply counts
    // as not a regular file.
    if (!chart || !std::filesystem::is_regular_file(cgatsPath, ec)) {
        return false;
    }
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    // Normal patches carry the positioning bar; large ones are twice as tall.
    const bool hasPosBar = task.PatchType() == 0;
    // Patch size goes into the shared manager first and is read back into the area below, so both
    // hold the same values: 116 by 110 with the bar, 116 by 220 without.
    images.setPatchWidth(116);
    images.setPatchHeight(hasPosBar ? 110 : 220);
    cdlPAreaStruct area{};
    area.width = wizmora::ImageManager().chartWidth();
    area.height = images.ChartHeight();
    area.resolution = images.Resolution();
    area.patchWidth = images.PatchWidth();
    area.patchHeight = images.PatchHeight();
    area.startCorner = 8;
    area.direction = 4;
    area.margin = 45;
    // A preview replaces the print dimensions with the calculated ones, dropping fractions. If
    // either side of that size is zero or negative, the width and height set above stay and the
    // resolution becomes 300, in the manager and in the area alike so that the two agree.
    if (!isPrint) {
        const QSizeF size = chart->calcPreviewChartSize(area, cgatsPath, hasPosBar);
        if (size.isEmpty()) {
            images.setResolution(300);
            area.resolution = 300;
        } else {
            area.width = uint32_t(size.width());
            area.height = uint32_t(size.height());
        }
    }
    const std::string base = (std::filesystem::path(folder) / prefix).string();
    bool made = chart->makeTiffFromCGATSFile(cgatsPath, base, &area, hasPosBar);
    // Both counts are stored even when rendering failed. The chart count is narrowed to 8 bits, so
    // it keeps its value only up to 255.
    images.setPatchCount(chart->patchCount());
    images.setChartCount(uint8_t(chart->dataCount()));
    if (isPrint && made) {
        // A run whose pages were not composed has nothing to print.
        made = wizmora::ImageManager().printImage(*chart);
    }
    return made;
}

// The index selects only the page size; all other settings are the same for each job of the run.
// The capture path is read from the task data, so the caller has to store it there before asking
// for the settings.
ChartPrintSettings JobOperator::chartPrintSettings(uint32_t index) const {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    ChartPrintSettings s;
    s.rollWidthId = task.RollWidthID();
    s.rollWidthHrmpId = task.RollWidthHrmpID();
    s.mediaTypeId = task.MediaTypeID();
    s.optimizeId = task.OptimizeID();
    s.qualityId = task.ResolutionQuialityID();
    s.resolutionId = task.ResolutionID();
    s.trayId = task.TrayID();
    s.maxPass = task.MaxPass();
    s.databitId = task.DatabitID();
    s.highest = task.Highest();
    // The layout's sizes are pixels at its resolution; the media option
    // takes points, rounded up to whole points exactly as the job's page.
    const QSizeF points = wizmora::pagePointSize(images.JobPixelSize(static_cast<int32_t>(index)),
                                                 images.Resolution());
    s.widthPoints = points.width();
    s.heightPoints = points.height();
    s.capturePath = task.CupsJobPath();
    s.preferredLanguage = language_;
    s.loginName = currentLoginName();
    return s;
}

// Supplies the print and remove steps that runPJobs drives over the layout's jobs. Both steps
// derive the PDF name and job title from the index in the same way, for example tmp0.pdf and the
// prefix followed by 0, so that removal addresses the job that was printed; change them together.
bool JobOperator::createPJob() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    const uint32_t jobCount = ImageDataManager::sharedDataManager().JobCount();
    const std::string destination = task.PrinterId();
    CupsOperator printer(cups_, destination, proceeds);
    CupsOperator remover(cups_, destination, proceeds);
    Mark capturing(&StatusDataManager::setPJob);
    // This function and the steps below capture locals by reference, so none of them may be kept
    // beyond this call.
    auto capture = [&](uint32_t i) { return captureFilePath(folders_.cachesFolder, getpid(), i); };
    PJobSteps steps;
    steps.print = [&](uint32_t i, const std::string& path) {
        // Must come before chartPrintSettings(i), which reads this path back as capturePath; in
        // the other order the job would carry the path of the previous one.
        task.setCupsJobPath(path);
        const std::string pdf = folders_.compositeFolder + "/tmp" + std::to_string(i) + ".pdf";
        return printer.executeCupsPrint(pdf, wizmora::pJobTitlePrefix + std::to_string(i),
                                        chartPrintSettings(i));
    };
    steps.remove = [&](uint32_t i, const std::string& path) {
        const std::string pdf = folders_.compositeFolder + "/tmp" + std::to_string(i) + ".pdf";
        return remover.deleteCupsFile(pdf, wizmora::pJobTitlePrefix + std::to_string(i), path);
    };
    steps.proceeds = proceeds;
    return runPJobs(jobCount, capture, folders_.pjobFolder, steps);
}

// Writes one sjobN.prn per layout job, with a record for each chart on it. True means no error,
// not that all files exist: a run stopped between jobs also returns true. After a failure, files
// of earlier jobs stay in the folder.
bool JobOperator::createSJob(const std::vector<ChartInfo>& charts, int groupId, int modelId) {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    const uint32_t jobCount = images.JobCount();
    std::vector<uint32_t> perJob;
    for (uint32_t i = 0; i < jobCount; ++i)
        perJob.push_back(images.ChartCountOfJob(static_cast<int32_t>(i)));
    // The layout's charts must fit the chart object's records.
    const auto split = chartsOfJobs(perJob, static_cast<uint32_t>(charts.size()));
    if (!split)
        return false;
    std::error_code ec;
    // A folder that already exists is not an error here, so repeated runs pass.
    std::filesystem::create_directories(folders_.sjobFolder, ec);
    if (ec)
        return false;
    // The array is zero-filled and the call gets one byte less than its size, so the name stays
    // terminated even if it is cut. A failed lookup gives an empty host name and does not stop the
    // build.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    const std::string login = currentLoginName();
    DryingValues dryValues;
    dryValues.fanMode = task.FanMode();
    dryValues.fanDuty = task.FanDuty();
    dryValues.fanTime = static_cast<uint16_t>(task.FanTime());
    dryValues.totalDryTime = task.TotalDryTime();
    dryValues.naturalDryTime = task.NaturalDryTime();
    dryValues.dryPosition = task.DryPosition();
    dryValues.applyFanMaxTime = task.ApplyFanMaxTime();
    const VOLQLib_DryInfo_t drying = dryInfo(dryValues);
    // Light source 1 is sent as 2, 2 as 3, and any other value as 0.
    const uint8_t lightSource = task.LightSource() == 1 ? 2 : task.LightSource() == 2 ? 3 : 0;
    const wizmora::PrinterMargin margin = images.PrinterMargin();
    const int printType = hrmpIdPrintType(task.OptimizeID());
    for (uint32_t i = 0; i < jobCount; ++i) {
        if (!proceeds())
            return true;
        const JobCharts& job = (*split)[i];
        std::vector<VOLQLib_MChart_t> records(job.count);
        for (uint32_t c = 0; c < job.count; ++c) {
            // k counts charts across the whole run, c only within this job. With job.first 2 and c
            // 1, k is 3 and the chart number 4, while the positions are asked for chart 1 of job
            // i.
            const uint32_t k = job.first + c;
            const ChartInfo& info = charts[k];
            const QPointF at =
                images.ChartPosition(static_cast<int32_t>(i), static_cast<int32_t>(c));
            const QPointF bar =
                images.PosBarPosition(static_cast<int32_t>(i), static_cast<int32_t>(c));
            VOLQLib_MChart_t& r = records[c];
            r.chartNumber = static_cast<uint8_t>(k + 1);
            r.chartX = static_cast<uint32_t>(at.x());
            r.chartY = static_cast<uint32_t>(at.y());
            r.patchCount = info.patchCount;
            r.columns = info.columns;
            r.rows = info.rows;
            r.patchWidth = info.patchWidth;
            r.patchHeight = static_cast<uint16_t>(info.patchHeight);
            r.uvCut = task.UVCut() != 0 ? 1 : 0;
            // The value is inverted: type 0, the one drawn with a positioning bar, is sent as 1
            // and all others as 0.
            r.patchType = task.PatchType() == 0 ? 1 : 0;
            r.barX = static_cast<uint32_t>(bar.x());
            r.barY = static_cast<uint32_t>(bar.y());
            r.byteA = 2;
            r.lightSource = lightSource;
            r.observer = static_cast<uint8_t>(task.ObserverDegree());
            r.byteB = 0;
        }
        VOLQLib_PrintSetting_t setting{};
        setting.hResolution = sjobResolution(task.ResolutionID());
        setting.vResolution = setting.hResolution;
        // The casts drop fractions, so a width of 594.7 becomes 594.
        const QSizeF size = images.JobMiliSize(static_cast<int32_t>(i));
        setting.paperWidth = static_cast<int32_t>(size.width());
        setting.paperLength = static_cast<int32_t>(size.height());
        setting.topMargin = margin.top;
        setting.bottomMargin = margin.bottom;
        setting.leftMargin = margin.left;
        setting.rightMargin = margin.right;
        const SJobMarks marks =
            sjobMarks(i, jobCount, task.PrintLabel(), images.LjobOffsetY(), task.CutType(),
                      images.JobCutFlag(static_cast<int32_t>(i)));
        const std::string path = folders_.sjobFolder + "/sjob" + std::to_string(i) + ".prn";
        const std::string title = wizmora::sJobTitlePrefix + std::to_string(i);
        const long rc = create_sjob(
            &setting, groupId, modelId, records.empty() ? nullptr : records.data(),
            static_cast<int>(job.count), &drying, path.c_str(), title.c_str(), login.c_str(), host,
            marks.colorimetryJobType, marks.cutMode, task.ResolutionQuialityID(),
            task.MediaTypeLargeHrmpID(), task.MediaTypeHrmpID(), printType, true, marks.labelOffset,
            sjobLanguage(language_));
        if (rc != 0)
            return false;
    }
    return true;
}

// Collects the records from the chart last given to makeChartTiffFromCGATS. Their order matters,
// because the other overload assigns charts to jobs by index. Without a chart the list is empty
// and the job split decides whether that is acceptable.
bool JobOperator::createSJob() {
    std::vector<ChartInfo> charts;
    if (chart_) {
        for (uint32_t i = 0; i < chart_->dataCount(); ++i) {
            const cdlMChartStruct c = chart_->chartInfoStruct(i);
            ChartInfo info;
            info.patchCount = c.patchCount;
            info.columns = static_cast<uint16_t>(c.columns);
            info.rows = static_cast<uint16_t>(c.rows);
            info.patchWidth = static_cast<uint16_t>(c.patchWidth);
            info.patchHeight = c.patchHeight;
            charts.push_back(info);
        }
    }
    const std::string key = TaskDataManager::sharedDataManager().PrinterParamKey();
    const app::ExternalParamManager params;
    return createSJob(charts, params.PrinterGroupID(key), params.PrinterModelID(key));
}

// Returns false both when no label is wanted and when building fails, so callers should look at
// PrintLabel to tell the two apart. It names pjob0.prn in the folder that createPJob works with.
bool JobOperator::createLJob() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    if (!task.PrintLabel())
        return false;
    Mark building(&StatusDataManager::setLJob);
    // The setting keeps bare pointers into this vector for all three texts, so it must stay alive
    // and unchanged until CreateLJob returns. The lengths are 8 bits wide and hold at most 255
    // bytes.
    const std::vector<uint8_t> name = labelNameBytes(wizmora::lJobTitle, language_);
    LJobSetting s{};
    s.jobName = name.data();
    s.jobNameLength = static_cast<uint8_t>(name.size());
    s.secondJobName = name.data();
    s.secondJobNameLength = static_cast<uint8_t>(name.size());
    s.panelMessage = name.data();
    s.panelMessageLength = static_cast<uint8_t>(name.size());
    s.cutCode = labelCutCode(task.CutType());
    s.colorimetryJobType = 4;
    s.jobLog = 2;
    s.savePaper = 1;
    // Print jobs use indexes 0 to JobCount() - 1, and the label's size sits one past them: with
    // three jobs it is read at index 3.
    const QSizeF size = images.JobMiliSize(images.JobCount());
    s.width = static_cast<int32_t>(size.width());
    s.height = static_cast<int32_t>(size.height());
    const std::string pjob0 = folders_.pjobFolder + "/pjob0.prn";
    return CreateLJob(pjob0.c_str(), folders_.labelBitmap.c_str(), folders_.ljobPath.c_str(), &s) ==
           0;
}

} // namespace orv::jobs
