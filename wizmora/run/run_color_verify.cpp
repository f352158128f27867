/*
 * Guides one printer through the checks, mode changes and waits around a measurement print,
 * raising a run error when a step fails. check_all asks the user about obstacles until the printer
 * is ready, sendJob sends the print, and check_complete_job and wait_component_idle poll until it
 * is over. openFlag_ picks the session style: a USB printer is opened and closed again around
 * polls, any other keeps one run session open. check_abort runs between the steps of the long
 * loops, so a stop takes effect there, and finishFailedOperation turns the raised error back into
 * a code.
 */
#include "run_color_verify.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_main_thread.h"
#include "ac_param_manager.h"
#include "ac_user_interaction.h"
#include "pontrel/PontrelTypes.h"
#include "run_data_managers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstring>

namespace orv::wizmora {

using namespace std::chrono_literals;

namespace {

constexpr int32_t kChangeDone = 1;
constexpr int32_t kChangeInUse = 17;
constexpr int32_t kCompletedOk = 1;
constexpr int32_t kRetryLimit = 10;

constexpr int32_t kContinueWarning = app::kDialogContinueWarning;
constexpr int32_t kContinueCritical = app::kDialogContinueCritical;

// clang-format off
constexpr RunQuestion kQuestions[] = {
    {"WID354", kContinueWarning}, // 0 ink state 23
    {"WID357", kContinueCritical}, // 1 detail code with top byte 3 or 4
    {"WID352", kContinueCritical}, // 2 connection error during the check
    {"WID353", kContinueCritical}, // 3 nothing loaded
    {"WID632", kContinueWarning}, // 4 ink state 25
    {"WID633", kContinueWarning}, // 5 ink state 24
    {"WID355", kContinueCritical}, // 6 unit not ready
    {"WID356", kContinueCritical}, // 7 measurement mode not as expected
    {"WID357", kContinueCritical}, // 8 printer not idle
    {"WID358", kContinueCritical}, // 9 not asked by the run
};
// clang-format on

bool isIdle(int32_t state) {
    return state == kPrinterStateIdle || state == kPrinterStateIdleToo;
}

// Detail codes the completion wait shows as a notice and keeps waiting.
bool isNoticeCode(uint32_t code) {
    // These codes also have top byte 3, so a wait that wants to show them as notices must test
    // them before isStoppingCode.
    return code == 0x03060000 || code == 0x03061000 || code == 0x03063000 || code == 0x033200D2;
}

// An error or warning the waits stop on: top byte 3 (but the one code the
// printer reports harmlessly) or 4.
bool isStoppingCode(uint32_t code) {
    const uint32_t top = code >> 24;
    return (top == 3 && code != kDetailIgnored) || top == 4;
}

// A fixed-size text of the printer: up to its first NUL, never past its end.
std::string boundedString(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

} // namespace

RunQuestion runQuestion(int32_t number) {
    // A number outside the table gives an empty key, for which isContinue shows a dialog without
    // text.
    if (number < 0 || number >= int32_t(std::size(kQuestions))) {
        return {"", app::kDialogContinueCritical};
    }
    return kQuestions[number];
}

ColorVerify::ColorVerify(QObject* parent) : QObject(parent), clock_(&app::systemSleepClock()) {}

ColorVerify::~ColorVerify() = default;

void ColorVerify::setSleepClock(app::SleepClock* clock) {
    // The clock is borrowed, not owned, so it must outlive its use here; null goes back to the
    // system clock.
    clock_ = clock ? clock : &app::systemSleepClock();
}

void ColorVerify::pause(app::SleepClock::Duration duration) {
    clock_->sleepFor(duration);
}

// ---------------------------------------------------------------- sessions

void ColorVerify::chooseSessionMode() {
    // A set interfaceType_ answers in place of the printer object. This must run before a session
    // is opened, because openFlag_ decides which of the two open functions does anything.
    const int32_t type =
        interfaceType_ ? interfaceType_(*dvkObject_) : dvkObject_->printerInterfaceType();
    openFlag_ = type == kPrinterInterfaceUSB;
}

void ColorVerify::openRunSession() {
    if (openFlag_ || portOpened_) {
        return;
    }
    // The flag is set after the check, so an open that fails and raises leaves nothing for
    // closeRunSession to close.
    check_prn_err(dvkObject_->executeAdminOpen());
    portOpened_ = true;
}

void ColorVerify::closeRunSession() {
    if (!portOpened_) {
        return;
    }
    portOpened_ = false;
    check_prn_err(dvkObject_->executeAdminClose());
}

void ColorVerify::openPassSession() {
    if (!openFlag_ || passOpened_) {
        return;
    }
    check_prn_err(dvkObject_->executeAdminOpen());
    passOpened_ = true;
}

void ColorVerify::closePassSession() {
    if (!passOpened_) {
        return;
    }
    // Cleared before the call: a failing close can lead through check_prn_err and check_abort to
    // cancel_job, whose dropPassSession must not close the session a second time.
    passOpened_ = false;
    check_prn_err(dvkObject_->executeAdminClose());
}

// Unlike closePassSession this ignores the result and cannot raise a run error, which suits paths
// that are already handling one.
void ColorVerify::dropPassSession() {
    if (passOpened_) {
        passOpened_ = false;
        dvkObject_->executeAdminClose();
    }
}

// ------------------------------------------------- status, abort, alerts

void ColorVerify::check_prn_err(PrinterResultCode status) {
    if (status == kPrinterResultSuccess) {
        return;
    }
    check_abort(); // an abort wins over the device's failure
    // A lost connection keeps its own code because check_all offers to go on after it; other
    // failures share one code.
    raiseRunError(status == kPrinterResultNoConnection ? kCvfConnectErr : kCvfPrinterErr);
}

void ColorVerify::check_abort() {
    // The flag is worked out afresh on each call: it ends up true when isProceeding() is false, or
    // when it is stored after this line, for instance during the wait below.
    abort_.store(false);
    // While waitAbort_ is set the run is held here and looks again every second; the decision to
    // stop or go on falls once it clears.
    while (waitAbort_.load()) {
        pause(1s);
    }
    if (!StatusDataManager::sharedDataManager().isProceeding()) {
        abort_.store(true);
    }
    if (abort_.load()) {
        // The job is cancelled before the error leaves this function, since the handling in
        // finishFailedOperation does not cancel it.
        cancel_job();
        raiseRunError(kCvfAbort);
    }
}

// Finds the run's job by name and cancels it, in at most two passes 5 seconds apart, so a job not
// yet listed gets a second chance. Failures are not passed to check_prn_err, because that calls
// check_abort, which would call this function again. Without a job name there is nothing to
// cancel.
void ColorVerify::cancel_job() {
    if (currentJobName_.empty()) {
        return;
    }
    // The passes below open their own session, so one left open by a poll has to go first.
    dropPassSession();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0) {
            pause(5s);
        }
        PrinterResultCode status = kPrinterResultSuccess;
        bool opened = false;
        // Without openFlag_ nothing is opened here, and the status stays at success so that the
        // job list is still asked for.
        if (openFlag_) {
            status = dvkObject_->executeAdminOpen();
            opened = status == kPrinterResultSuccess;
        }
        bool found = false;
        if (status == kPrinterResultSuccess) {
            s_jobInfo* jobs = nullptr;
            int32_t count = 0;
            status = dvkObject_->jobInfo(&jobs, &count, false);
            if (status == kPrinterResultSuccess) {
                for (int32_t i = 0; jobs && i < count; ++i) {
                    if (boundedString(jobs[i].jobName, sizeof jobs[i].jobName) == currentJobName_) {
                        dvkObject_->jobCancelWithHandle(jobs[i].jobHandle, false);
                        found = true;
                        break;
                    }
                }
                // Freed after the search, because the handle passed to the cancel call is read
                // from this list.
                dvkObject_->deleteJobInfo();
            }
        }
        // A session this pass opened is closed even when the printer went
        // away: a USB printer must never be left held.
        if (opened) {
            dvkObject_->executeAdminClose();
        }
        // A job that was found ends the work whatever its cancel call returned. A refused open or
        // a list without the job leads to the second pass.
        if (status == kPrinterResultNoConnection || found) {
            return;
        }
    }
}

void ColorVerify::displayAlert(int32_t code) {
    const RunErrorInfo* info = runErrorInfo(code);
    if (!info || !info->alertKey) {
        return;
    }
    // The two notices are shown while the wait goes on, so they come without the completion sound
    // that goes with a failure.
    const bool notice = code == kCvfMediaMismatchNotice || code == kCvfPanelNotice;
    app::runInThreadOf(nullptr, [info, notice] {
        if (!notice) {
            const app::ExternalParamManager settings;
            if (settings.isCompleateNotifyForMeasure(false)) {
                app::playSoundFile(QString::fromStdString(settings.wavFilePathForMeasure(false)));
            }
        }
        app::ErrorMessageDialog::displayErrorMessage(
            app::localizedString(QString::fromLatin1(info->alertKey)), info->alertType);
    });
}

bool ColorVerify::isContinue(int32_t number) {
    const RunQuestion q = runQuestion(number);
    bool first = false;
    // The lambda writes to `first` by reference and the result is used right after, so this relies
    // on the call returning once the dialog has been answered.
    app::runInThreadOf(nullptr, [&q, &first] {
        const QString text = *q.key ? app::localizedString(QString::fromLatin1(q.key)) : QString();
        first = app::ErrorMessageDialog::displayErrorMessage(text, q.type) ==
                app::kAlertFirstButtonReturn;
    });
    msgret_ = first;
    return first;
}

void ColorVerify::continueOrRaise(int32_t number, int32_t code) {
    if (!isContinue(number)) {
        raiseRunError(code);
    }
}

int32_t ColorVerify::finishFailedOperation(std::exception_ptr error, bool showAlert) {
    const int32_t code = runErrorCodeOf(error);
    // Zero stands for "handle not known", so a later wait does not compare against this job.
    job_handle_ = 0;
    dropPassSession();
    // An abort ends quietly: no alert and no failed status, just the code for the caller.
    if (code != kCvfAbort) {
        if (showAlert) {
            displayAlert(code);
        }
        postStatus(kRunStatusFailed);
    }
    return code;
}

// ------------------------------------------------------------ notifications

QVariantMap ColorVerify::notificationUserInfo(int32_t status, int32_t jobCount,
                                              int32_t remainTime) {
    // Values of zero or less are left out, so a receiver must cope with missing keys. Status 5,
    // job count 0 and 30 remaining give two entries, not three.
    QVariantMap info;
    if (status > 0) {
        info.insert(QString::fromLatin1(kCvfStatusKey), qlonglong(status));
    }
    if (jobCount > 0) {
        info.insert(QString::fromLatin1(kCvfJobCountKey), qlonglong(jobCount));
    }
    if (remainTime > 0) {
        info.insert(QString::fromLatin1(kCvfRemainTimeKey), qlonglong(remainTime));
    }
    return info;
}

void ColorVerify::postStatus(int32_t status, int32_t jobCount, int32_t remainTime) {
    emit statusNotification(notificationUserInfo(status, jobCount, remainTime));
}

void ColorVerify::postRemainTime(int32_t status, int32_t jobCount, int32_t remainTime) {
    emit remainTimeNotification(notificationUserInfo(status, jobCount, remainTime));
}

// Waits during the send go through clock_, so a replaced clock governs them too. The result is
// returned unchecked; the caller has to test it.
PrinterResultCode ColorVerify::sendJob(const std::string& path) {
    return dvkObject_->jobSend(
        path, app::JobSendTuning::fromSettings(),
        [this](uint32_t microseconds) { clock_->sleepMicroseconds(microseconds); });
}

// --------------------------------------------------------- checks and waits

void ColorVerify::check_all(bool inMode) {
    // Remembers that the user accepted low ink. The other questions are not remembered: after
    // "continue" the status is read again, and the same question returns until the printer's state
    // has changed.
    bool inkAccepted = false;
    bool serialRead = false;
    for (;;) {
        try {
            check_abort();
            if (!serialRead) {
                s_prnBasicInfo basic{};
                check_prn_err(dvkObject_->basicInformation(&basic, openFlag_));
                TaskDataManager::sharedDataManager().setSerialNumber(
                    boundedString(basic.serial, sizeof basic.serial));
                serialRead = true;
            }
            s_printerState st{};
            check_prn_err(dvkObject_->PrinterAllStatus(&st, openFlag_));
            check_abort();
            if (st.loadStatus != kPrinterMediumLoaded) {
                continueOrRaise(3, kCvfTrayErr);
                continue;
            }
            check_abort();
            if (st.inkState == kPrinterInkLow && !inkAccepted) {
                continueOrRaise(0, kCvfInkErr);
                inkAccepted = true;
                continue;
            }
            if (st.inkState == kPrinterInkEmpty || st.inkState == kPrinterInkOutOfRange) {
                // Neither state can be accepted for good, unlike low ink: continuing just leads to
                // another reading.
                continueOrRaise(st.inkState == kPrinterInkEmpty ? 5 : 4, kCvfInkErr);
                continue;
            }
            check_abort();
            if (st.unitState != kPrinterUnitReady) {
                continueOrRaise(6, kCvfUnitErr);
                continue;
            }
            // Unsigned, so the shifts below bring in zeros even for a code whose top bit is set.
            const auto detail = static_cast<uint32_t>(st.detailCode);
            check_abort();
            if (detail == kDetailSpectroReadError) {
                continueOrRaise(6, kCvfUnitErr);
                continue;
            }
            check_abort();
            if ((detail >> 16) == kDetailUnitFamily) {
                continueOrRaise(6, kCvfUnitErr);
                continue;
            }
            check_abort();
            // Any code with these top bytes is asked about, without the exemption isStoppingCode
            // makes for kDetailIgnored.
            if ((detail >> 24) == 4 || (detail >> 24) == 3) {
                continueOrRaise(1, kCvfPrnStatusErr);
                continue;
            }
            check_abort();
            // The caller says which mode it expects: measuring when the printer should already
            // have been switched, not measuring before that.
            if (st.modeState != (inMode ? kPrinterModeMeasuring : kPrinterModeNotMeasuring)) {
                continueOrRaise(7, kCvfModeErr);
                continue;
            }
            check_abort();
            if (isIdle(st.printerState)) {
                check_abort();
                return;
            }
            // Continuing falls through to the end of the loop, and the whole check starts over
            // with a new status.
            continueOrRaise(8, kCvfIdleErr);
        } catch (const RunError& e) {
            // A lost connection is the one raised error the user can answer here. A refusal, or an
            // error with another code, goes on to the caller.
            if (e.code() == kCvfConnectErr && isContinue(2)) {
                continue; // the accepted ink warning and the serial are kept
            }
            throw;
        }
    }
}

void ColorVerify::change_mode(bool on, bool doOpen) {
    // Switching off requires that the printer is in measuring mode; otherwise check_mode raises
    // kCvfModeErr and no change is requested.
    if (!on) {
        check_mode(true, false, doOpen);
    }
    int32_t result = 0;
    check_prn_err(dvkObject_->ChangeMode(on, &result, doOpen ? openFlag_ : false));
    if (result == kChangeDone) {
        return;
    }
    if (result == kChangeInUse) {
        raiseRunError(kCvfChangeModeUseErr);
    }
    // If the printer is not idle, check_idle raises that more exact reason in place of the general
    // one below. It passes openFlag_ on its own account, so it is left out when the caller did not
    // allow opening.
    if (doOpen) {
        check_idle();
    }
    pause(10ms);
    raiseRunError(kCvfChangeModeErr);
}

void ColorVerify::check_mode(bool inMode, bool doCancelJob, bool doOpen) {
    int32_t mode = 0;
    check_prn_err(dvkObject_->CheckPrinterMode(&mode, doOpen ? openFlag_ : false));
    if (mode != (inMode ? kPrinterModeMeasuring : kPrinterModeNotMeasuring)) {
        // Cancelled before the raise, so a job already sent does not stay behind in a printer that
        // is in the wrong mode.
        if (doCancelJob) {
            cancel_job();
        }
        raiseRunError(kCvfModeErr);
    }
}

void ColorVerify::check_idle() {
    int32_t state = 0;
    check_prn_err(dvkObject_->CheckPrinterIdleState(&state, openFlag_));
    if (!isIdle(state)) {
        raiseRunError(kCvfIdleErr);
    }
}

bool ColorVerify::isPrinterExecAutoCleaning(bool doOpen) {
    int32_t* codes = nullptr;
    int32_t count = 0;
    const PrinterResultCode status =
        dvkObject_->PrinterDetailCodeList(&codes, &count, doOpen ? openFlag_ : false);
    bool cleaning = false;
    // A failed query counts as "not cleaning". The list is released below in either case.
    for (int32_t i = 0; status == kPrinterResultSuccess && codes && i < count; ++i) {
        cleaning = cleaning || static_cast<uint32_t>(codes[i]) == kDetailAutoCleaning;
    }
    dvkObject_->DeletePrinterDetailCode();
    return cleaning;
}

bool ColorVerify::displayPanelCheckAlertIfInteractionOnPrinter(int32_t state, bool doOpen) {
    if (state != kPrinterStateWaitingForUser) {
        return false;
    }
    // During automatic cleaning the waiting state does not call for the user, so no notice is
    // shown.
    if (isPrinterExecAutoCleaning(doOpen)) {
        return false;
    }
    // Without doOpen the caller is polling inside a pass session; it has to reopen one before its
    // next query, as both waiting loops do at their top.
    if (!doOpen) {
        closePassSession(); // nothing held while the user is at the printer
    }
    displayAlert(kCvfPanelNotice);
    return true;
}

// Polls until the sent job is done. old_job_handle_ must hold the completion record from before
// the send, or an earlier job's record could pass for this one.
void ColorVerify::check_complete_job() {
    check_mode(true, true, true);
    check_abort();
    // Counts rounds that showed no usable progress. It is not reset when a later round does
    // better.
    int32_t retry = 0;
    // A completion record newer than the one read before the job was sent
    // ends the wait: done when it is our job and it completed, else failed.
    auto newCompletion = [this]() -> bool {
        s_jobCompleteInfo done{};
        check_abort();
        check_prn_err(dvkObject_->JobCompleatedInfo(&done, false));
        check_abort();
        // With old handle 41, a record of 41 means nothing new. A completed record of 42 ends the
        // wait if job_handle_ is 42, or 0 because the job was not yet seen in the list. If
        // job_handle_ is 42, a record of 43 raises kCvfCompleteJobErr.
        if (done.jobHandle == old_job_handle_) {
            return false;
        }
        if (done.state == kCompletedOk && (done.jobHandle == job_handle_ || job_handle_ == 0)) {
            closePassSession();
            job_handle_ = 0;
            return true;
        }
        raiseRunError(kCvfCompleteJobErr);
    };
    for (;;) {
        check_abort();
        openPassSession();
        // Ten counted rounds are allowed; the eleventh stops here before it asks the printer
        // anything.
        if (retry >= kRetryLimit) {
            raiseRunError(kCvfRetryOverErr);
        }
        check_abort();
        const bool cleaning = isPrinterExecAutoCleaning(false);
        int32_t state = 0;
        check_prn_err(dvkObject_->CheckPrinterIdleState(&state, false));
        check_abort();
        if (state == kPrinterStateIdle) {
            // The job may have finished between two polls and the printer be
            // idle again: only a record that shows nothing new means "not
            // started yet".
            if (newCompletion()) {
                return;
            }
            // Idle rounds are not counted, so a job that has yet to start does not use up the
            // retries.
            closePassSession();
            pause(500ms);
            continue;
        }
        int32_t code = 0;
        int32_t componentState = 0;
        int32_t componentReason = 0;
        check_prn_err(dvkObject_->ComponentInfo(&code, &componentState, &componentReason, false));
        check_abort();
        const auto detail = static_cast<uint32_t>(code);
        if (isNoticeCode(detail)) {
            // The printer is released before the dialog, which may stay open for a long time.
            closePassSession();
            displayAlert(kCvfMediaMismatchNotice);
            continue;
        }
        if (detail == kDetailSpectroReadError) {
            raiseRunError(kCvfSpectroReadErr);
        }
        if (isStoppingCode(detail)) {
            raiseRunError(kCvfPrnStatusErr);
        }
        check_abort();
        if (!cleaning && displayPanelCheckAlertIfInteractionOnPrinter(state, false)) {
            pause(500ms);
            continue;
        }
        if (newCompletion()) {
            return;
        }
        int32_t handle = 0;
        int32_t reason = 0;
        int32_t jobState = 0;
        int32_t count = 0;
        const PrinterResultCode listed =
            dvkObject_->jobInfo(&handle, &reason, &jobState, &count, false);
        if (listed == kPrinterResultNoConnection) {
            raiseRunError(kCvfConnectErr);
        }
        // Another failure is treated like an empty list: this pause and the one below add up to a
        // second, and one retry is counted.
        if (listed != kPrinterResultSuccess) {
            pause(500ms);
            count = 0;
        }
        check_abort();
        if (count == 0) {
            closePassSession();
            ++retry;
            pause(500ms);
            continue;
        }
        // The query returns a single handle, so with two or more jobs there is no telling whether
        // it belongs to this run.
        if (count >= 2) {
            raiseRunError(kCvfJobCountErr);
        }
        // From now on newCompletion accepts a completion of exactly this job.
        job_handle_ = handle;
        // The limit is one lower here: if reason 11 persists from the start, nine rounds are
        // counted and the tenth raises kCvfJobReasonErr, before the general retry error could hide
        // the cause.
        if (reason == 11) {
            if (retry >= kRetryLimit - 1) {
                raiseRunError(kCvfJobReasonErr);
            }
            closePassSession();
            ++retry;
            pause(500ms);
            continue;
        }
        if (reason == 25 || reason == 14) {
            raiseRunError(kCvfJobReasonErr);
        }
        // These combinations mean waiting on without counting a retry. Reason 35 qualifies only
        // together with state 15.
        if ((reason == 35 && jobState == 15) || jobState == 2 || jobState == 5 || jobState == 6) {
            closePassSession();
            pause(500ms);
            continue;
        }
        // In these states the remaining time is posted and the next poll comes after 5 seconds
        // instead of half a second, again without counting a retry.
        if (jobState == 7 || jobState == 9) {
            int32_t remain = 0;
            check_prn_err(dvkObject_->jobRemainTime(&remain, false));
            check_abort();
            postRemainTime(status_, job_num_, remain);
            check_abort();
            closePassSession();
            pause(5s);
            check_abort();
            continue;
        }
        // A state not handled above is tolerated, but it uses up a retry.
        closePassSession();
        pause(500ms);
        ++retry;
    }
}

void ColorVerify::wait_component_idle() {
    int32_t retry = 0;
    for (;;) {
        check_abort();
        openPassSession();
        // A single unrecognised state is enough: the round after it raises before the printer is
        // asked again.
        if (retry > 0) {
            raiseRunError(kCvfRetryOverErr);
        }
        const bool cleaning = isPrinterExecAutoCleaning(false);
        int32_t code = 0;
        int32_t state = 0;
        int32_t reason = 0;
        check_prn_err(dvkObject_->ComponentInfo(&code, &state, &reason, false));
        check_abort();
        // Notice codes get no special treatment in this wait, unlike in check_complete_job.
        if (isStoppingCode(static_cast<uint32_t>(code))) {
            raiseRunError(kCvfPrnStatusErr);
        }
        check_abort();
        if (!cleaning && displayPanelCheckAlertIfInteractionOnPrinter(state, false)) {
            pause(500ms);
            continue;
        }
        check_abort();
        // State 8 with reason 11 must be caught before the test further down, which takes state 8
        // as a reason to keep waiting.
        if (state == 10 || (state == 8 && reason == 11)) {
            raiseRunError(kCvfIdleErr);
        }
        if (state == 4) {
            raiseRunError(kCvfConnectErr);
        }
        if (isIdle(state)) {
            closePassSession();
            return;
        }
        // These states may last as long as they need: they are polled every 5 seconds and do not
        // count as a retry.
        if (state == 3 || state == 7 || state == 8) {
            closePassSession();
            pause(5s);
            check_abort();
            continue;
        }
        closePassSession();
        ++retry;
        pause(500ms);
    }
}

} // namespace orv::wizmora
