// The device side of one measurement run: the state the run's operations
// share, how the printer's administration session is held, the status check
// of device calls, the abort check with the cancelling of the printer job,
// the alerts, and the printer checks and waits between the jobs.
//
// Everything here runs on the wizard's job thread and polls the printer
// through the device operator. Failures leave as RunError (run_verify_codes.h);
// the run's public operations turn them into codes with finishFailedOperation.
// Questions, notices and alerts are shown on the main thread while the job
// thread waits for them; the main thread never waits for the job thread.
// Every pause goes through the SleepClock, so tests run the loops at once.
//
// Sessions: a network printer is held in one session for the whole run
// (openRunSession .. closeRunSession); a USB printer (interface type 1) never
// is: each device call opens its own (the call's open flag) and each polling
// pass opens one and closes it before it pauses or shows anything.
#pragma once

#include "ac_dvk_operator.h"
#include "ac_sleep_clock.h"
#include "run_spectro_seq_manager.h"
#include "run_verify_codes.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::wizmora {

class RunJobBuilder;

// Keys of the run's notifications' user information.
inline constexpr const char* kCvfStatusKey = "cvfstatus";
inline constexpr const char* kCvfJobCountKey = "cvfjobcount";
inline constexpr const char* kCvfRemainTimeKey = "cvfremaintime";

// Detail codes with a meaning of their own in the checks and waits.
inline constexpr uint32_t kDetailSpectroReadError = 0x038A0016;
inline constexpr uint32_t kDetailUnitFamily = 0x038A; // upper half
inline constexpr uint32_t kDetailIgnored = 0x03031101;
inline constexpr uint32_t kDetailAutoCleaning = 0x00020300; // in the detail-code list

// One of the printer check's questions: its text key and dialog type.
struct RunQuestion {
    const char* key;
    int32_t type;
};
// Question `number` (0-9); above 9 an empty text with type 6.
RunQuestion runQuestion(int32_t number);

class ColorVerify : public QObject {
    Q_OBJECT
public:
    explicit ColorVerify(QObject* parent = nullptr);
    ~ColorVerify() override;

    // The device operator of the run's printer (not owned).
    void setDVKOperator(app::DVKOperator* dvk) { dvkObject_ = dvk; }
    app::DVKOperator* dvkOperator() const { return dvkObject_; }
    // The pauses' clock (not owned); the system clock unless set.
    void setSleepClock(app::SleepClock* clock);
    app::SleepClock& sleepClock() const { return *clock_; }
    // Where the run learns the printer's interface type; the operator's
    // printerInterfaceType() unless set.
    using InterfaceTypeReader = std::function<int32_t(app::DVKOperator&)>;
    void setInterfaceTypeReader(InterfaceTypeReader reader) { interfaceType_ = std::move(reader); }

    // ---- the run's public steps, in the job thread's order; each ends
    // with a run error code (0 success, 26 abort) and lets nothing escape
    // (run_color_verify_steps.cpp)
    int32_t mode_on_check();
    int32_t create_jobfile(RunJobBuilder& builder);
    int32_t mode_on();
    int32_t execute();
    int32_t create_ljobfile(RunJobBuilder& builder);
    int32_t print_ljobfile();
    int32_t mode_off(bool post, bool report);
    void finalize_verify();
    // The spectra collected by execute (null before it runs).
    const SpectroSeqManager* spectra() const { return spectro_.get(); }

    // ---- sessions
    // Reads the interface type: per-call sessions for type 1 (USB).
    void chooseSessionMode();
    bool perCallSessions() const { return openFlag_; }
    // The open flag of device calls made with the run's flag.
    bool runOpenFlag() const { return openFlag_; }
    // Network printers: opens the run-long session (status tested).
    void openRunSession();
    // Closes the run-long session when it is open (status tested).
    void closeRunSession();
    bool isRunSessionOpen() const { return portOpened_; }
    bool isPassSessionOpen() const { return passOpened_; }
    // Per-call printers: the polling pass's own session (status tested on
    // open and close); nothing for network printers.
    void openPassSession();
    void closePassSession();
    // The same without testing the status: the failure path.
    void dropPassSession();

    // ---- status, abort, cancel, alerts
    // 0 passes; otherwise the abort check, then "cvf_connect_err" for 8 and
    // "cvf_prnter_err" for anything else.
    void check_prn_err(PrinterResultCode status);
    // Waits while the cancel question is open, then raises "cvf_abort"
    // (after cancelling the printer job) when the run no longer proceeds.
    void check_abort();
    // Cancels the printer job named by the current job name.
    void cancel_job();
    // The completion sound (except for notices) and the alert of `code`, on
    // the main thread; nothing for codes without an alert.
    void displayAlert(int32_t code);
    // Asks question `number` on the main thread: true for the first button.
    bool isContinue(int32_t number);
    // The shared end of a public operation that failed with `error`: the
    // current job handle is cleared, a per-call session is dropped, status
    // 13 is posted unless the run was aborted, and the alert is shown when
    // asked for (never for an abort). Returns the code.
    int32_t finishFailedOperation(std::exception_ptr error, bool showAlert);

    // Sends a job file with the settings' tuning, its pauses between blocks
    // on the run's clock; the plug-in status.
    PrinterResultCode sendJob(const std::string& path);

    // ---- checks and waits
    void check_all(bool inMode);
    void change_mode(bool on, bool doOpen);
    void check_mode(bool inMode, bool doCancelJob, bool doOpen);
    void check_idle();
    void check_complete_job();
    void wait_component_idle();
    bool displayPanelCheckAlertIfInteractionOnPrinter(int32_t state, bool doOpen);
    bool isPrinterExecAutoCleaning(bool doOpen);

    // ---- notifications (posted on the calling thread)
    // The user information: each key only when its value is above 0.
    static QVariantMap notificationUserInfo(int32_t status, int32_t jobCount, int32_t remainTime);
    void postStatus(int32_t status, int32_t jobCount = 0, int32_t remainTime = 0);
    void postRemainTime(int32_t status, int32_t jobCount, int32_t remainTime);

    // ---- shared state
    // Set by the progress window (main thread) while its cancel question is open.
    void setWaitAbort(bool waiting) { waitAbort_.store(waiting); }
    bool isWaitAbort() const { return waitAbort_.load(); }
    bool isAbort() const { return abort_.load(); }
    void setCurrentJobName(const std::string& name) { currentJobName_ = name; }
    const std::string& currentJobName() const { return currentJobName_; }
    int32_t jobHandle() const { return job_handle_; }
    void setJobHandle(int32_t handle) { job_handle_ = handle; }
    int32_t oldJobHandle() const { return old_job_handle_; }
    void setOldJobHandle(int32_t handle) { old_job_handle_ = handle; }
    int32_t phase() const { return status_; }
    void setPhase(int32_t status) { status_ = status; }
    int32_t jobNumber() const { return job_num_; }
    void setJobNumber(int32_t number) { job_num_ = number; }
    bool lastAnswer() const { return msgret_; }

signals:
    // ColorVerifyStatusNotification and ColorVerifyRemainTimeNotification;
    // receivers on the main thread get them queued.
    void statusNotification(const QVariantMap& userInfo);
    void remainTimeNotification(const QVariantMap& userInfo);

private:
    void pause(app::SleepClock::Duration duration);
    // Asks `number`; on the second button raises `code`.
    void continueOrRaise(int32_t number, int32_t code);
    // The end of a step that switches measurement mode off after a
    // failure: alert, mode off with reporting, status 13 (nothing of it
    // for an abort). Returns the first failure's code.
    int32_t failWithModeOff(std::exception_ptr error);
    // The end of a job build that failed: 26 when the user stopped the
    // run, else alert 14 (and mode off when asked) and 14.
    int32_t buildFailed(bool switchModeOff);
    // Reads the completion record and keeps its handle as the old one.
    void recordOldCompletion();
    // Sends one job file under `name` and waits for it to complete and the
    // printer to be idle.
    void sendAndWait(const std::string& path, const std::string& name);

    app::DVKOperator* dvkObject_ = nullptr;
    app::SleepClock* clock_;
    InterfaceTypeReader interfaceType_;
    std::string currentJobName_;
    int32_t job_handle_ = 0;
    int32_t old_job_handle_ = 0;
    int32_t status_ = 0;
    int32_t job_num_ = 0;
    std::atomic<bool> abort_{false};
    bool portOpened_ = false;
    bool openFlag_ = false;
    bool passOpened_ = false;
    bool msgret_ = false;
    std::atomic<bool> waitAbort_{false};
    std::unique_ptr<SpectroSeqManager> spectro_;
    std::vector<std::string> pjobPaths_;
    std::vector<std::string> sjobPaths_;
    std::string ljobPath_;
};

} // namespace orv::wizmora
