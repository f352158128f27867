/*
 * Passes named notifications around inside the process by emitting each post on one shared center
 * as the posted signal.
 */
#include "consolva_ui/cv_local_notifications.h"

namespace orv::consolva {

LocalNotificationCenter& LocalNotificationCenter::defaultCenter() {
    static LocalNotificationCenter* center = new LocalNotificationCenter; // lives to the end
    return *center;
}

void LocalNotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& info) {
    emit posted(name, sender, info);
}

} // namespace orv::consolva
