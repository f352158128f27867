#include "ac_notifications.h"

#include "ac_identifiers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

namespace orv::app {
namespace {

constexpr const char* kMember = "notification";
// The notification's full name, then its dictionary.
constexpr const char* kSignature = "sa{sv}";

// Claims this process's bus name on the connection it posts from, once.
bool ownProcessBusName(QDBusConnection& bus) {
    static bool owned = false;
    if (!owned) {
        const auto reply = bus.interface()->registerService(
            processBusName(qint64(getpid())), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    return owned;
}

} // namespace

QString processBusName(qint64 pid) {
    return QString::fromStdString(kVendorPrefix) + QStringLiteral(".Process.p%1").arg(pid);
}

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
    if (!bus.isConnected() || !ownProcessBusName(bus)) {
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
    // The whole message is taken and its signature checked here: any program
    // on the bus may send a signal of this name, and one whose arguments are
    // not a name and a dictionary must be dropped, not decoded as one.
    listening_ = bus.isConnected() &&
                 bus.connect(QString(), notificationPath(), notificationInterface(), kMember,
                             QLatin1String(kSignature), this, SLOT(onNotification(QDBusMessage)));
}

DistributedNotificationListener::~DistributedNotificationListener() {
    if (listening_) {
        QDBusConnection::sessionBus().disconnect(
            QString(), notificationPath(), notificationInterface(), kMember,
            QLatin1String(kSignature), this, SLOT(onNotification(QDBusMessage)));
    }
}

void DistributedNotificationListener::onNotification(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (message.signature() != QLatin1String(kSignature) || args.size() != 2) {
        return;
    }
    const QString name = args.at(0).toString();
    const QVariantMap info = qdbus_cast<QVariantMap>(args.at(1));
    qint64 pid = -1;
    const QString sender = message.service();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    auto reply = bus->servicePid(sender);
    if (reply.isValid()) {
        // Only the connection that owns the process's name speaks for it.
        const auto owner = bus->serviceOwner(processBusName(qint64(reply.value())));
        if (owner.isValid() && owner.value() == sender) {
            pid = qint64(reply.value());
            knownSenders_.insert(sender, pid);
        } else {
            pid = knownSenders_.value(sender, -1);
        }
    } else {
        // A program that posts on its way out may be gone from the bus before
        // we ask; unique names are never reused, so what we learned from its
        // earlier notifications still holds.
        pid = knownSenders_.value(sender, -1);
    }
    emit received(name, info, pid);
}

} // namespace orv::app
