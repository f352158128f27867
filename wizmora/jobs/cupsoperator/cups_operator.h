// Prints chart PDFs through the system print queue with options that make the
// printer driver capture the rendered job in a file, and watches each CUPS
// job to its end. CUPS is reached through a seam so the watch's state machine
// can be driven without a scheduler; the libcups seam is the real one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::jobs {

// Ordered text options of one CUPS job.
using CupsOptions = std::vector<std::pair<std::string, std::string>>;

// IPP job states the watch tells apart.
enum CupsJobState : int32_t {
    kJobPending = 3,
    kJobHeld = 4,
    kJobProcessing = 5,
    kJobStopped = 6,
    kJobCanceled = 7,
    kJobAborted = 8,
    kJobCompleted = 9,
};

// One listing of the user's jobs, reduced to the watched job.
struct CupsJobListing {
    bool listingOk = false; // the scheduler answered the listing
    bool listed = false;    // the job was in it
    int32_t state = 0;
};

// What the operator needs of CUPS and of time.
class CupsSeam {
public:
    virtual ~CupsSeam() = default;
    // Submits a file; the job id, or 0 when nothing was submitted.
    virtual int32_t printFile(const std::string& destination, const std::string& path,
                              const std::string& title, const CupsOptions& options) = 0;
    // Lists the user's own jobs on the destination in every state.
    virtual CupsJobListing jobState(const std::string& destination, int32_t jobId) = 0;
    // Cancels a job by its id; false when CUPS refused.
    virtual bool cancelJob(const std::string& destination, int32_t jobId) = 0;
    // Waits one watch step (a second on the real seam).
    virtual void waitOneRound() = 0;
};

// The seam over libcups on the default server (CUPS_SERVER is honoured).
std::unique_ptr<CupsSeam> makeLibCupsSeam();

// Print settings of one chart print job, taken from the run's task data.
struct ChartPrintSettings {
    uint32_t rollWidthId = 0;
    uint32_t rollWidthHrmpId = 0;
    uint16_t mediaTypeId = 0;
    int32_t optimizeId = 0;
    int32_t qualityId = 0;
    int32_t resolutionId = 0;
    int32_t trayId = 0;
    bool maxPass = false;
    int32_t databitId = 0;
    bool highest = false;
    double widthPoints = 0; // size of this job's page
    double heightPoints = 0;
    std::string capturePath;
    std::string preferredLanguage; // first preferred localisation
    std::string loginName;
};

// Print-panel language code of a localisation name; 0 when not listed.
int32_t panelLang(const std::string& language);

// "%dx%ddpi" of a resolution id: 150, 300, 600, 1200 for ids 0..3, else 300.
std::string resolutionString(int32_t resolutionId);

// "Custom.<w>x<h>" in points with six decimals, independent of the locale.
std::string customMediaName(double widthPoints, double heightPoints);

// The capture path of chart print job `index`: caches folder + "Orvane/VOLQ",
// then "QVCA<pid>PJob<index>_sendData.dat" (the format starts with "/").
std::string captureFilePath(const std::string& cachesFolder, int64_t pid, uint32_t index);

// The option set of a chart print.
CupsOptions cupsOptionDictionary(const ChartPrintSettings& settings);

// The option set of the job that deletes a capture file.
CupsOptions cupsDeleteOptions(const std::string& capturePath);

// The login name of the effective user, or "" when it has none.
std::string currentLoginName();

// Submits and watches CUPS jobs; keeps the id of the last job submitted.
class CupsOperator {
public:
    // `runProceeds` reports whether the run is still going (false = user stop).
    CupsOperator(CupsSeam& cups, std::string destination, std::function<bool()> runProceeds);

    // Prints the PDF with a chart print's options and watches it; true once
    // the job completed.
    bool executeCupsPrint(const std::string& pdfPath, const std::string& title,
                          const ChartPrintSettings& settings);
    // Prints the PDF with the delete options for `capturePath` and watches it.
    bool deleteCupsFile(const std::string& pdfPath, const std::string& title,
                        const std::string& capturePath);
    // Cancels the last submitted job.
    void cancelCupsPrint();
    // Watches one job to its end, at most kMaxRounds rounds.
    bool watchCupsJob(const std::string& destination, int32_t jobId);

    int32_t lastJobId() const { return jobId_; }

    static constexpr int kMaxRounds = 300;
    // Listing failures in a row that end a watch as failed.
    static constexpr int kMaxListingFailures = 3;

private:
    bool submitAndWatch(const std::string& pdfPath, const std::string& title,
                        const CupsOptions& options);

    CupsSeam& cups_;
    std::string destination_;
    std::function<bool()> runProceeds_;
    int32_t jobId_ = 0;
};

} // namespace orv::jobs
