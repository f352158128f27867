// The wizard's job builder over its task data: the chart print options of
// each job, the P job loop through CUPS and the label job. The measurement
// jobs and chart images come with the chart object and image composer.
#pragma once

#include "cups_operator.h"

#include <cstdint>
#include <string>

namespace orv::jobs {

// Folders of one run's job files.
struct RunFolders {
    std::string compositeFolder; // Tmp/composite_print: tmp<i>.pdf
    std::string pjobFolder;      // Tmp/printjob: pjob<i>.prn
    std::string cachesFolder;    // machine caches folder; captures go under Orvane/VOLQ
    std::string labelBitmap;     // Tmp/labeljob.bmp
    std::string ljobPath;        // Tmp/ljob.prn
};

class JobOperator {
public:
    JobOperator(CupsSeam& cups, RunFolders folders, std::string preferredLanguage);

    // The chart print option values of job `index` from the task data.
    ChartPrintSettings chartPrintSettings(uint32_t index) const;
    // Prints every job's composite PDF into its capture, keeps the copies.
    bool createPJob();
    // Builds the label job from P job 0 and the label bitmap.
    bool createLJob();

private:
    CupsSeam& cups_;
    RunFolders folders_;
    std::string language_;
};

} // namespace orv::jobs
