// Chart print through CUPS: option sets, submission and the job watch.
#include "cups_operator.h"

#include "defaults/df_local_folders.h"

#include <charconv>
#include <cups/cups.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>

#ifndef ORVANE_VENDOR_PREFIX
// Used only when the build has not already set a prefix. cupsOptionDictionary wraps it in
// std::string and appends ".pwl.StorePrint..b.", so it must be a string literal without a trailing
// dot.
#define ORVANE_VENDOR_PREFIX "com.orvane"
#endif

namespace orv::jobs {

namespace {

// Decimal text of an integer, independent of the locale.
template <typename T>
std::string decimal(T value) {
    // 32 characters hold any 64-bit integer with its sign (at most 20), so the result needs no
    // error check.
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), value);
    // to_chars writes no terminating zero; the text's end is known only from result.ptr.
    return std::string(text, result.ptr);
}

// Fixed six-decimal text of a double, independent of the locale.
std::string sixDecimals(double value) {
    // Fixed notation of a very large double can need over 300 digits. It then does not fit,
    // to_chars reports an error and the text falls back to zero.
    char text[64];
    auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(text, result.ptr);
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// The libcups seam: default connection, one-second rounds.
class LibCupsSeam final : public CupsSeam {
public:
    int32_t printFile(const std::string& destination, const std::string& path,
                      const std::string& title, const CupsOptions& options) override {
        cups_option_t* list = nullptr;
        int count = 0;
        // cupsAddOption may move the array and returns the new count, so list and count must be
        // carried together from call to call.
        for (const auto& [name, value] : options)
            count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
        const int id = cupsPrintFile(destination.c_str(), path.c_str(), title.c_str(), count, list);
        // The option array belongs to this function and is released whether or not the submission
        // succeeded.
        cupsFreeOptions(count, list);
        return id;
    }

    CupsJobListing jobState(const std::string& destination, int32_t jobId) override {
        cups_job_t* jobs = nullptr;
        // The 1 limits the listing to the user's own jobs. Finished jobs must be included:
        // watchCupsJob takes an unlisted job as completed, so an aborted job left out here would
        // pass for a success.
        const int count = cupsGetJobs(&jobs, destination.c_str(), 1, CUPS_WHICHJOBS_ALL);
        CupsJobListing listing;
        // An empty answer is only a listing when the scheduler said so.
        listing.listingOk =
            count > 0 || (count == 0 && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE);
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == jobId) {
                listing.listed = true;
                listing.state = jobs[i].state;
            }
        }
        // cupsGetJobs returns -1 on failure, and then there is no array to free.
        if (count > 0)
            cupsFreeJobs(count, jobs);
        return listing;
    }

    bool cancelJob(const std::string& destination, int32_t jobId) override {
        return cupsCancelJob(destination.c_str(), jobId) != 0;
    }

    void waitOneRound() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }
};

struct PanelLanguage {
    const char* name;
    int32_t code;
};

constexpr PanelLanguage kPanelLanguages[] = {
    {"English", 0}, {"Japanese", 14}, {"French", 1}, {"Italian", 4},
    {"German", 3},  {"Spanish", 8},   {"zh_CN", 52}, {"Korean", 51},
};

} // namespace

std::unique_ptr<CupsSeam> makeLibCupsSeam() {
    return std::make_unique<LibCupsSeam>();
}

int32_t panelLang(const std::string& language) {
    // The match is exact and case-sensitive. An unlisted name such as "en" ends at 0, the same
    // code as English.
    for (const PanelLanguage& entry : kPanelLanguages)
        if (language == entry.name)
            return entry.code;
    return 0;
}

std::string resolutionString(int32_t resolutionId) {
    static constexpr int32_t kDpi[] = {150, 300, 600, 1200};
    // The range test comes before the table read, so -1 or 4 never indexes kDpi and gives 300. Id
    // 2 gives "600x600dpi".
    const int32_t dpi = resolutionId >= 0 && resolutionId < 4 ? kDpi[resolutionId] : 300;
    return decimal(dpi) + "x" + decimal(dpi) + "dpi";
}

std::string customMediaName(double widthPoints, double heightPoints) {
    // A page of 612 by 792 points gives "Custom.612.000000x792.000000".
    return "Custom." + sixDecimals(widthPoints) + "x" + sixDecimals(heightPoints);
}

std::string captureFilePath(const std::string& cachesFolder, int64_t pid, uint32_t index) {
    return "/" + cachesFolder + "/" + defaults::kCaptureSubfolder + "/" +
           defaults::captureFileName(pid, index);
}

CupsOptions cupsOptionDictionary(const ChartPrintSettings& s) {
    // The resolution goes in twice from one id, as dpi text and as the raw number. Databit ids 1
    // and 2 select RGB48 and any other id RGB. The capture path given here is the one to hand to
    // cupsDeleteOptions later.
    const std::string ps = "com.apple.print.PrintSettings.";
    return {
        {ps + "kRollPaperWidth_v2..n.", decimal(s.rollWidthId)},
        {ps + "kRollPaperHRMPID..n.", decimal(s.rollWidthHrmpId)},
        {ps + "kMediumID_v2..n.", decimal(s.mediaTypeId)},
        {ps + "kOptimization_v2..n.", decimal(s.optimizeId)},
        {ps + "kQuality_v2..n.", decimal(s.qualityId)},
        {"Resolution", resolutionString(s.resolutionId)},
        {ps + "kResolutionID_v2..n.", decimal(s.resolutionId)},
        {ps + "kPaperSource_v2..n.", decimal(s.trayId)},
        {ps + "kMaxPass_v2..b.", boolText(s.maxPass)},
        {"ColorModel", s.databitId == 1 || s.databitId == 2 ? "RGB48" : "RGB"},
        {ps + "HighestQuality..b.", boolText(s.highest)},
        {ps + "kMatchingMode_v2..n.", "0"},
        {ps + "kColorType_v2..n.", "11"},
        {"ZRStandardBackEnd", "True"},
        {"ZRDirectModePrint", "False"},
        {"ZRPermitKind", "1"},
        {"media", customMediaName(s.widthPoints, s.heightPoints)},
        {std::string(ORVANE_VENDOR_PREFIX) + ".pwl.StorePrint..b.", "FALSE"},
        {"com.apple.print.JobInfo.PMApplicationName", "qvca_check"},
        {"com.apple.print.JobInfo.PMJobOwner", s.loginName},
        {ps + "kJobOwnerName", s.loginName},
        {"ZRPDFRIP_ON", "FALSE"},
        {"isQVCA", "true"},
        {"QVCASavedPath", s.capturePath},
        {ps + "kPaperCut_v2..n.", "2"},
        {"QVCAJobLogRec", "0"},
        {"QVCAJobType", "1"},
        {"com.apple.print.JobInfo.PMJobName", "print job"},
        {ps + "kRegionCode..n.", decimal(panelLang(s.preferredLanguage))},
    };
}

CupsOptions cupsDeleteOptions(const std::string& capturePath) {
    return {{"isQVCA_Delete", "true"}, {"isQVCA_Delete_File", capturePath}};
}

std::string currentLoginName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A zero return with a null `found` means the user has no entry, so both are tested. The name
    // points into the local buffer and is copied into the returned string before that buffer goes.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}

CupsOperator::CupsOperator(CupsSeam& cups, std::string destination,
                           std::function<bool()> runProceeds)
    : cups_(cups), destination_(std::move(destination)), runProceeds_(std::move(runProceeds)) {}

bool CupsOperator::executeCupsPrint(const std::string& pdfPath, const std::string& title,
                                    const ChartPrintSettings& settings) {
    return submitAndWatch(pdfPath, title, cupsOptionDictionary(settings));
}

bool CupsOperator::deleteCupsFile(const std::string& pdfPath, const std::string& title,
                                  const std::string& capturePath) {
    return submitAndWatch(pdfPath, title, cupsDeleteOptions(capturePath));
}

bool CupsOperator::submitAndWatch(const std::string& pdfPath, const std::string& title,
                                  const CupsOptions& options) {
    // Nothing is submitted when a part is missing, and jobId_ keeps the id of the earlier job.
    if (pdfPath.empty() || title.empty() || options.empty() || destination_.empty())
        return false;
    const int32_t id = cups_.printFile(destination_, pdfPath, title, options);
    if (id == 0)
        return false;
    // Stored before the watch starts, because the watch blocks until the job ends; a
    // cancelCupsPrint made from the run callback then reaches this job.
    jobId_ = id;
    return watchCupsJob(destination_, id);
}

void CupsOperator::cancelCupsPrint() {
    // Zero means no job was submitted yet. The id is not cleared when a job ends, so a late call
    // still sends a cancel request, whose result is ignored.
    if (jobId_ != 0)
        cups_.cancelJob(destination_, jobId_);
}

bool CupsOperator::watchCupsJob(const std::string& destination, int32_t jobId) {
    int listingFailures = 0;
    // The last round ends without a wait, so 300 rounds hold at most 299 waits, about five minutes
    // on the real seam.
    for (int round = 1; round <= kMaxRounds; ++round) {
        const CupsJobListing listing = cups_.jobState(destination, jobId);
        // This default stands when the scheduler answered but did not list the job: such a job
        // counts as completed.
        int32_t state = kJobCompleted;
        bool waitAgain = false;
        if (!listing.listingOk) {
            // A scheduler that does not answer says nothing about the job:
            // retry a few rounds, never read it as a finished job.
            if (++listingFailures >= kMaxListingFailures) {
                // Reached on the third failure in a row. The job may still be printing, so it is
                // cancelled before the watch gives up.
                cups_.cancelJob(destination, jobId);
                return false;
            }
            waitAgain = true;
        } else {
            // Only consecutive failures count: two failed rounds followed by an answer start again
            // from zero.
            listingFailures = 0;
            if (listing.listed)
                state = listing.state;
        }
        // Asked after the listing and stronger than it: a user stop turns even a completed job
        // into a failed watch. Clearing waitAgain makes the stop act in this round instead of
        // after another wait.
        if (runProceeds_ && !runProceeds_()) {
            state = kJobStopped;
            waitAgain = false;
        }
        if (waitAgain || state == kJobPending || state == kJobProcessing) {
            if (round == kMaxRounds)
                break;
            cups_.waitOneRound();
            continue;
        }
        // A held job is ended too, since the watch waits only for pending and processing jobs. A
        // job already cancelled gets no second request.
        if (state == kJobHeld || state == kJobStopped || state == kJobAborted)
            cups_.cancelJob(destination, jobId);
        // Canceled and unknown states fail as well.
        return state == kJobCompleted;
    }
    // The rounds ran out while the job was still pending or processing, or the last listing
    // failed; it is cancelled so it does not print unwatched.
    cups_.cancelJob(destination, jobId);
    return false;
}

} // namespace orv::jobs
