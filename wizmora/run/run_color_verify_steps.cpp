// The measurement run's public steps: check, build, mode on, the roll jobs
// with their measurements, the label, mode off. The checks and waits they
// call are in run_color_verify.cpp.
#include "run_color_verify.h"

#include "run_data_managers.h"
#include "run_job_builder.h"
#include "run_path_string.h"

#include <filesystem>

namespace orv::wizmora {

namespace {

// The job files "<folder>/<stem><n>.prn" for every roll job; a missing one
// means the jobs were not all built.
std::vector<std::string> jobPaths(const std::string& folder, const char* stem, uint32_t count) {
    // Files are numbered from 0: a count of 2 with stem "pjob" expects pjob0.prn and pjob1.prn. A
    // count of 0 gives an empty list and no error.
    std::vector<std::string> paths;
    for (uint32_t n = 0; n < count; ++n) {
        std::string path = folder + "/" + stem + std::to_string(n) + ".prn";
        std::error_code ec;
        // The error_code overload keeps a file system failure from throwing; it reads as "no
        // regular file" and ends in the same run error as a missing one.
        if (!std::filesystem::is_regular_file(path, ec)) {
            raiseRunError(kCvfCreateJobErr);
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

bool runProceeds() {
    return StatusDataManager::sharedDataManager().isProceeding();
}

} // namespace

int32_t ColorVerify::mode_on_check() {
    try {
        postStatus(kRunStatusCheckingPrinter);
        // The session mode has to be known first, because it decides whether openRunSession holds
        // the printer at all.
        chooseSessionMode();
        openRunSession();
        check_all(false);
        return kCvfSuccess;
    } catch (...) {
        // The check asked its questions itself; its failures end the run
        // without a further message.
        return finishFailedOperation(std::current_exception(), false);
    }
}

int32_t ColorVerify::create_jobfile(RunJobBuilder& builder) {
    pjobPaths_.clear();
    sjobPaths_.clear();
    try {
        int32_t result = kCvfSuccess;
        setPhase(kRunStatusBuildingJobs);
        postStatus(kRunStatusBuildingJobs);
        check_abort();
        // This error is shown here and returned as a plain result. Raising it instead would send
        // it through the catch below, which shows an alert of its own.
        if (ImageDataManager::sharedDataManager().ColorConvertionErrored()) {
            displayAlert(kCvfTransColorErr);
            result = kCvfTransColorErr;
        } else {
            check_abort();
            // The second builder call is skipped when the first returns false, so one failure
            // leads to one alert.
            if (!builder.createPJob() || !builder.createSJob()) {
                // Measurement mode is switched on by a later step, so there is nothing to switch
                // off here.
                result = buildFailed(false);
            }
        }
        // Runs after a failed build too: a stop by the user replaces the build's code with the
        // abort code.
        check_abort();
        return result;
    } catch (...) {
        return finishFailedOperation(std::current_exception(), true);
    }
}

int32_t ColorVerify::mode_on() {
    try {
        change_mode(true, true);
        return kCvfSuccess;
    } catch (...) {
        return finishFailedOperation(std::current_exception(), true);
    }
}

void ColorVerify::recordOldCompletion() {
    s_jobCompleteInfo done{};
    // Read just before a job is sent, so the handle kept is that of a job completed earlier and
    // not of the one about to start.
    check_prn_err(dvkObject_->JobCompleatedInfo(&done, runOpenFlag()));
    setOldJobHandle(done.jobHandle);
}

void ColorVerify::sendAndWait(const std::string& path, const std::string& name) {
    // The name is set before sending because cancel_job finds the printer job by it; an abort
    // during the send or the waits would otherwise cancel under the previous name.
    setCurrentJobName(name);
    check_prn_err(sendJob(path));
    check_abort();
    check_complete_job();
    check_abort();
    wait_component_idle();
    check_abort();
}

int32_t ColorVerify::execute() {
    try {
        // Old spectra go first, so a failure before the new collection exists leaves spectra()
        // null and not filled with an earlier run's values.
        spectro_.reset();
        const uint32_t jobCount = ImageDataManager::sharedDataManager().JobCount();
        // Both lists are checked in full before anything is sent, so a missing last file stops the
        // run before it uses paper. For two jobs the loop then sends pjob0, sjob0, pjob1, sjob1.
        pjobPaths_ = jobPaths(PathString::pjobDirectory(), "pjob", jobCount);
        sjobPaths_ = jobPaths(PathString::sjobDirectory(), "sjob", jobCount);
        spectro_ = std::make_unique<SpectroSeqManager>();
        setJobNumber(0);
        for (uint32_t n = 0; n < jobCount; ++n) {
            const auto number = int32_t(n);
            check_abort();
            setJobNumber(number);
            recordOldCompletion();
            check_abort();
            setPhase(kRunStatusPrintJobWaiting);
            postStatus(kRunStatusPrintJobWaiting, number);
            check_abort();
            sendAndWait(pjobPaths_[n], pJobTitlePrefix + std::to_string(n));
            // The print job has completed since the last reading, so the old handle is out of date
            // and is read again before the measuring job goes out.
            recordOldCompletion();
            check_abort();
            setPhase(kRunStatusMeasureJobWaiting);
            postStatus(kRunStatusMeasureJobWaiting, number);
            check_abort();
            sendAndWait(sjobPaths_[n], sJobTitlePrefix + std::to_string(n));
            postStatus(kRunStatusReadingColorimetry);
            check_abort();
            const void* block = nullptr;
            int32_t size = 0;
            // The status is tested here and not with check_prn_err, so that a failed read gets its
            // own code; only a lost connection keeps the common one.
            const PrinterResultCode status =
                dvkObject_->ColorVerifyData(&block, &size, runOpenFlag());
            if (status != kPrinterResultSuccess) {
                raiseRunError(status == kPrinterResultNoConnection ? kCvfConnectErr
                                                                   : kCvfGetDataErr);
            }
            // The outcome is kept until the operator's block has been disposed of, so a rejected
            // block is given back as well before the error is raised.
            const bool taken = spectro_->pickupSpectro(block);
            dvkObject_->disposeVerifyDataOfPrinter();
            if (!taken) {
                raiseRunError(kCvfCalcDataErr);
            }
            check_abort();
        }
        postStatus(kRunStatusWritingResult);
        check_abort();
        // Evaluated once, after the loop has picked up the spectra of every job.
        if (!spectro_->writeFileAndCalcDeltaE()) {
            raiseRunError(kCvfCalcDataErr);
        }
        check_abort();
        return kCvfSuccess;
    } catch (...) {
        // Measurement mode is on during this step, so a failure other than an abort also has to
        // switch it off.
        return failWithModeOff(std::current_exception());
    }
}

int32_t ColorVerify::create_ljobfile(RunJobBuilder& builder) {
    // An empty path tells print_ljobfile that there is no label. Clearing it first keeps a label
    // from an earlier call from being printed when this one builds none.
    ljobPath_.clear();
    try {
        int32_t result = kCvfSuccess;
        check_abort();
        if (TaskDataManager::sharedDataManager().PrintLabel()) {
            if (builder.createLJob()) {
                ljobPath_ = PathString::ljobPrintFile();
            } else {
                result = buildFailed(true);
            }
        }
        check_abort();
        return result;
    } catch (...) {
        return failWithModeOff(std::current_exception());
    }
}

int32_t ColorVerify::print_ljobfile() {
    // Covers both a label that was not asked for and one that failed to build; the printer is not
    // touched.
    if (ljobPath_.empty()) {
        return kCvfSuccess;
    }
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(ljobPath_, ec)) {
            raiseRunError(kCvfCreateJobErr);
        }
        check_abort();
        recordOldCompletion();
        check_abort();
        postStatus(kRunStatusLabelJobWaiting);
        setJobNumber(0);
        check_abort();
        sendAndWait(ljobPath_, lJobTitle);
        return kCvfSuccess;
    } catch (...) {
        return failWithModeOff(std::current_exception());
    }
}

int32_t ColorVerify::mode_off(bool post, bool report) {
    bool opened = false;
    try {
        if (post) {
            postStatus(kRunStatusModeOff);
        }
        // For a per-call printer one session spans the whole switch, which is why change_mode is
        // told not to open its own. A network printer already has the run's session.
        if (perCallSessions()) {
            check_prn_err(dvkObject_->executeAdminOpen());
            opened = true;
        }
        change_mode(false, false);
        if (opened) {
            // Cleared before the close, so that a close reporting an error is not repeated by the
            // catch block.
            opened = false;
            check_prn_err(dvkObject_->executeAdminClose());
        }
        return kCvfSuccess;
    } catch (...) {
        // A USB printer is never left held, whatever failed.
        if (opened) {
            dvkObject_->executeAdminClose();
        }
        // Without `report`, any failure counts as success. With it, a failure other than
        // kCvfModeErr is returned as kCvfModeEndErr, whatever its original code was.
        const int32_t code = runErrorCodeOf(std::current_exception());
        // A printer already out of measurement mode is where the switch
        // was meant to leave it.
        if (!report || code == kCvfModeErr) {
            return kCvfSuccess;
        }
        displayAlert(kCvfModeEndErr);
        postStatus(kRunStatusFailed);
        return kCvfModeEndErr;
    }
}

void ColorVerify::finalize_verify() {
    try {
        closeRunSession();
    } catch (...) {
        // The run has ended; a session the printer already dropped is gone.
    }
}

int32_t ColorVerify::buildFailed(bool switchModeOff) {
    // A builder that stopped because the user did is no failure to show.
    if (!runProceeds()) {
        return kCvfAbort;
    }
    displayAlert(kCvfCreateJobErr);
    if (switchModeOff) {
        // The result of the switch is dropped; the caller gets the build error.
        mode_off(true, true);
    }
    return kCvfCreateJobErr;
}

int32_t ColorVerify::failWithModeOff(std::exception_ptr error) {
    const int32_t code = runErrorCodeOf(error);
    setJobHandle(0);
    // The polling pass's session has to be gone before mode_off, which opens a session of its own
    // on a per-call printer.
    dropPassSession();
    if (code != kCvfAbort) {
        displayAlert(code);
        // Best effort: a failing switch adds its own alert, the first code stays.
        mode_off(true, true);
        postStatus(kRunStatusFailed);
    }
    return code;
}

} // namespace orv::wizmora
