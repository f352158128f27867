// Process coordination between the console and its companions (the wizard
// and the calibration runner).
//
// Class operations serve every program: is a program running, where are the
// definition lists, ask the companions to quit, announce oneself. The console
// makes one instance, which listens to the companions' start, finish and
// create-history notifications, keeps the list of running companions and
// re-emits what it hears as Qt signals.
//
// A notification is believed only when the bus says it comes from the process
// named in its "processid" and that process runs one of the companion
// executables we expect (or was launched by us); anything else is ignored.
#pragma once

#include "ac_app_context.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <string>

class QSocketNotifier;

namespace orv::app {

class DistributedNotificationListener;

class AppsOperator : public QObject {
    Q_OBJECT
public:
    // Listens as the console described by `app`: the companions expected are
    // the wizard and the runner inside its bundle.
    explicit AppsOperator(const AppContext& app = AppContext::current(), QObject* parent = nullptr);
    ~AppsOperator() override;

    // True when a program of the user's session owns `bundleIdentifier` on the
    // session bus (see announceRunning).
    static bool isTargetAppRunning(const std::string& bundleIdentifier);
    // Claims the running program's bundle identifier on the session bus so
    // that the others can see it run. True when this process owns the name;
    // false when it waits in the queue behind another owner (the console
    // then exits), or without a bus or identifier.
    static bool announceRunning(const AppContext& app = AppContext::current());
    // Path of the definition list `baseName` for the running program.
    static std::string definitionDataPath(const std::string& baseName);
    // Asks every companion to close its main window.
    static bool quitApps();

    // What a companion posts about itself (process id = this process).
    static bool postStarted(int processType, const QString& printerId);
    static bool postFinished(int processType, const QString& printerId,
                             const QByteArray* calibInfo = nullptr);
    static bool postCreatedHistory(const QString& printerId);

    // Number of running companions of `processType`; drops gone ones first.
    int ProcessCount(int processType);
    // True when a companion of `processType` runs for `printerId`.
    bool isExistProcess(const QString& printerId, int processType);
    // True when process `pid` exists and has not ended.
    static bool isExistTargetPID(qint64 pid);

    // The start dictionaries of the companions believed running, oldest first.
    const QList<QVariantMap>& appsDicts() const { return appsDicts_; }
    // Believes notifications from processes running `executable` too.
    void addExpectedExecutable(const QString& executable);
    // Believes notifications from process `pid` (one the console launched).
    void addLaunchedProcess(qint64 pid);
    // True when `pid` was handed to addLaunchedProcess.
    bool isLaunchedProcess(qint64 pid) const { return launched_.contains(pid); }

    // Notification handlers, public so they can be driven directly.
    void receiveStartedAppInfo(const QVariantMap& info);
    void receiveFinishedAppInfo(const QVariantMap& info);
    void receiveCreatedHistoryInfo(const QVariantMap& info);

signals:
    void changeMeasureResource();
    void changeManagerResource(const QVariantMap& info);
    void changeHistory();

private slots:
    void onNotification(const QString& name, const QVariantMap& info, qint64 senderPid);

private:
    bool isTrustedSender(const QVariantMap& info, qint64 senderPid) const;
    // A companion that ends without its finish notice (killed, crashed)
    // must still free what it held in the console's windows: each one
    // believed running is watched, and its end reported as a finish.
    void watchProcess(const QVariantMap& info);
    void unwatchProcess(qint64 pid);
    void processEnded(qint64 pid);
    QHash<qint64, QSocketNotifier*> watches_;

    DistributedNotificationListener* listener_ = nullptr;
    QList<QVariantMap> appsDicts_;
    QStringList expectedExecutables_;
    QSet<qint64> launched_;
    QHash<qint64, QString> exeAtStart_; // guards against a reused process id
};

// In a companion: tells when the quit notification arrives from one of the
// suite's own programs.
class QuitRequestListener : public QObject {
    Q_OBJECT
public:
    explicit QuitRequestListener(const AppContext& app = AppContext::current(),
                                 QObject* parent = nullptr);
    // Believes quit requests from processes running `executable` too.
    void addTrustedExecutable(const QString& executable);

signals:
    void quitRequested();

private:
    QStringList trusted_;
};

// The executable a process runs, from /proc; empty when it is gone.
QString executableOfProcess(qint64 pid);

} // namespace orv::app
