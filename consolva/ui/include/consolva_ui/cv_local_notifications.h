// Notifications inside the console: a window posts a name with its sender
// and a dictionary, and every other window of the console that listens for
// that name hears it at once, on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace orv::consolva {

// The names the console's windows post.
inline constexpr char kChangeTaskInfoNotification[] = "ChangeTaskInfoNotification";
inline constexpr char kCloseTaskOutlineNotification[] = "CloseTaskOutlineNotification";
inline constexpr char kChangeHistoryNotification[] = "ChangeHistoryNotification";
// Key of their dictionaries: whether the change was to a favourite.
inline constexpr char kChangeFavoriteKey[] = "ChangeFavorite";

class LocalNotificationCenter : public QObject {
    Q_OBJECT
public:
    // The console's one center.
    static LocalNotificationCenter& defaultCenter();
    void post(const QString& name, QObject* sender, const QVariantMap& info = {});

signals:
    void posted(const QString& name, QObject* sender, const QVariantMap& info);
};

} // namespace orv::consolva
