/*
 * Holds helpers shared by the console views: localized texts, store requests with retry, the data
 * for a printer read, the print monitor button, the paper icon and the lookup of a printer in the
 * outline. The deviceProcData overloads form a chain that checks the console state, creates an
 * operator and fills the record for the worker. ForwardingSender passes interface updates on to a
 * delegate if it has one.
 */
#include "consolva_ui/cv_view_support.h"

#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "consolva_ui/cv_view_context.h"
#include "printmonitor/print_monitor_prefs.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace orv::consolva {

QString widText(const char* key) {
    return app::localizedString(QString::fromLatin1(key));
}

QString formattedText(const char* key, const QString& value) {
    return app::keyedText(QString::fromLatin1(key), value.isNull() ? QLatin1String("") : value);
}

QString formattedText(const char* key, int value) {
    return formattedText(key, QString::number(value));
}

// A value that doesn't convert to a valid date gives an empty text rather than an error.
QString dateText(const QVariant& date) {
    const QDateTime when = date.toDateTime();
    return when.isValid() ? app::ResultDateString(when) : QString();
}

// Uses the retry settings of the context if it has them, else the defaults of storeWithRetry. Only
// Busy raises a message here; other outcomes go back silently, so callers test for Done and report
// the rest themselves if needed.
taskstore::StoreOutcome
storeRequest(const ConsoleViewContext& context, taskstore::HistoryAccessor& store,
             const std::function<int(taskstore::HistoryManager&)>& request) {
    const taskstore::StoreOutcome outcome =
        context.storeRetry ? taskstore::storeWithRetry(store, request, *context.storeRetry)
                           : taskstore::storeWithRetry(store, request);
    if (outcome == taskstore::StoreOutcome::Busy) {
        app::ErrorMessageDialog::displayErrorMessage(app::localizedString(QStringLiteral("WID790")),
                                                     app::kDialogWarning);
    }
    return outcome;
}

// A null result means that no read should start: no printer is chosen, there are no procs, or they
// no longer accept work. Callers must test for it.
std::unique_ptr<DVKThreadProcsData> deviceProcData(const ConsoleViewContext& context,
                                                   DVKThreadSender* sender, bool showProgress,
                                                   const std::optional<QVariantMap>& dataDict) {
    const QString id = context.printerId();
    // While the console ends no read starts: no operator is made for one.
    if (id.isEmpty() || !context.procs || !context.procs->accepting()) {
        return nullptr;
    }
    return deviceProcData(*context.procs, id, sender, showProgress, dataDict);
}

std::unique_ptr<DVKThreadProcsData> deviceProcData(DVKThreadProcs& procs, const QString& id,
                                                   DVKThreadSender* sender, bool showProgress,
                                                   const std::optional<QVariantMap>& dataDict) {
    return deviceProcData(procs, app::DVKOperator::create(), id, sender, showProgress, dataDict);
}

// Takes over the operator, and a null one ends the chain with a null result. The other overloads
// end here, while a direct call can supply its own operator and network service.
std::unique_ptr<DVKThreadProcsData>
deviceProcData(DVKThreadProcs& procs, std::unique_ptr<app::DVKOperator> op, const QString& id,
               DVKThreadSender* sender, bool showProgress,
               const std::optional<QVariantMap>& dataDict,
               const std::function<BonjourService*(app::DVKOperator&)>& networkService) {
    if (!op) {
        return nullptr;
    }
    // A failed address leaves its list state set; the worker then skips the
    // printer.
    procs.createAddress(op.get(), id);
    // The service is fetched while op still owns the operator; after the move below op is empty.
    // Without a callback the service stays null.
    BonjourService* service = networkService ? networkService(*op) : nullptr;
    auto data = std::make_unique<DVKThreadProcsData>();
    data->setDVKInfo(sender, std::move(op), service, id, dataDict, showProgress);
    return data;
}

bool printMonitorInstalled() {
    const QFileInfo monitor(QString::fromStdString(printmonitor::executablePath()));
    // Both tests are needed, since a directory can count as executable too.
    return monitor.isFile() && monitor.isExecutable();
}

// The installation is checked on disk at each call. A usable button without the monitor is
// disabled and explains itself in the tooltip; with the monitor present but usable false, it is
// disabled without one.
void setPrintMonitorButtonState(QAbstractButton* button, bool usable) {
    const bool installed = printMonitorInstalled();
    button->setEnabled(usable && installed);
    button->setToolTip(installed ? QString() : widText("WID901"));
}

QIcon currentPaperIcon() {
    // Drawn here: the console ships no picture for it.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 120, 220));
    // A triangle pointing right, 9 pixels wide and 10 high within the 16 by 16 picture.
    p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(13, 8), QPointF(4, 13)}));
    return QIcon(pixmap);
}

std::optional<QVariantMap> outlineItemOf(const QVCAPrinterManager& registry, const QString& id) {
    // An item without an identifier reads as an empty string, so an empty id would match it by
    // mistake.
    if (id.isEmpty()) {
        return std::nullopt;
    }
    for (const QVariantMap& item : registry.groupPrinters()) {
        if (item.value(kPM_PrinterIdentifierKey).toString() == id) {
            return item;
        }
        // Each group is tested before its children, and the search goes one level deep. The first
        // match is returned as a copy, so changing it leaves the registry as it was.
        for (const QVariant& child : item.value(kPM_OutlineChildrenKey).toList()) {
            if (child.toMap().value(kPM_PrinterIdentifierKey).toString() == id) {
                return child.toMap();
            }
        }
    }
    return std::nullopt;
}

// Calls that arrive without a delegate are dropped, not kept for a later one; the methods below do
// the same.
void ForwardingSender::updateOutlineDataSource() {
    if (delegate_) {
        delegate_->updateOutlineDataSource();
    }
}

void ForwardingSender::setApplicationTitle() {
    if (delegate_) {
        delegate_->setApplicationTitle();
    }
}

void ForwardingSender::setColorMeasurementMainBtnState() {
    if (delegate_) {
        delegate_->setColorMeasurementMainBtnState();
    }
}

void ForwardingSender::setBtnStateOnDisablePrinter() {
    if (delegate_) {
        delegate_->setBtnStateOnDisablePrinter();
    }
}

} // namespace orv::consolva
