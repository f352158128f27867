// The wizard's job builder over its task data: the chart images and
// composite pages of a run, the chart print options of each job, the P job
// loop through CUPS, the measurement jobs and the label job.
#pragma once

#include "cups_operator.h"
#include "run_job_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::wizmora {
class ChartCreateManager;
}

namespace orv::jobs {

// Folders of one run's job files.
struct RunFolders {
    std::string compositeFolder; // Tmp/composite_print: tmp<i>.pdf
    std::string pjobFolder;      // Tmp/printjob: pjob<i>.prn
    std::string cachesFolder;    // machine caches folder; captures go under Orvane/VOLQ
    std::string labelBitmap;     // Tmp/labeljob.bmp
    std::string ljobPath;        // Tmp/ljob.prn
    std::string sjobFolder;      // Tmp/scanjob: sjob<i>.prn (+ ".volq")
};

// The folders of the run whose work folder the task data names; captures go
// below the machine's caches folder, where the printer driver writes them.
RunFolders runFoldersOfWorkFolder();

// What the chart object tells of one chart of the run (run-wide index).
struct ChartInfo {
    uint32_t patchCount = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint16_t patchWidth = 0;
    uint32_t patchHeight = 0;
};

class JobOperator : public wizmora::RunJobBuilder {
public:
    JobOperator(CupsSeam& cups, RunFolders folders, std::string preferredLanguage);

    // Chart images of the chart file `cgatsPath` as `folder`/`prefix`<page>.tif
    // through `chart`, at the task's patch size; with `isPrint` also the
    // run's composite pages. Keeps `chart` (not owned) for the measurement
    // jobs; false when the file is missing or any image or page is not made.
    bool makeChartTiffFromCGATS(const std::string& cgatsPath, const std::string& folder,
                                const std::string& prefix, bool isPrint,
                                wizmora::ChartCreateManager* chart);
    // The chart print option values of job `index` from the task data.
    ChartPrintSettings chartPrintSettings(uint32_t index) const;
    // Prints every job's composite PDF into its capture, keeps the copies.
    bool createPJob() override;
    // Writes every job's measurement job; `charts` holds one entry per chart
    // of the run, and a layout with more charts than that is refused.
    bool createSJob(const std::vector<ChartInfo>& charts, int groupId, int modelId);
    // The same with the charts of the kept chart object and the group and
    // model ids of the task's printer from the settings.
    bool createSJob() override;
    // Builds the label job from P job 0 and the label bitmap.
    bool createLJob() override;

private:
    CupsSeam& cups_;
    RunFolders folders_;
    std::string language_;
    wizmora::ChartCreateManager* chart_ = nullptr;
};

} // namespace orv::jobs
