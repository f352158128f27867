// Job builder over the wizard's task data.
#include "job_operator.h"

#include "job_plan.h"
#include "libcrteljob.h"
#include "run_data_managers.h"

#include <unistd.h>

namespace orv::jobs {

namespace {

using orv::wizmora::ImageDataManager;
using orv::wizmora::StatusDataManager;
using orv::wizmora::TaskDataManager;

// Sets a run-state mark for the lifetime of one build step.
class Mark {
public:
    Mark(void (StatusDataManager::*set)(bool)) : set_(set) {
        (StatusDataManager::sharedDataManager().*set_)(true);
    }
    ~Mark() { (StatusDataManager::sharedDataManager().*set_)(false); }

private:
    void (StatusDataManager::*set_)(bool);
};

bool proceeds() {
    return StatusDataManager::sharedDataManager().isProceeding();
}

} // namespace

JobOperator::JobOperator(CupsSeam& cups, RunFolders folders, std::string preferredLanguage)
    : cups_(cups), folders_(std::move(folders)), language_(std::move(preferredLanguage)) {}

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
    // takes points.
    const QSizeF pixels = images.JobSize(static_cast<int32_t>(index));
    const double perPoint = images.Resolution() > 0 ? 72.0 / images.Resolution() : 1.0;
    s.widthPoints = pixels.width() * perPoint;
    s.heightPoints = pixels.height() * perPoint;
    s.capturePath = task.CupsJobPath();
    s.preferredLanguage = language_;
    s.loginName = currentLoginName();
    return s;
}

bool JobOperator::createPJob() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    const uint32_t jobCount = ImageDataManager::sharedDataManager().JobCount();
    const std::string destination = task.PrinterId();
    CupsOperator printer(cups_, destination, proceeds);
    CupsOperator remover(cups_, destination, proceeds);
    Mark capturing(&StatusDataManager::setPJob);
    auto capture = [&](uint32_t i) { return captureFilePath(folders_.cachesFolder, getpid(), i); };
    PJobSteps steps;
    steps.print = [&](uint32_t i, const std::string& path) {
        task.setCupsJobPath(path);
        const std::string pdf = folders_.compositeFolder + "/tmp" + std::to_string(i) + ".pdf";
        return printer.executeCupsPrint(pdf, "Lmx P Job " + std::to_string(i),
                                        chartPrintSettings(i));
    };
    steps.remove = [&](uint32_t i, const std::string& path) {
        const std::string pdf = folders_.compositeFolder + "/tmp" + std::to_string(i) + ".pdf";
        return remover.deleteCupsFile(pdf, "Lmx P Job " + std::to_string(i), path);
    };
    steps.proceeds = proceeds;
    return runPJobs(jobCount, capture, folders_.pjobFolder, steps);
}

bool JobOperator::createLJob() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    if (!task.PrintLabel())
        return false;
    Mark building(&StatusDataManager::setLJob);
    const std::vector<uint8_t> name = labelNameBytes("Lmx L Job", language_);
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
    const QSizeF size = images.JobMiliSize(images.JobCount());
    s.width = static_cast<int32_t>(size.width());
    s.height = static_cast<int32_t>(size.height());
    const std::string pjob0 = folders_.pjobFolder + "/pjob0.prn";
    return CreateLJob(pjob0.c_str(), folders_.labelBitmap.c_str(), folders_.ljobPath.c_str(), &s) ==
           0;
}

} // namespace orv::jobs
