/*
 * Carries out printer procedures one at a time on a single worker thread and reports their outcome
 * to a sender on the main thread. A procedure passes from the queue to the worker, waits for the
 * registry's busy gate, talks to the printer through a mediator, stores the list state, frees the
 * gate and makes its closing calls. Because the worker often blocks until the main thread has run
 * a call, shutdown has to stop the queue, keep processing events until the running count is zero,
 * and only then join. The rest prepares printer addresses, drives the progress panel and tests
 * whether a printer can be reached.
 */
#include "rg_dvk_thread_procs.h"

#include "ac_dvk_operator.h"
#include "ac_main_thread.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QCoreApplication>
#include <QThread>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <thread>

namespace orv::consolva {

using namespace std::chrono_literals;

namespace {

// Used by the worker and by the search thread, which compete for the same gate.
constexpr auto kGatePoll = 100ms;
constexpr auto kNetworkPause = 1s;
constexpr auto kUSBPause = 5s;
// One poll a second, so a resolution is awaited for about seven seconds at most, whatever timeout
// the service was given.
constexpr int kResolvePolls = 7;

// Frees the device busy gate on the main thread if a procedure ends without
// doing so itself, so that one failed worker never blocks all later device
// work.
class GateGuard {
public:
    GateGuard(std::function<void()> release) : release_(std::move(release)) {}
    ~GateGuard() {
        if (release_) {
            release_();
        }
    }
    // Disarms the guard; to be called just before the ordinary release, so that the gate is not
    // freed a second time.
    void released() { release_ = nullptr; }

private:
    std::function<void()> release_;
};

} // namespace

// ---- parameter object

void DVKThreadProcsData::setDVKInfo(DVKThreadSender* sender, std::unique_ptr<app::DVKOperator> op,
                                    BonjourService* netService, const QString& printerId,
                                    const std::optional<QVariantMap>& dataDict, bool showProgress) {
    senderObject_ = sender;
    dvkOperator_ = std::move(op);
    netService_ = netService;
    printerId_ = printerId;
    setDataDict_ = dataDict;
    showProgress_ = showProgress;
}

// The operator is destroyed before the gate opens, so the next holder of the gate never overlaps
// with it.
void DVKThreadProcsData::releaseDVKInfo(QVCAPrinterManager& registry) {
    dvkOperator_.reset();
    printerId_.clear();
    setDataDict_.reset();
    registry.setDVKUsing(false);
}

// ---- the procedures' owner

DVKThreadProcs::DVKThreadProcs(QVCAPrinterManager& registry, app::SleepClock* clock,
                               MediatorFactory mediators)
    : registry_(registry), clock_(clock ? *clock : app::systemSleepClock()),
      mediators_(std::move(mediators)) {
    // Without a factory from the caller, real mediators are made; a factory can supply a scripted
    // one, or null, which run() turns into kProcNoMediator.
    if (!mediators_) {
        mediators_ = [](app::DVKOperator* op, const QString& id, QVCAPrinterManager& registry) {
            return std::make_unique<DVKMediator>(op, id, registry);
        };
    }
}

DVKThreadProcs::~DVKThreadProcs() {
    shutdown();
}

// Events have to be processed while waiting: the worker may be blocked in runOnMain() until this
// very thread runs its call, and a plain join would then deadlock. The last processEvents()
// delivers calls that were posted without waiting.
void DVKThreadProcs::waitForAll() {
    while (running_.load() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
}

// Queues a procedure and starts the worker thread on first use. After stop() the request is
// dropped without any callback.
void DVKThreadProcs::start(Procedure procedure, std::unique_ptr<DVKThreadProcsData> data) {
    {
        std::lock_guard g(queueLock_);
        if (stopping_) {
            return; // `data` goes here, on the starter's thread
        }
        // Counted under the lock before it is queued, because stop() subtracts the number of
        // entries it removes. Each queued entry must therefore already be in the count.
        running_.fetch_add(1);
        queue_.push_back({procedure, std::move(data)});
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { workLoop(); });
        }
    }
    queueReady_.notify_one();
}

// Refuses new work, empties the queue and asks a running start-up series to end at its next cancel
// check. The running procedure is not interrupted: with one running and two queued, the count goes
// from 3 to 1, and waitForAll() waits for that one.
void DVKThreadProcs::stop() {
    std::deque<Queued> dropped;
    {
        std::lock_guard g(queueLock_);
        stopping_ = true;
        // Swapped out under the lock but destroyed after it is given back, so operator destructors
        // do not run with the queue locked.
        dropped.swap(queue_);
    }
    cancelflag_.store(true);
    running_.fetch_sub(int(dropped.size()));
    queueReady_.notify_one();
    // The dropped procedures' operators go now, while the plug-in that made
    // them is bound.
}

// The order matters: the wait would not end while new work could arrive, and the join must follow
// the event processing. A second call finds an empty queue and no thread to join.
void DVKThreadProcs::shutdown() {
    stop();
    waitForAll();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool DVKThreadProcs::accepting() const {
    return !stopping_;
}

void DVKThreadProcs::workLoop() {
    for (;;) {
        Queued next;
        {
            std::unique_lock g(queueLock_);
            // The condition is tested under the lock, so a notification sent before the worker
            // starts waiting is not lost.
            queueReady_.wait(g, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopping, nothing left
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception leaving the thread function would end the whole process; caught here, it
        // costs only this procedure, and the count below still falls.
        try {
            run(next.procedure, next.data.get());
        } catch (...) {
            // The guard inside run() has already freed the gate.
        }
        // The worker owned its argument until the procedure ended.
        next.data.reset();
        // Lowered only after the argument is gone, so when waitForAll() returns no procedure still
        // holds an operator.
        running_.fetch_sub(1);
    }
}

// With `wait` the worker blocks until the call has run, which is required when the call uses the
// procedure's data. Calls that are not waited for must capture copies.
void DVKThreadProcs::runOnMain(const std::function<void()>& call, bool wait) {
    app::runInThreadOf(this, call, wait);
}

// Answers false only when the gate is taken and the console is stopping. The gate is tried first,
// so a procedure that finds it free goes ahead even then.
bool DVKThreadProcs::waitForGate() {
    // Testing and setting the gate is one locked step of the registry, so
    // two waiting workers can never both leave the wait.
    while (!registry_.takeDVKUsing()) {
        if (stopping_) {
            return false;
        }
        clock_.sleepFor(kGatePoll);
    }
    return true;
}

// Gives the connection time before the session opens. With `networkPauseWhenHidden` there is one
// pause: 5 s for USB, 1 s otherwise. Without it the pauses add up: USB with a panel waits 6 s, USB
// without one 5 s, network with a panel 1 s, and network without one not at all. A null operator
// counts as network.
void DVKThreadProcs::pause(app::DVKOperator* op, bool panelShown, bool networkPauseWhenHidden) {
    const bool usb = op && op->printerInterfaceType() == kPrinterInterfaceUSB;
    if (networkPauseWhenHidden) {
        clock_.sleepFor(usb ? kUSBPause : kNetworkPause);
        return;
    }
    if (panelShown) {
        clock_.sleepFor(kNetworkPause);
    }
    if (usb) {
        clock_.sleepFor(kUSBPause);
    }
}

namespace {

int32_t panelCodeOf(DVKThreadProcs::Procedure p) {
    using P = DVKThreadProcs::Procedure;
    switch (p) {
    case P::ApplicationStarted:
        return kPanelConnectingCancellable;
    case P::UpdateCalibrationHistory:
        return kPanelPaperList;
    case P::SetSchedule:
    case P::SetDeltaE:
        return kPanelUpdateToPrinter;
    default:
        return kPanelConnecting;
    }
}

} // namespace

// Runs one procedure from gate to closing calls. `result` holds the answer of the latest step, so
// a later step overwrites an earlier printer error; only a connection error stops the steps that
// follow.
void DVKThreadProcs::run(Procedure p, DVKThreadProcsData* data) {
    using P = Procedure;
    const QString id = data->printerId();
    app::DVKOperator* op = data->dvkOperator();
    DVKThreadSender* sender = data->senderObject();
    // What is already stored is read before the wait.
    const bool hasBasic = !registry_.PrinterBasicInformation(id).isEmpty();
    const bool allCalibration = registry_.PrinterAllCalibrationInfoGetted(id);
    const bool hasSchedule = !registry_.PrinterCalibrationSchedule(id).isEmpty();
    // These two show the panel only if the starter asked for it; the other procedures always do.
    const bool optionalPanel = p == P::SelectPrinterDidChange || p == P::ChangeViewToMeasurement;
    const bool showPanel = !optionalPanel || data->isShowProgress();

    if (!waitForGate()) {
        return; // the console ends: nothing begun, no one to tell
    }
    // The release is waited for because it uses `data`, which the worker destroys soon after run()
    // returns.
    GateGuard guard(
        [this, data] { runOnMain([this, data] { data->releaseDVKInfo(registry_); }, true); });
    if (showPanel) {
        const int32_t code = panelCodeOf(p);
        runOnMain([this, code] { displayProgressView(code); }, false);
    }
    pause(op, showPanel, !optionalPanel);

    int32_t result = kProcOk;
    bool mediaReadFailed = false;
    // Start-up has its own series, with a reachability test first and cancel checks between the
    // steps.
    if (p == P::ApplicationStarted) {
        result = applicationStarted(*data);
    } else if (!op || !op->isAddressCreated()) {
        result = kProcNotAttempted;
    } else if (auto m = mediators_(op, id, registry_); !m) {
        result = kProcNoMediator;
    } else {
        result = m->openAdminPort();
        const bool opened = result == kMediatorOk;
        // A printer error (2) lets the next step run, while a connection error (1) ends the
        // session's reading. If the port did not open, nothing runs and the opening answer stands.
        const auto ifOpen = [&] { return opened && result != kMediatorConnectError; };
        // Asked of the registry at each use rather than remembered, so a state stored during the
        // basic read is seen.
        const auto isOtherDevice = [&] {
            return registry_.PrinterListState(id) == kListStateOtherDevice;
        };
        const auto basicWhenMissing = [&] {
            if (ifOpen() && !hasBasic) {
                result = m->printerBasicInfo(false);
                if (result == kMediatorConnectError) {
                    registry_.unitAvailableToOff(id);
                }
            }
        };
        switch (p) {
        case P::UpdateCalibrationHistory:
            basicWhenMissing();
            if (isOtherDevice()) {
                // This code makes applyResult() leave the list state alone, so the mark of another
                // device is not overwritten.
                result = kProcNotAttempted;
                break;
            }
            if (ifOpen()) {
                result = m->loadedMediaType(false);
            }
            if (ifOpen()) {
                result = m->calibrationHistory(false);
            }
            break;
        case P::SelectPrinterDidChange:
            basicWhenMissing();
            if (!isOtherDevice() && !allCalibration && ifOpen()) {
                result = m->loadedMediaType(false);
                if (result != kMediatorConnectError) {
                    result = m->calibrationHistory(false);
                }
                // Tells applyResult() that the connection broke during the media or history read;
                // a break in the basic read alone does not clear the loaded media.
                mediaReadFailed = result == kMediatorConnectError;
            }
            break;
        case P::ChangeViewToMeasurement:
            basicWhenMissing();
            if (isOtherDevice()) {
                result = kProcNotAttempted;
            }
            // Read only if the registry held no schedule before the wait at the gate.
            if (!hasSchedule && ifOpen()) {
                result = m->colorCheckSchedule(false);
            }
            break;
        case P::ShowPrintInfomation:
            // The detail panel needs current values, so everything is read again, even what the
            // registry already holds.
            if (ifOpen()) {
                result = m->printerBasicInfo(false);
            }
            if (isOtherDevice()) {
                result = kProcNotAttempted;
                break;
            }
            if (ifOpen()) {
                result = m->printerStatus(false);
            }
            if (ifOpen()) {
                result = m->loadedMediaType(false);
            }
            // Loaded media 0, which is also what a failed media read stores, has no calibration to
            // look up, so the step is skipped.
            if (const int32_t loaded = registry_.PrinterLoadedMediaTypeEx(id);
                ifOpen() && loaded != 0) {
                result = m->calibrationHistoryWithMedia(loaded, false);
            }
            if (ifOpen()) {
                result = m->colorCheckSchedule(false);
            }
            if (ifOpen()) {
                result = m->deltaESetting(false);
            }
            if (ifOpen()) {
                result = m->sensorInfo(false);
            }
            break;
        case P::ShowSchedule:
            if (opened) {
                result = m->colorCheckSchedule(false);
            }
            break;
        case P::SetSchedule:
            if (opened) {
                // A missing dictionary is sent on as an empty one.
                result =
                    m->setcolorCheckSchedule(data->setDataDict().value_or(QVariantMap{}), false);
            }
            break;
        case P::SetDeltaE:
            if (opened) {
                result = m->setdeltaESetting(data->setDataDict().value_or(QVariantMap{}), false);
            }
            break;
        case P::ApplicationStarted:
            break;
        }
        // The answer to closing is dropped, so the outcome of the steps is what gets reported.
        if (opened) {
            m->closeAdminPort();
        }
    }

    if (p == P::ApplicationStarted) {
        // The shell starts the next printer's procedure at once; it is
        // queued behind this one, which still releases the gate first. The
        // panel stays up for the whole walk.
        const bool cancelled = cancelflag_.load();
        runOnMain(
            [sender, cancelled] {
                if (sender) {
                    sender->acqireNextPrinter(cancelled);
                }
            },
            false);
        applyResult(p, result, mediaReadFailed, id);
    } else {
        // For the schedule and delta E procedures the sender is called before the list state is
        // stored. For the others the state comes first, so their callbacks already see the new
        // one.
        if (p == P::ShowSchedule || p == P::SetSchedule || p == P::SetDeltaE) {
            sendCallbacks(p, result, sender);
            applyResult(p, result, mediaReadFailed, id);
        } else {
            applyResult(p, result, mediaReadFailed, id);
            sendCallbacks(p, result, sender);
        }
        if (showPanel) {
            runOnMain([this] { closeProgressView(); }, true);
        }
    }
    // Disarmed before the release below; a second release could open the gate after a waiting
    // search had taken it.
    guard.released();
    runOnMain([this, data] { data->releaseDVKInfo(registry_); }, true);
    // Comes after the release, so a panel or alert that stays open does not hold the gate. The
    // worker still waits for it before taking the next procedure.
    sendClosing(p, result, sender);
}

// The start-up series for one printer: test reachability, open the session, then read what the
// registry needs. An unreachable printer costs no session.
int32_t DVKThreadProcs::applicationStarted(DVKThreadProcsData& data) {
    app::DVKOperator* op = data.dvkOperator();
    const QString& id = data.printerId();
    if (!op || !op->isAddressCreated()) {
        return kProcNotAttempted;
    }
    // An injected test replaces the built-in one when it is set.
    const bool reachable = reachability_ ? reachability_(op, data.netService(), id)
                                         : isCanConnection(op, data.netService(), id);
    if (!reachable) {
        return kProcConnectError;
    }
    int32_t result = kProcOk;
    if (cancelflag_.load()) {
        return result; // nothing read
    }
    auto m = mediators_(op, id, registry_);
    if (!m) {
        return kProcNoMediator;
    }
    const auto cancelled = [&] { return cancelflag_.load(); };
    if (cancelled()) {
        return result;
    }
    result = m->openAdminPort();
    const bool opened = result == kMediatorOk;
    const auto ifOpen = [&] { return opened && result != kMediatorConnectError; };
    // The series; a cancel stops it at the next check, the session is
    // still closed below.
    [&] {
        if (cancelled()) {
            return;
        }
        if (ifOpen()) {
            result = m->printerBasicInfo(false);
        }
        if (cancelled()) {
            return;
        }
        if (registry_.PrinterListState(id) == kListStateOtherDevice) {
            result = kProcNotAttempted;
            return;
        }
        // The steps run in this order with a cancel check after each. Calling through a member
        // pointer still dispatches virtually, so a scripted mediator's overrides are used.
        for (int32_t (DVKMediator::*step)(bool) :
             {&DVKMediator::printerStatus, &DVKMediator::loadedMediaType,
              &DVKMediator::calibrationHistory}) {
            if (ifOpen()) {
                result = ((*m).*step)(false);
            }
            if (cancelled()) {
                return;
            }
        }
        if (ifOpen()) {
            result = m->colorCheckSchedule(false);
        }
    }();
    if (opened) {
        m->closeAdminPort();
    }
    return result;
}

// Turns the outcome into registry state, on the worker thread. A connection error ends in
// kListStateNotConnected and kProcNotAttempted leaves the list state as it was. Any other code, a
// printer error (2) included, ends in kListStateRead.
void DVKThreadProcs::applyResult(Procedure p, int32_t result, bool mediaReadFailed,
                                 const QString& id) {
    using P = Procedure;
    const auto mediaZero = [&] { registry_.setPrinterLoadedMediaTypeEx(0, id); };
    if (result == kProcConnectError) {
        switch (p) {
        case P::UpdateCalibrationHistory:
        case P::ChangeViewToMeasurement:
            mediaZero();
            break;
        case P::SelectPrinterDidChange:
            if (mediaReadFailed) {
                mediaZero();
            }
            break;
        case P::ShowPrintInfomation:
            mediaZero();
            registry_.unitAvailableToOff(id);
            break;
        default:
            break;
        }
        registry_.setPrinterListState(kListStateNotConnected, id);
        return;
    }
    if (result == kProcNotAttempted) {
        if (p == P::UpdateCalibrationHistory) {
            mediaZero();
        } else if (p == P::ShowPrintInfomation) {
            mediaZero();
            registry_.unitAvailableToOff(id);
        }
        return;
    }
    registry_.setPrinterListState(kListStateRead, id);
}

// All calls for a procedure go to the main thread as one waited call, so they keep their order and
// are finished before the progress panel closes.
void DVKThreadProcs::sendCallbacks(Procedure p, int32_t /*result*/, DVKThreadSender* sender) {
    using P = Procedure;
    if (!sender) {
        return;
    }
    runOnMain(
        [p, sender] {
            switch (p) {
            case P::UpdateCalibrationHistory:
            case P::SelectPrinterDidChange:
                sender->updateOutlineDataSource();
                sender->makeCalibrationPaperList(true);
                sender->setColorMeasurementMainBtnState();
                sender->setCalibrationBtnState();
                sender->setApplicationTitle();
                sender->setBtnStateOnDisablePrinter();
                break;
            case P::ChangeViewToMeasurement:
                sender->updateOutlineDataSource();
                sender->setColorMeasurementMainBtnState();
                sender->setMeasurementBtnState();
                sender->setSchedulingIcon();
                sender->setBtnStateOnDisablePrinter();
                break;
            case P::ShowPrintInfomation:
                sender->updateOutlineDataSource();
                sender->setColorMeasurementMainBtnState();
                sender->setBtnStateOnDisablePrinter();
                break;
            case P::ShowSchedule:
            case P::SetSchedule:
                sender->setSchedulingIcon();
                break;
            case P::SetDeltaE:
                sender->updateDeltaEValue();
                break;
            case P::ApplicationStarted:
                break;
            }
        },
        true);
}

// The last calls of a procedure, made with the gate already free. The writing procedures speak up
// only on failure.
void DVKThreadProcs::sendClosing(Procedure p, int32_t result, DVKThreadSender* sender) {
    using P = Procedure;
    if (!sender) {
        return;
    }
    runOnMain(
        [p, result, sender] {
            switch (p) {
            case P::ShowPrintInfomation:
                sender->showPrinterDetailPanel(result);
                break;
            case P::ShowSchedule:
                if (result == kProcOk) {
                    sender->showSchedulePanel();
                } else {
                    sender->printerConnectionErrorAlert();
                }
                break;
            case P::SetSchedule:
                if (result != kProcOk) {
                    sender->sceheduleSetError();
                }
                break;
            case P::SetDeltaE:
                if (result != kProcOk) {
                    sender->deltaEError();
                }
                break;
            default:
                break;
            }
        },
        true);
}

// ---- main thread

int32_t DVKThreadProcs::listStateForAddressFailure(int32_t pluginCode) {
    // A USB printer in use elsewhere gets a state of its own instead of counting as not connected.
    return pluginCode == kPrinterResultUSBInUse ? kListStateNoAddress : kListStateNotConnected;
}

// Answers whether the name resolves to an IPv6 address. Literal addresses and host names both
// pass, and a host name may block on a lookup.
bool DVKThreadProcs::isIPv6Address(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    const QByteArray host = name.toUtf8();
    // The lookup takes a C string, so a name with a zero byte inside would be judged by its first
    // part only. The length limit counts UTF-8 bytes.
    if (host.size() > 1024 || host.contains('\0')) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (found) {
        freeaddrinfo(found);
    }
    return rc == 0;
}

// Gives the operator an address built from the registry's data. On most failures the reason is
// stored as the list state; a printer marked as another device keeps its mark.
bool DVKThreadProcs::createAddress(app::DVKOperator* op, const QString& printerId) {
    if (!op || printerId.isEmpty()) {
        registry_.setPrinterListState(kListStateNotConnected, printerId);
        return false;
    }
    // These arrays must stay alive until createPrinterAddress() returns, because the connection
    // info holds only pointers into them.
    const QByteArray type = registry_.connectionType(printerId).toUtf8();
    const QByteArray object = registry_.printerObjectName(printerId).toUtf8();
    const QByteArray serial = registry_.printerSerialNumber(printerId).toUtf8();
    const int32_t state = registry_.PrinterListState(printerId);
    if (state == kListStateOtherDevice) {
        return false;
    }
    // A printer whose queue has gone is tried again only if its system information can be
    // refreshed.
    if (state == kListStateQueueGone && !registry_.updateSystemPrinterInfomation(printerId)) {
        return false;
    }
    const bool system = type == kPM_ConTypeNameSystem;
    const QByteArray uri = system ? registry_.printerUri(printerId).toUtf8() : QByteArray();
    // The URI is passed for system queues only; other connection types get a null pointer.
    const s_prnConnectionInfo info{type.constData(), object.constData(), serial.constData(),
                                   system ? uri.constData() : nullptr};
    if (const PrinterResultCode rc = op->createPrinterAddress(&info); rc != kPrinterResultSuccess) {
        registry_.setPrinterListState(listStateForAddressFailure(rc), printerId);
        return false;
    }
    // Checked after creation because the interface type is asked of the operator. On failure the
    // new address is disposed of, so the operator does not keep one that cannot be used.
    if (op->printerInterfaceType() == kPrinterInterfaceIPv6 &&
        !isIPv6Address(QString::fromStdString(op->printerObjectName().value_or("")))) {
        registry_.setPrinterListState(kListStateNotIPv6Address, printerId);
        op->printerAddressDispose();
        return false;
    }
    return true;
}

void DVKThreadProcs::displayProgressView(int32_t code) {
    // A procedure still under way while the console ends keeps the quit's
    // own panel as it is.
    if (!connectViewObj_ || stopping_) {
        return;
    }
    app::ConnectView& panel = *connectViewObj_;
    panel.setDVKThredProcs(this);
    switch (code) {
    case kPanelEnding:
        panel.setEndingAppResource();
        break;
    case kPanelPaperList:
        panel.setPaperListUpdateResouce();
        break;
    case kPanelConnectingCancellable:
        panel.setCommonConnectingResouce(true);
        break;
    case kPanelConnecting:
        panel.setCommonConnectingResouce(false);
        break;
    // Changes only the panel's content and returns before the connecting status is set again.
    case kPanelCancelling:
        panel.setCancelConnectingResouce();
        return;
    case kPanelUpdateToPrinter:
        panel.setUpdateToPrinterDataResouce();
        break;
    case kPanelSearch:
        panel.seSearchPrinterDataResouce();
        // Blocks until the search ends or is cancelled, so the connecting status is not set
        // afterwards.
        lastSearch_ = searchUnderPanel(panel);
        return;
    default:
        break;
    }
    panel.setStatusConnectingPrinter(true);
}

std::optional<QList<QVariantMap>> DVKThreadProcs::searchUnderPanel(app::ConnectView& panel) {
    QVCAPrinterManager& registry = registry_;
    // Shared with the search thread, which a cancel leaves running.
    auto outcome = std::make_shared<QVCAPrinterManager::SearchOutcome>();
    // The search waits at the gate like a device thread, so it never runs
    // beside one; the panel is already up meanwhile.
    const bool ended = panel.searchPrinterProgress([&registry, outcome] {
        // Neither `this` nor its clock is used here, since after a cancel this thread may outlast
        // the call. The registry has to outlive it.
        while (!registry.takeDVKUsing()) {
            std::this_thread::sleep_for(kGatePoll);
        }
        *outcome = registry.searchWithGateHeld();
        registry.setDVKUsing(false);
    });
    // After a cancel the outcome must not be read, because the search thread may still be writing
    // it.
    if (!ended) {
        return std::nullopt;
    }
    registry.reportSearchOutcome(*outcome);
    return outcome->found;
}

void DVKThreadProcs::closeProgressView() {
    if (connectViewObj_) {
        connectViewObj_->setStatusConnectingPrinter(false);
    }
}

// ---- worker thread

bool DVKThreadProcs::isCanConnection(app::DVKOperator* op, BonjourService* service,
                                     const QString& printerId) {
    const std::string name = op->printerConnectionName().value_or("");
    if (name == kPM_ConTypeNameUSB) {
        return true;
    }
    if (name != kPM_ConTypeNameBonjour) {
        return op->checkExistPrinterForIPAddress();
    }
    const QString stored = registry_.PrinterIPAddress(printerId);
    if (!stored.isEmpty()) {
        return op->checkExistPrinterWithAddressStr(stored.toStdString());
    }
    if (!service) {
        return false;
    }
    const std::chrono::seconds timeout(app::ExternalParamManager().bonjourResolveTimeOut());
    // An outcome left from an earlier printer's resolution must not count.
    didResolve_.store(0);
    // Started on the main thread and waited for, so polling begins only once the request has been
    // made.
    runOnMain([service, timeout] { service->resolveWithTimeout(timeout); }, true);
    bool resolved = false;
    for (int poll = 0; poll < kResolvePolls; ++poll) {
        clock_.sleepFor(1s);
        // 1 means resolved and 2 ended without success; other values keep the loop going. An
        // outcome arriving after 2.3 s is noticed at the third poll, and after seven polls the
        // printer counts as unreachable.
        const int32_t state = didResolve_.load();
        if (state == 1 || state == 2) {
            resolved = state == 1;
            break;
        }
    }
    // Stopped after success, failure and running out of polls alike, and waited for, so the
    // service is no longer in use when the worker moves on.
    runOnMain([service] { service->stop(); }, true);
    return resolved;
}

} // namespace orv::consolva
