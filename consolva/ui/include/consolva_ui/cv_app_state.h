// The console's two application-wide singletons: the selected printer with
// the program's paths, and the menu switches.
#pragma once

#include "ac_shared_base.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orv::consolva {

class TaskManager : public app::SharedBaseObject<TaskManager> {
public:
    static TaskManager& sharedManager() { return sharedObject(); }

    // The printer id of the selected printer; empty when a group row, a
    // spacer or nothing is selected.
    const QString& PrinterId() const { return printerId_; }
    void setPrinterId(const QString& id) { printerId_ = id; }
    // The outline row of the selected printer; nothing without one.
    const std::optional<QVariantMap>& PrinterInfomation() const { return printerInfo_; }
    void setPrinterInfomation(const std::optional<QVariantMap>& row) { printerInfo_ = row; }
    const QString& TlqcheckAppPath() const { return wizardPath_; }
    void setTlqcheckAppPath(const QString& path) { wizardPath_ = path; }
    const QString& CurrentWorkDirectory() const { return workDirectory_; }
    void setCurrentWorkDirectory(const QString& path) { workDirectory_ = path; }

private:
    friend class app::SharedBaseObject<TaskManager>;
    TaskManager() = default;

    QString printerId_;
    std::optional<QVariantMap> printerInfo_;
    QString wizardPath_;
    QString workDirectory_;
};

// The menu switches. A QObject so that the menus can follow them.
class StatusManager : public QObject, public app::SharedBaseObject<StatusManager> {
    Q_OBJECT
public:
    static StatusManager& sharedManager() { return sharedObject(); }

    // Every menu item may be enabled (off while a sheet, a panel or a device
    // read that owns the window is up).
    bool AllMenusStatus() const { return allMenus_; }
    void setAllMenusSataus(bool on);
    // The printer list may be changed (off while it is refreshed and while
    // a companion starts).
    bool PrinterMenuStatus() const { return printerMenu_; }
    void setPrinterMenuStatus(bool on);

signals:
    void statusChanged();

private:
    friend class app::SharedBaseObject<StatusManager>;
    StatusManager() = default;

    bool allMenus_ = true;
    bool printerMenu_ = true;
};

} // namespace orv::consolva
