// The console's device work: every question the console puts to a printer
// (apart from making addresses, the search and the print monitor) is one
// procedure run on a worker thread. Only one printer is talked to at a time:
// a worker waits for the registry's device busy gate, takes it in one locked
// step, shows the connecting panel, opens one administration session, runs
// its fixed series of reads (or one write) through a DVKMediator, closes the
// session, sets the printer's list state, calls its starter back on the main
// thread and releases the gate on the main thread after those callbacks.
#pragma once

#include "ac_connect_view.h"
#include "registry/rg_dvk_mediator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orv::app {
class DVKOperator;
class SleepClock;
} // namespace orv::app

namespace orv::consolva {

class QVCAPrinterManager;

// What a starter is told on the main thread. Every call defaults to
// nothing, so a starter implements only the ones it needs.
class DVKThreadSender {
public:
    virtual ~DVKThreadSender() = default;
    virtual void acqireNextPrinter(bool /*cancelled*/) {}
    virtual void updateOutlineDataSource() {}
    virtual void makeCalibrationPaperList(bool) {}
    virtual void setColorMeasurementMainBtnState() {}
    virtual void setCalibrationBtnState() {}
    virtual void setApplicationTitle() {}
    virtual void setBtnStateOnDisablePrinter() {}
    virtual void setMeasurementBtnState() {}
    virtual void setSchedulingIcon() {}
    virtual void showPrinterDetailPanel(int32_t /*result*/) {}
    virtual void showSchedulePanel() {}
    virtual void printerConnectionErrorAlert() {}
    virtual void sceheduleSetError() {}
    virtual void updateDeltaEValue() {}
    virtual void deltaEError() {}
};

// A printer's Bonjour service as the shell resolves it; the shell's
// delegate reports the outcome with DVKThreadProcs::setDidResolve.
class BonjourService {
public:
    virtual ~BonjourService() = default;
    virtual void resolveWithTimeout(std::chrono::milliseconds timeout) = 0;
    virtual void stop() = 0;
};

// The one argument of a worker: the printer, its operator (with its address
// made), the settings to write and whom to call back.
class DVKThreadProcsData {
public:
    void setDVKInfo(DVKThreadSender* sender, std::unique_ptr<app::DVKOperator> op,
                    BonjourService* netService, const QString& printerId,
                    const std::optional<QVariantMap>& dataDict, bool showProgress);
    DVKThreadSender* senderObject() const { return senderObject_; }
    app::DVKOperator* dvkOperator() const { return dvkOperator_.get(); }
    BonjourService* netService() const { return netService_; }
    const QString& printerId() const { return printerId_; }
    const std::optional<QVariantMap>& setDataDict() const { return setDataDict_; }
    bool isShowProgress() const { return showProgress_; }
    // Drops the operator, the id and the settings and frees the device busy
    // gate of `registry`.
    void releaseDVKInfo(QVCAPrinterManager& registry);

private:
    DVKThreadSender* senderObject_ = nullptr;
    std::unique_ptr<app::DVKOperator> dvkOperator_;
    BonjourService* netService_ = nullptr;
    QString printerId_;
    std::optional<QVariantMap> setDataDict_;
    bool showProgress_ = true;
};

// Result of one procedure.
enum ProcResult : int32_t {
    kProcNoMediator = -1,
    kProcOk = 0,
    kProcConnectError = 1,
    kProcPrinterError = 2,
    kProcNotAttempted = 3, // no printer address, or list state 3
};

// Codes of the connecting panel (displayProgressView).
enum PanelCode : int32_t {
    kPanelEnding = 0,
    kPanelPaperList = 1,
    kPanelConnectingCancellable = 2,
    kPanelConnecting = 3,
    kPanelCancelling = 4,
    kPanelUpdateToPrinter = 5,
    kPanelSearch = 6,
};

class DVKThreadProcs : public QObject, public app::ProcCancelTarget {
    Q_OBJECT
public:
    using MediatorFactory = std::function<std::unique_ptr<DVKMediator>(
        app::DVKOperator*, const QString& printerId, QVCAPrinterManager&)>;
    // The default clock is the real one and the default mediator the real
    // one; tests hand in theirs. Lives on the main thread.
    explicit DVKThreadProcs(QVCAPrinterManager& registry, app::SleepClock* clock = nullptr,
                            MediatorFactory mediators = {});
    // Ends the device work as shutdown() does.
    ~DVKThreadProcs() override;

    enum class Procedure {
        ApplicationStarted,
        UpdateCalibrationHistory,
        SelectPrinterDidChange,
        ChangeViewToMeasurement,
        ShowPrintInfomation,
        ShowSchedule,
        SetSchedule,
        SetDeltaE,
    };
    // Queues `procedure` with `data` for the device worker thread, which
    // runs the queued procedures one after another in the order started.
    // Once the device work is stopped, `data` is dropped unrun.
    void start(Procedure procedure, std::unique_ptr<DVKThreadProcsData> data);
    // Runs the main thread's events until every started procedure ended.
    void waitForAll();
    int running() const { return running_.load(); }
    // The console ends: no procedure is started any more, the queued ones
    // are dropped unrun and the one under way is cancelled at its next
    // step (it still closes its session and frees the busy gate). Returns
    // at once; shutdown() waits.
    void stop();
    // stop(), then waits, serving the main thread, for the procedure under
    // way and ends the worker thread. The plug-in must still be bound.
    void shutdown();
    // False once stopped: a starter makes no operator for a procedure that
    // would be dropped.
    bool accepting() const;

    // ---- main thread
    // Makes the operator's printer address from the registry entry; sets the
    // list state when it cannot.
    bool createAddress(app::DVKOperator* op, const QString& printerId);
    // Whether `name` resolves as an IPv6 address (the system resolver).
    static bool isIPv6Address(const QString& name);
    // The list state of a failed address creation.
    static int32_t listStateForAddressFailure(int32_t pluginCode);
    void displayProgressView(int32_t code);
    void closeProgressView();
    // The printers the last search under the panel found; none when the
    // user cancelled it.
    std::optional<QList<QVariantMap>> lastSearchResult() const { return lastSearch_; }
    void setProcCancelFlag(bool cancel) override { cancelflag_.store(cancel); }
    bool procCancelFlag() const { return cancelflag_.load(); }
    void setDidResolve(int32_t state) { didResolve_.store(state); }
    int32_t didResolve() const { return didResolve_.load(); }
    // The window's connecting panel, which the procedures and the search
    // drive (not owned).
    void setPrinterConnectViewObject(app::ConnectView* panel) { connectViewObj_ = panel; }

    // Reachability before the start-up read (worker thread).
    bool isCanConnection(app::DVKOperator* op, BonjourService* service, const QString& printerId);
    // Replaces that check (a test's printers answer no echo requests).
    using Reachability =
        std::function<bool(app::DVKOperator*, BonjourService*, const QString& printerId)>;
    void setReachability(Reachability check) { reachability_ = std::move(check); }

private:
    void run(Procedure procedure, DVKThreadProcsData* data);
    void workLoop();
    void runOnMain(const std::function<void()>& call, bool wait);
    // False when the device work was stopped before the gate was taken.
    bool waitForGate();
    // The registry's printer search on a worker thread under `panel`; the
    // printers found, none when the user cancelled.
    std::optional<QList<QVariantMap>> searchUnderPanel(app::ConnectView& panel);
    void pause(app::DVKOperator* op, bool panelShown, bool networkPauseWhenHidden);
    int32_t applicationStarted(DVKThreadProcsData& data);
    void applyResult(Procedure procedure, int32_t result, bool mediaReadFailed,
                     const QString& printerId);
    void sendCallbacks(Procedure procedure, int32_t result, DVKThreadSender* sender);
    void sendClosing(Procedure procedure, int32_t result, DVKThreadSender* sender);

    QVCAPrinterManager& registry_;
    app::SleepClock& clock_;
    MediatorFactory mediators_;
    std::atomic<bool> cancelflag_{false};
    std::atomic<int32_t> didResolve_{0};
    app::ConnectView* connectViewObj_ = nullptr;
    std::atomic<int> running_{0};
    // The device worker: one long-lived thread, started with the first
    // procedure, so a procedure never waits for a new thread to be scheduled.
    struct Queued {
        Procedure procedure = Procedure::ApplicationStarted;
        std::unique_ptr<DVKThreadProcsData> data;
    };
    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::deque<Queued> queue_;
    // Set by stop(): nothing more is queued, the worker ends once idle.
    std::atomic<bool> stopping_{false};
    std::thread worker_;
    std::optional<QList<QVariantMap>> lastSearch_;
    Reachability reachability_;
};

} // namespace orv::consolva
