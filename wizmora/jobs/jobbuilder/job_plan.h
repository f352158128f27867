// The rules by which the run's job builder turns task values into the
// records of the P, S and L jobs: print type, drying, chart numbering across
// jobs, cut and colorimetry per S job, the label's names and cut code, and
// the capture-print loop of the P jobs. Plain values in, plain values out, so
// the wizard's task data reaches them through one thin adapter.
#pragma once

#include "libcrteljob.h"
#include "volqlib.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::jobs {

// Print type of the S job for an optimisation id (1->1, 2->3, 3->4, 4->2, else 4).
int hrmpIdPrintType(uint16_t optimizeId);

// S job raster resolution for a resolution id: 150/300/600/1200, else 0.
uint16_t sjobResolution(int32_t resolutionId);

// Drying values of the task.
struct DryingValues {
    uint8_t fanMode = 0;
    uint8_t fanDuty = 0;
    uint16_t fanTime = 0;
    uint32_t totalDryTime = 0;
    uint32_t naturalDryTime = 0;
    uint8_t dryPosition = 0;
    bool applyFanMaxTime = false;
};

// The drying record: the fan time is capped by the total when the maximum
// applies, and the total is sent only then.
VOLQLib_DryInfo_t dryInfo(const DryingValues& values);

// Where each job's charts start in the run-wide chart records.
struct JobCharts {
    uint32_t first = 0; // index of the job's first record
    uint32_t count = 0; // charts of the job (at most 255)
};

// Splits `recordCount` chart records over jobs of `chartsPerJob` charts,
// numbered on across jobs; nothing when the layout asks for more charts
// than there are records or a job holds more than 255 charts.
std::optional<std::vector<JobCharts>> chartsOfJobs(const std::vector<uint32_t>& chartsPerJob,
                                                   uint32_t recordCount);

// Per-S-job values that depend on its place in the run.
struct SJobMarks {
    int colorimetryJobType = 3;
    uint32_t labelOffset = 0;
    int cutMode = 1;
};

// Colorimetry type, label offset and cut mode of S job `index`.
SJobMarks sjobMarks(uint32_t index, uint32_t jobCount, bool printLabel, uint32_t labelOffsetY,
                    int cutType, bool cutAfterThisJob);

// S job text language: 1 for "zh_CN", 2 for "Korean", else 0.
unsigned short sjobLanguage(const std::string& preferredLanguage);

// Label job cut code for the task's cut type (3->3, 2->1, 1->2; others 2).
uint8_t labelCutCode(int cutType);

// The label's name bytes: UTF-16BE for "zh_CN"/"Korean", else UTF-8.
std::vector<uint8_t> labelNameBytes(const std::string& title, const std::string& language);

// What the P job loop needs of CUPS and of the run.
struct PJobSteps {
    std::function<bool(uint32_t index, const std::string& capture)> print;
    std::function<bool(uint32_t index, const std::string& capture)> remove;
    std::function<bool()> proceeds;
};

// Copies the capture file to `copy` from one descriptor opened without
// following links; only a regular file owned by the owner of the folder it
// lies in (the printer driver's user) is taken. False when it is refused or
// the copy is short.
bool copyCapture(const std::string& capture, const std::string& copy);

// For each job: print into the capture file, copy it to
// `pjobFolder`/pjob<i>.prn (copyCapture), delete the capture. A stop after a print ends with true
// and copies nothing more.
bool runPJobs(uint32_t jobCount, const std::function<std::string(uint32_t)>& capturePath,
              const std::string& pjobFolder, const PJobSteps& steps);

} // namespace orv::jobs
