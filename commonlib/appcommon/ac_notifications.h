// System-wide notifications between the suite's programs over the D-Bus
// session bus: one signal, "notification", carrying the notification's full
// name and its dictionary (a{sv}). Receivers learn the sending process from
// the bus itself, never from the dictionary, so they can check who spoke.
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

// Posts `name` with `info` to every program of the user's session; false when
// there is no session bus.
bool postDistributedNotification(const std::string& name, const QVariantMap& info = {});

// Listens to the suite's notifications and hands each on with the process id
// of its sender as the bus reports it (-1 when the bus cannot tell).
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
    QHash<QString, qint64> knownSenders_; // unique bus name -> process id
};

} // namespace orv::app
