// What the console's calibration and measurement views, their sheets and
// panels need from the program around them: the registry and its device
// threads, the companion list, the task store, the selected printer and the
// menu switches. The main window fills one of these and hands it to each
// view; tests fill it with their own registry, store and recording hooks.
#pragma once

#include "ac_app_context.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orv::app {
class AppsOperator;
} // namespace orv::app

namespace orv::taskstore {
class HistoryAccessor;
struct StoreRetryPolicy;
} // namespace orv::taskstore

namespace orv::consolva {

class DVKThreadProcs;
class QVCAPrinterManager;

// What the views tell the view switcher around them; each call defaults to
// nothing, so it implements only what it needs.
class ConsoleViewDelegate {
public:
    virtual ~ConsoleViewDelegate() = default;
    virtual void setPrinterListUpdateBtnState() {}
    virtual void setApplicationTitle() {}
    virtual void setBtnStateOnDisablePrinter() {}
    virtual void setColorMeasurementMainBtnState() {}
    virtual void updateOutlineDataSource() {}
};

struct ConsoleViewContext {
    QVCAPrinterManager* registry = nullptr;
    DVKThreadProcs* procs = nullptr;
    app::AppsOperator* apps = nullptr;
    taskstore::HistoryAccessor* history = nullptr;
    // How long a busy store is retried; null for the store's defaults.
    const taskstore::StoreRetryPolicy* storeRetry = nullptr;

    // The printer selected in the outline; empty when none.
    std::function<QString()> selectedPrinterId;
    // The outline row of the selected printer (keys "printer_id",
    // "isstandalone", "loadMedianame" ...); nothing when none is selected.
    std::function<std::optional<QVariantMap>()> selectedOutlineItem;
    // Turns every menu of the console on or off (sheets switch them off
    // while they are up).
    std::function<void(bool)> setAllMenusStatus;
    // Turns the printer menu on or off (off while a companion starts).
    std::function<void(bool)> setPrinterMenuStatus;

    // The console as a program: its bundle (the companions live inside it)
    // and so its settings lists.
    app::AppContext app = app::AppContext::current();
    // The folder a favourite's task file is written to before the store
    // takes it.
    QString workDirectory;

    // The bundle's Contents folder.
    QString contentsFolder() const {
        return QString::fromStdString(app.bundlePath) + QStringLiteral("/Contents");
    }
    QString printerId() const { return selectedPrinterId ? selectedPrinterId() : QString(); }
    std::optional<QVariantMap> outlineItem() const {
        return selectedOutlineItem ? selectedOutlineItem() : std::nullopt;
    }
    void allMenus(bool on) const {
        if (setAllMenusStatus) {
            setAllMenusStatus(on);
        }
    }
    void printerMenu(bool on) const {
        if (setPrinterMenuStatus) {
            setPrinterMenuStatus(on);
        }
    }
};

} // namespace orv::consolva
