// System-wide notifications between the suite's programs over the D-Bus
// session bus: one signal, "notification", carrying the notification's full
// name and its dictionary (a{sv}). Receivers learn the sending process from
// the bus itself, never from the dictionary, so they can check who spoke.
//
// The bus knows a connection's process only as the process that opened it.
// A process that connects, forks and then runs one of the suite's programs
// leaves its child a connection the bus still puts down to that program.
// So a poster first claims its process's own bus name (processBusName), and
// a receiver believes the process id only of the connection that owns it.
#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <string>

namespace orv::app {

// Object path and interface of the suite's notification signal.
QString notificationPath();
QString notificationInterface();

// The bus name a process of the suite owns on the connection it posts from.
QString processBusName(qint64 pid);

// Posts `name` with `info` to every program of the user's session; false when
// there is no session bus, or when this process's bus name is owned by
// another connection (its notifications would not be believed).
bool postDistributedNotification(const std::string& name, const QVariantMap& info = {});

// Listens to the suite's notifications and hands each on with the process id
// of its sender as the bus reports it, when the sender owns that process's
// bus name (-1 when the bus cannot tell or the sender does not).
class DistributedNotificationListener : public QObject {
    Q_OBJECT
public:
    explicit DistributedNotificationListener(QObject* parent = nullptr);
    ~DistributedNotificationListener() override;
    // False when there is no session bus to listen on.
    bool isListening() const { return listening_; }

signals:
    void received(const QString& name, const QVariantMap& info, qint64 senderPid);

private slots:
    void onNotification(const QDBusMessage& message);

private:
    bool listening_ = false;
    QHash<QString, qint64> knownSenders_; // unique bus name -> believed process id
};

} // namespace orv::app
