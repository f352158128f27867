// What the console's calibration and measurement views, their sheets and
// panels need from the program around them: the registry and its device
// threads, the companion list, the task store, the selected printer and the
// menu switches. The main window fills one of these and hands it to each
// view; tests fill it with their own registry, store and recording hooks.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orv::app {
class AppsOperator;
} // namespace orv::app

namespace orv::taskstore {
class HistoryAccessor;
} // namespace orv::taskstore

namespace orv::consolva {

class DVKThreadProcs;
class QVCAPrinterManager;

struct ConsoleViewContext {
    QVCAPrinterManager* registry = nullptr;
    DVKThreadProcs* procs = nullptr;
    app::AppsOperator* apps = nullptr;
    taskstore::HistoryAccessor* history = nullptr;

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

    // The bundle's Contents folder: the companions live below it.
    QString contentsFolder;
    // The folder a favourite's task file is written to before the store
    // takes it.
    QString workDirectory;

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
