// Small pieces the console's views share: texts with one placeholder and the
// current-paper mark of their tables.
#pragma once

#include "registry/rg_dvk_thread_procs.h"
#include "ts_store_retry.h"

#include <QIcon>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

namespace orv::consolva {

// The text of `key` in the string table.
QString widText(const char* key);
// The text of `key` with `value` in its placeholder (when it has one).
QString formattedText(const char* key, const QString& value);
QString formattedText(const char* key, int value);
// A stored date as the views show it (date, then hour and minute); empty
// for a missing or unreadable date rather than a made-up one.
QString dateText(const QVariant& date);

// Whether the printer driver's print monitor is installed here: without it
// the print monitor controls cannot act.
bool printMonitorInstalled();
// A print monitor button: enabled when `usable` and the print monitor is
// installed; without the print monitor its tool tip says so.
void setPrintMonitorButtonState(QAbstractButton* button, bool usable);

// The mark of a table row whose paper is the loaded one; such a cell also
// carries kCurrentPaperRole = true.
QIcon currentPaperIcon();
inline constexpr int kCurrentPaperRole = 0x0100 + 7; // Qt::UserRole + 7

struct ConsoleViewContext;
class ConsoleViewDelegate;
class QVCAPrinterManager;

// The argument of a device thread for the selected printer, reporting to
// `sender`, with its operator's address made and `dataDict` to write;
// nothing without a printer, device threads or operator, or while the
// console ends.
std::unique_ptr<DVKThreadProcsData>
deviceProcData(const ConsoleViewContext& context, DVKThreadSender* sender, bool showProgress,
               const std::optional<QVariantMap>& dataDict = std::nullopt);

// The same for printer `id` of `procs`: a new operator with its address
// made; nothing when no operator could be made.
std::unique_ptr<DVKThreadProcsData>
deviceProcData(DVKThreadProcs& procs, const QString& id, DVKThreadSender* sender, bool showProgress,
               const std::optional<QVariantMap>& dataDict = std::nullopt);

// The same with `op` as the read's operator (nothing without one).
// `networkService`, when given, is asked once the operator's address is made
// for the Bonjour service the worker resolves the printer through; the
// service stays the caller's, and null means none.
std::unique_ptr<DVKThreadProcsData>
deviceProcData(DVKThreadProcs& procs, std::unique_ptr<app::DVKOperator> op, const QString& id,
               DVKThreadSender* sender, bool showProgress,
               const std::optional<QVariantMap>& dataDict,
               const std::function<BonjourService*(app::DVKOperator&)>& networkService = {});

// Runs `request` on the task store, retried while another program holds it
// (the context's retry policy); a store that stayed busy shows "WID790" and
// is never taken for done.
taskstore::StoreOutcome storeRequest(const ConsoleViewContext& context,
                                     taskstore::HistoryAccessor& store,
                                     const std::function<int(taskstore::HistoryManager&)>& request);

// The registry's outline row of printer `id` (a stand-alone row or a group
// member); nothing for an unknown or empty id.
std::optional<QVariantMap> outlineItemOf(const QVCAPrinterManager& registry, const QString& id);

// A view's device-thread callbacks that only the view switcher answers.
class ForwardingSender : public DVKThreadSender {
public:
    void setDelegate(ConsoleViewDelegate* delegate) { delegate_ = delegate; }
    void updateOutlineDataSource() override;
    void setApplicationTitle() override;
    void setColorMeasurementMainBtnState() override;
    void setBtnStateOnDisablePrinter() override;

protected:
    ConsoleViewDelegate* delegate_ = nullptr;
};

} // namespace orv::consolva
