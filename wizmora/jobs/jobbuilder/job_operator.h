// The wizard's job builder over its task data: the chart print options of
// each job, the P job loop through CUPS and the label job. The measurement
// jobs and chart images come with the chart object and image composer.
#pragma once

#include "cups_operator.h"

#include <cstdint>
#include <string>
#include <vector>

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

// What the chart object tells of one chart of the run (run-wide index).
struct ChartInfo {
    uint32_t patchCount = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint16_t patchWidth = 0;
    uint32_t patchHeight = 0;
};

class JobOperator {
public:
    JobOperator(CupsSeam& cups, RunFolders folders, std::string preferredLanguage);

    // The chart print option values of job `index` from the task data.
    ChartPrintSettings chartPrintSettings(uint32_t index) const;
    // Prints every job's composite PDF into its capture, keeps the copies.
    bool createPJob();
    // Writes every job's measurement job; `charts` holds one entry per chart
    // of the run, and a layout with more charts than that is refused.
    bool createSJob(const std::vector<ChartInfo>& charts, int groupId, int modelId);
    // Builds the label job from P job 0 and the label bitmap.
    bool createLJob();

private:
    CupsSeam& cups_;
    RunFolders folders_;
    std::string language_;
};

} // namespace orv::jobs
