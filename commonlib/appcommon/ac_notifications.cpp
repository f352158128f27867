#include "ac_notifications.h"

#include "ac_identifiers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace orv::app {
namespace {

constexpr const char* kMember = "notification";

} // namespace

QString notificationPath() {
    return QLatin1Char('/') +
           QString::fromStdString(kVendorPrefix).replace(QLatin1Char('.'), QLatin1Char('/')) +
           QStringLiteral("/qvca_common");
}

QString notificationInterface() {
    return QString::fromStdString(kVendorPrefix) + QStringLiteral(".qvca_common");
}

bool postDistributedNotification(const std::string& name, const QVariantMap& info) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage msg =
        QDBusMessage::createSignal(notificationPath(), notificationInterface(), kMember);
    msg << QString::fromStdString(name) << info;
    if (!bus.send(msg)) {
        return false;
    }
    // A round trip to the bus after the signal makes sure the signal has left
    // this process, so a program may post and then exit at once.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    return true;
}

DistributedNotificationListener::DistributedNotificationListener(QObject* parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    listening_ =
        bus.isConnected() && bus.connect(QString(), notificationPath(), notificationInterface(),
                                         kMember, this, SLOT(onNotification(QString, QVariantMap)));
}

DistributedNotificationListener::~DistributedNotificationListener() {
    if (listening_) {
        QDBusConnection::sessionBus().disconnect(QString(), notificationPath(),
                                                 notificationInterface(), kMember, this,
                                                 SLOT(onNotification(QString, QVariantMap)));
    }
}

void DistributedNotificationListener::onNotification(const QString& name, const QVariantMap& info) {
    qint64 pid = -1;
    if (calledFromDBus()) {
        const QString sender = message().service();
        auto reply = connection().interface()->servicePid(sender);
        if (reply.isValid()) {
            pid = qint64(reply.value());
            knownSenders_.insert(sender, pid);
        } else {
            // A program that posts on its way out may be gone from the bus
            // before we ask; unique names are never reused, so what we
            // learned from its earlier notifications still holds.
            pid = knownSenders_.value(sender, -1);
        }
    }
    emit received(name, info, pid);
}

} // namespace orv::app
