// The console notices of stored runs that this test process posts. The
// session bus is shared with other tests, so only notices whose sender is
// this process count.
#pragma once

#include "ac_identifiers.h"
#include "ac_notifications.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <vector>

namespace orv::test {

struct HistoryNotices {
    HistoryNotices() {
        QObject::connect(&listener, &app::DistributedNotificationListener::received,
                         [this](const QString& name, const QVariantMap& info, qint64 pid) {
                             if (name.toStdString() ==
                                     app::CreateHistoryTargetApplicationNotification &&
                                 pid == QCoreApplication::applicationPid()) {
                                 received.push_back(info);
                             }
                         });
    }
    app::DistributedNotificationListener listener;
    std::vector<QVariantMap> received;
};

} // namespace orv::test
