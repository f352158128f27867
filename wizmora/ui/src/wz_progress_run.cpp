// The run the progress window drives (the sequencer with its job builder),
// and what the window does with a run once it has ended: the history entry
// and the console's notice.
#include "wizmora_ui/wz_progress_view.h"

#include "ac_apps_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "cups_operator.h"
#include "job_operator.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_history_dict.h"
#include "run_image_manager.h"
#include "run_path_string.h"
#include "run_printer_data.h"
#include "ts_history_accessor.h"
#include "ts_run_outcome.h"
#include "ts_store_retry.h"

#include <QDateTime>

namespace orv::wizard {

using wizmora::TaskDataManager;

namespace {

// Holds the sequencer and the job builder of one run. makePrintImage creates the builder,
// createJobFile and printLabel need it, and releaseJobBuilder drops it; outside that span both
// return kCvfCreateJobErr instead of using a null pointer.
class SequencerRun final : public ProgressRun {
public:
    SequencerRun(app::DVKOperator* dvk, wizmora::ChartCreateManager* chart, app::SleepClock* clock)
        : chart_(chart), cups_(jobs::makeLibCupsSeam()) {
        verify_.setDVKOperator(dvk);
        verify_.setSleepClock(clock);
    }

    // To be called once per run: each call adds new connections, so a second one would deliver
    // each notice twice. The lambdas read notices_ when a signal arrives, so it is filled before
    // connecting.
    void setNotices(Notices notices) override {
        notices_ = std::move(notices);
        // Emitted on the job thread; the notice itself waits for the window.
        QObject::connect(
            &verify_, &wizmora::ColorVerify::statusNotification, &verify_,
            [this](const QVariantMap& info) { notices_.status(info); }, Qt::DirectConnection);
        QObject::connect(
            &verify_, &wizmora::ColorVerify::remainTimeNotification, &verify_,
            [this](const QVariantMap& info) { notices_.remainTime(info); }, Qt::DirectConnection);
    }

    int32_t modeOnCheck() override { return verify_.mode_on_check(); }

    void makePrintImage() override {
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        wizmora::ImageDataManager::sharedDataManager().setResolution(
            wizmora::PrinterDataManager::ResolutionValue(task.ResolutionID()));
        const std::vector<std::string> languages = app::ExternalParamManager().localizations();
        // The first localization becomes the builder's language: a list of French and German gives
        // French, an empty list gives English. Calling again replaces the earlier builder.
        jobs_ = std::make_unique<jobs::JobOperator>(*cups_, jobs::runFoldersOfWorkFolder(),
                                                    languages.empty() ? std::string("English")
                                                                      : languages.front());
        // A chart that cannot be made leaves no job files: the job build
        // that follows reports it.
        jobs_->makeChartTiffFromCGATS(task.ChartPath(), wizmora::PathString::chartDirectory(),
                                      "tmp", true, chart_);
    }

    int32_t createJobFile() override {
        return jobs_ ? verify_.create_jobfile(*jobs_) : int32_t(wizmora::kCvfCreateJobErr);
    }
    int32_t modeOn() override { return verify_.mode_on(); }
    int32_t execute() override { return verify_.execute(); }

    // The label image is made even when there is no builder. A non-zero code from create_ljobfile
    // is returned unchanged and nothing is printed; on 0 the result is that of print_ljobfile.
    int32_t printLabel() override {
        wizmora::ImageManager().labelImage();
        if (!jobs_) {
            return wizmora::kCvfCreateJobErr;
        }
        const int32_t rc = verify_.create_ljobfile(*jobs_);
        return rc == 0 ? verify_.print_ljobfile() : rc;
    }

    int32_t modeOff(bool post, bool report) override { return verify_.mode_off(post, report); }
    void finalize() override { verify_.finalize_verify(); }
    void releaseJobBuilder() override { jobs_.reset(); }
    // Points at a member, so it is valid only as long as this run exists.
    wizmora::ColorVerify* sequencer() override { return &verify_; }

private:
    wizmora::ColorVerify verify_;
    wizmora::ChartCreateManager* chart_;
    std::unique_ptr<jobs::CupsSeam> cups_;
    // Built on *cups_ and so declared after it: members are destroyed in reverse order, which
    // makes the builder go first.
    std::unique_ptr<jobs::JobOperator> jobs_;
    Notices notices_;
};

} // namespace

std::unique_ptr<ProgressRun> makeSequencerRun(app::DVKOperator* dvk,
                                              wizmora::ChartCreateManager* chart,
                                              app::SleepClock* clock) {
    return std::make_unique<SequencerRun>(dvk, chart, clock);
}

// Completes the shared task data, builds a record from it, then adds and saves that record. The
// setters must run before DataDictFromTaskData, which takes no arguments and so depends on what is
// already stored.
void ProgressViewController::saveHistoryFile() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // The task's own name and comment, as stored; none for a new task.
    const QVariantMap old = task.OldTaskDict();
    // A key missing from the old dictionary reads as an empty string, so a new task clears the
    // name and comment.
    task.setTaskName(old.value(QStringLiteral("kT_TaskName")).toString().toStdString());
    task.setComment(old.value(QStringLiteral("kT_TaskComment")).toString().toStdString());
    task.setTaskEndDate(QDateTime::currentDateTime());
    task.setTestResult(uint32_t(lastResultStatus_));
    // Only kTestFailed keeps the failure code; any other result stores 0, even if failureCode_
    // still holds a number.
    task.setErrorCode(
        uint32_t(lastResultStatus_ == taskstore::kTestFailed ? failureCode_.load() : 0));
    if (wizmora::isAutoProfile(task.DstProfilePath(), task.AutoIccFile())) {
        task.setDstProfilePath("Auto");
    }
    task.setLogPath(
        wizmora::PathString::applicationDataDirectoryAppendingPathComponent("tasks.xml"));
    task.setInternalCgatsPath("resultchart.txt");

    // Starts as Failed so that a missing historyObject_ leads to the not-stored message instead of
    // passing as success.
    taskstore::StoreOutcome outcome = taskstore::StoreOutcome::Failed;
    if (historyObject_) {
        const taskstore::TaskDict record = wizmora::DataDictFromTaskData();
        taskstore::StoreRetryPolicy policy;
        policy.clock = clock_;
        outcome = taskstore::storeWithRetry(
            *historyObject_,
            [&](taskstore::HistoryManager& f) { return f.addTaskFromTemp(record, true, false); },
            policy);
        // Adding and saving are retried separately, so repeating a save does not add the record a
        // second time. The save's outcome replaces the add's, so Done after this block means both
        // steps succeeded.
        if (outcome == taskstore::StoreOutcome::Done) {
            outcome = taskstore::storeWithRetry(
                *historyObject_, [](taskstore::HistoryManager& f) { return f.saveHistory(); },
                policy);
        }
    }
    lastStoreOutcome_ = QString::fromLatin1(taskstore::storeOutcomeName(outcome));
    if (outcome != taskstore::StoreOutcome::Done) {
        // A finished run is never dropped without the user knowing.
        app::ErrorMessageDialog::displayErrorMessage(
            app::localizedString(outcome == taskstore::StoreOutcome::Busy ? "WZHistoryBusy"
                                                                          : "WZHistoryNotStored"),
            app::kDialogInformational);
    }
    // Posted whatever the outcome, after any message, so receiving it does not prove that the
    // record was stored.
    app::AppsOperator::postCreatedHistory(QString::fromStdString(task.PrinterId()));
}

} // namespace orv::wizard
