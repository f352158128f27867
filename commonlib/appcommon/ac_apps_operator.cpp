/*
 * Tracks the console's companions from the notifications they post, and supplies the static calls
 * they post them with. A notification enters at onNotification, which checks its sender and passes
 * it to a receive handler; the handler updates appsDicts_ and emits signals for the console's
 * windows. Each started process is also watched through a descriptor, so an end without a finish
 * notice removes its entry through processEnded. exeAtStart_ links the steps: it is filled before
 * the start handler runs, and later serves to recognise a sender that has exited or a process id
 * that has been reused.
 */
#include "ac_apps_operator.h"

#include "ac_identifiers.h"
#include "ac_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/syscall.h>
#include <unistd.h>

namespace orv::app {
namespace {

// Resolved form of an executable path, so it compares with /proc/<pid>/exe.
QString canonical(const QString& path) {
    QString c = QFileInfo(path).canonicalFilePath();
    // A file that doesn't exist has no canonical path; keeping the given text leaves an entry in
    // the list, so positions in it stay fixed.
    return c.isEmpty() ? path : c;
}

// Executables of the three programs inside the console bundle of `app`
// (whichever of them `app` is).
QStringList suiteExecutables(const AppContext& app) {
    QString console;
    if (app.isConsole()) {
        console = QString::fromStdString(app.bundlePath);
    } else if (!app.bundlePath.empty()) {
        // From the wizard or runner the console is three levels up:
        // ".../Consolva.app/Contents/Wizmora/Wizmora.app" loses two components here, leaving
        // ".../Consolva.app/Contents", and the next line cuts "/Contents".
        console = QString::fromStdString(removeLastPathComponents(app.bundlePath, 2));
        console = console.left(console.lastIndexOf(QLatin1Char('/'))); // ".../Consolva.app"
    }
    if (console.isEmpty()) {
        return {};
    }
    // The order matters: the AppsOperator constructor drops the first entry to exclude the
    // console.
    return {
        canonical(console + QStringLiteral("/Contents/MacOS/Consolva")),
        canonical(console + QStringLiteral("/Contents/Wizmora/Wizmora.app/Contents/MacOS/Wizmora")),
        canonical(console + QStringLiteral("/Contents/Tamsel/Tamsel.app/Contents/MacOS/Tamsel"))};
}

int processTypeOf(const QVariantMap& info) {
    return info.value(AppsProcessType).toInt();
}

// A missing or unreadable id becomes 0, which watchProcess, isTrustedSender and isExistTargetPID
// all refuse as no process.
qint64 processIdOf(const QVariantMap& info) {
    bool ok = false;
    qint64 pid = info.value(AppsProcessId).toLongLong(&ok);
    return ok ? pid : 0;
}

QVariantMap companionInfo(int processType, const QString& printerId) {
    QVariantMap info;
    // This must be the poster's own id, because isTrustedSender compares it with the id of the
    // actual sender.
    info.insert(AppsProcessId, qint64(getpid()));
    info.insert(AppsProcessType, processType);
    info.insert(AppsProcessPrinterId, printerId);
    return info;
}

} // namespace

QString executableOfProcess(qint64 pid) {
    if (pid <= 0) {
        return {};
    }
    // The kernel's exe link names the file being run, so the answer doesn't depend on anything the
    // process says about itself. An unreadable link also gives an empty string.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

AppsOperator::AppsOperator(const AppContext& app, QObject* parent) : QObject(parent) {
    expectedExecutables_ = suiteExecutables(app);
    // Outside a bundle the list is empty, and removeFirst needs an element. Then just senders
    // added through addExpectedExecutable or addLaunchedProcess are believed.
    if (!expectedExecutables_.isEmpty()) {
        expectedExecutables_.removeFirst(); // the console itself is no companion
    }
    listener_ = new DistributedNotificationListener(this);
    connect(listener_, &DistributedNotificationListener::received, this,
            &AppsOperator::onNotification);
}

AppsOperator::~AppsOperator() {
    // keys() returns a separate list, so unwatchProcess may take entries out of watches_ during
    // the loop. The descriptors have to be closed here because a QSocketNotifier doesn't own its
    // own.
    for (qint64 pid : watches_.keys()) {
        unwatchProcess(pid);
    }
}

void AppsOperator::watchProcess(const QVariantMap& info) {
    const qint64 pid = processIdOf(info);
    // One watch per process: a second insert would replace the notifier in the hash and leave its
    // descriptor open.
    if (pid <= 0 || watches_.contains(pid)) {
        return;
    }
    // A process descriptor turns readable when the process ends, whoever
    // its parent is: no polling.
    const int fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0) {
        // Already gone: its end is due now.
        QMetaObject::invokeMethod(
            this, [this, pid] { processEnded(pid); }, Qt::QueuedConnection);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    watches_.insert(pid, notifier);
    connect(notifier, &QSocketNotifier::activated, this, [this, pid] { processEnded(pid); });
}

void AppsOperator::processEnded(qint64 pid) {
    // The descriptor stays readable once the process has ended, so the notifier would keep firing
    // if the watch weren't removed.
    unwatchProcess(pid);
    const qsizetype before = appsDicts_.size();
    appsDicts_.removeIf([pid](const QVariantMap& e) { return processIdOf(e) == pid; });
    exeAtStart_.remove(pid);
    // Signals go out just when an entry was really removed, so an end whose finish notice was
    // already handled isn't reported twice.
    if (appsDicts_.size() != before) {
        // Like a finish, but without a result: a runner that ended this way
        // reported no calibration record to apply.
        emit changeMeasureResource();
        emit changeManagerResource(QVariantMap());
    }
}

void AppsOperator::unwatchProcess(qint64 pid) {
    if (QSocketNotifier* notifier = watches_.take(pid)) {
        const int fd = int(notifier->socket());
        notifier->setEnabled(false);
        // The call may come from this notifier's own activated signal, so deleting it at once
        // would destroy the object while it is still emitting. It is disabled before the
        // descriptor is closed, so that it no longer polls a number the system may hand out again.
        notifier->deleteLater();
        ::close(fd);
    }
}

bool AppsOperator::isTargetAppRunning(const std::string& bundleIdentifier) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bundleIdentifier.empty()) {
        return false;
    }
    auto reply = bus.interface()->isServiceRegistered(QString::fromStdString(bundleIdentifier));
    // An invalid reply, such as a bus error, counts as not running.
    return reply.isValid() && reply.value();
}

bool AppsOperator::announceRunning(const AppContext& app) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || app.bundleIdentifier.empty()) {
        return false;
    }
    // Queued, not replaced: a second wizard waits behind the first, and the
    // name stays taken for as long as any of them runs. Only the first owner
    // is told yes, so a program that must run once per user can tell.
    auto reply = bus.interface()->registerService(QString::fromStdString(app.bundleIdentifier),
                                                  QDBusConnectionInterface::QueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    // A process put in the queue gets a different reply value, so it is told false although its
    // request stays registered.
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

std::string AppsOperator::definitionDataPath(const std::string& baseName) {
    return orv::app::definitionDataPath(AppContext::current(), baseName);
}

bool AppsOperator::quitApps() {
    return postDistributedNotification(QuitTargetApplicationsNotification);
}

bool AppsOperator::postStarted(int processType, const QString& printerId) {
    return postDistributedNotification(StartTargetApplicationNotification,
                                       companionInfo(processType, printerId));
}

bool AppsOperator::postFinished(int processType, const QString& printerId,
                                const QByteArray* calibInfo) {
    QVariantMap info = companionInfo(processType, printerId);
    // With no record the key is left out altogether, so the receiver sees a finish without a
    // result rather than an empty record.
    if (calibInfo) {
        info.insert(AppsProcessCalibInfo, *calibInfo);
    }
    return postDistributedNotification(FinishTargetApplicationNotification, info);
}

bool AppsOperator::postCreatedHistory(const QString& printerId) {
    // The type is fixed to the wizard, unlike in the start and finish posts, where the caller
    // chooses it.
    return postDistributedNotification(CreateHistoryTargetApplicationNotification,
                                       companionInfo(kProcessTypeWizard, printerId));
}

void AppsOperator::addExpectedExecutable(const QString& executable) {
    // Stored in resolved form because the comparison is plain text against the resolved path from
    // /proc; a path through a symbolic link would never match.
    expectedExecutables_.append(canonical(executable));
}

void AppsOperator::addLaunchedProcess(qint64 pid) {
    launched_.insert(pid);
}

bool AppsOperator::isTrustedSender(const QVariantMap& info, qint64 senderPid) const {
    // The id in the dictionary is just a claim, while senderPid comes with the delivery. Requiring
    // both to agree stops one process from reporting the start or end of another.
    if (senderPid <= 0 || processIdOf(info) != senderPid) {
        return false;
    }
    if (launched_.contains(senderPid)) {
        return true;
    }
    QString exe = executableOfProcess(senderPid);
    if (exe.isEmpty()) {
        // Gone already (a finish posted on the way out): believe it when we
        // saw this very process start from an expected executable.
        exe = exeAtStart_.value(senderPid);
    }
    return !exe.isEmpty() && expectedExecutables_.contains(exe);
}

void AppsOperator::onNotification(const QString& name, const QVariantMap& info, qint64 senderPid) {
    const std::string n = name.toStdString();
    const bool start = n == StartTargetApplicationNotification;
    const bool finish = n == FinishTargetApplicationNotification;
    const bool history = n == CreateHistoryTargetApplicationNotification;
    if (!(start || finish || history) || !isTrustedSender(info, senderPid)) {
        return;
    }
    if (start) {
        // Recorded before the handler runs and while the sender is probably still alive;
        // isTrustedSender falls back on it for a late finish, and ProcessCount compares against
        // it.
        exeAtStart_.insert(senderPid, executableOfProcess(senderPid));
        receiveStartedAppInfo(info);
    } else if (finish) {
        QVariantMap checked = info;
        // The console copies the record as a fixed-size structure: anything
        // but exactly that size is not a record.
        if (checked.contains(AppsProcessCalibInfo) &&
            checked.value(AppsProcessCalibInfo).toByteArray().size() != kCalibInfoDataSize) {
            // Only the record is dropped. The finish itself still goes through, so the companion
            // leaves the list and the windows are released.
            checked.remove(AppsProcessCalibInfo);
        }
        receiveFinishedAppInfo(checked);
    } else {
        receiveCreatedHistoryInfo(info);
    }
}

void AppsOperator::receiveStartedAppInfo(const QVariantMap& info) {
    // The entry is added before the watch starts, since processEnded reports an end only if it
    // finds an entry to remove.
    appsDicts_.append(info);
    watchProcess(info);
    switch (processTypeOf(info)) {
    case kProcessTypeCalibration:
        // The two types signal different windows at the start: a calibration sends
        // changeManagerResource with an empty map, a wizard changeMeasureResource. Other types are
        // listed and watched but signal nothing.
        emit changeManagerResource(QVariantMap());
        break;
    case kProcessTypeWizard:
        emit changeMeasureResource();
        break;
    default:
        break;
    }
}

void AppsOperator::receiveFinishedAppInfo(const QVariantMap& info) {
    const qint64 pid = processIdOf(info);
    for (qsizetype i = 0; i < appsDicts_.size(); ++i) {
        if (processIdOf(appsDicts_[i]) == pid) {
            appsDicts_.removeAt(i);
            break;
        }
    }
    exeAtStart_.remove(pid);
    // Stops the watch before the process really exits, so its descriptor doesn't report the same
    // end again.
    unwatchProcess(pid);
    switch (processTypeOf(info)) {
    case kProcessTypeCalibration:
        emit changeMeasureResource();
        // Passes the whole dictionary on, because it may hold the calibration record. The wizard
        // case sends an empty map, having no record to apply.
        emit changeManagerResource(info);
        break;
    case kProcessTypeWizard:
        emit changeMeasureResource();
        emit changeManagerResource(QVariantMap());
        break;
    default:
        break;
    }
}

void AppsOperator::receiveCreatedHistoryInfo(const QVariantMap&) {
    emit changeHistory();
}

bool AppsOperator::isExistTargetPID(qint64 pid) {
    if (pid <= 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "pid (comm) S ...": the state follows the last ')'; a zombie has ended.
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold spaces and ')'. In "42 (a) b) S 1" the last ')' is
    // at index 8, so the state 'S' is at index 10; searching from the front would land inside the
    // name.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) {
        return false;
    }
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

int AppsOperator::ProcessCount(int processType) {
    // Collect first, remove afterwards: the list must not change while it is walked.
    QList<qint64> gone;
    for (const QVariantMap& entry : appsDicts_) {
        const qint64 pid = processIdOf(entry);
        const QString startExe = exeAtStart_.value(pid);
        // An entry is stale if its process has ended, or if its id now belongs to a different
        // executable. With no executable recorded at the start, existence alone decides.
        if (!isExistTargetPID(pid) ||
            (!startExe.isEmpty() && executableOfProcess(pid) != startExe)) {
            gone.append(pid);
        }
    }
    for (qint64 pid : gone) {
        appsDicts_.removeIf([pid](const QVariantMap& e) { return processIdOf(e) == pid; });
        exeAtStart_.remove(pid);
    }
    int count = 0;
    for (const QVariantMap& entry : appsDicts_) {
        if (processTypeOf(entry) == processType) {
            ++count;
        }
    }
    return count;
}

bool AppsOperator::isExistProcess(const QString& printerId, int processType) {
    // Called for its side effect too: it drops stale entries, so the loop below sees companions
    // that were just found running.
    if (ProcessCount(processType) == 0) {
        return false;
    }
    for (const QVariantMap& entry : appsDicts_) {
        // The contains test keeps an entry without a printer id from matching an empty printerId.
        if (processTypeOf(entry) == processType && entry.contains(AppsProcessPrinterId) &&
            entry.value(AppsProcessPrinterId).toString() == printerId) {
            return true;
        }
    }
    return false;
}

QuitRequestListener::QuitRequestListener(const AppContext& app, QObject* parent)
    : QObject(parent), trusted_(suiteExecutables(app)) {
    auto* listener = new DistributedNotificationListener(this);
    connect(listener, &DistributedNotificationListener::received, this,
            [this](const QString& name, const QVariantMap&, qint64 senderPid) {
                if (name.toStdString() != QuitTargetApplicationsNotification) {
                    return;
                }
                const QString exe = executableOfProcess(senderPid);
                // The check rests on the sender's executable alone, and the dictionary is ignored.
                // A sender that has already exited has no readable path, so its request is
                // dropped.
                if (!exe.isEmpty() && trusted_.contains(exe)) {
                    emit quitRequested();
                }
            });
}

void QuitRequestListener::addTrustedExecutable(const QString& executable) {
    trusted_.append(canonical(executable));
}

} // namespace orv::app
