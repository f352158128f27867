// The console's connecting panel: a text, a cancel button and a busy bar,
// shown while a device thread talks to a printer or the printer search
// runs. Its modal loop is a QDialog loop that keeps serving the workers'
// calls to the main thread and ends only when the panel itself is stopped.
#pragma once

#include <QDialog>
#include <QList>
#include <QVariantMap>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orv::consolva {

class DVKThreadProcs;
class QVCAPrinterManager;

class PrinterConnectViewController : public QDialog {
    Q_OBJECT
public:
    // The code that ends the modal loop.
    static constexpr int kStopCode = -30099;

    explicit PrinterConnectViewController(QWidget* parent = nullptr);

    void setEndingAppResource();
    void setPaperListUpdateResouce();
    void setCommonConnectingResouce(bool cancellable);
    void setUpdateToPrinterDataResouce();
    void seSearchPrinterDataResouce();
    void setCancelConnectingResouce();
    // YES runs the panel modally until it is stopped (a second YES while it
    // runs only keeps it up); NO stops it and hides it.
    void setStatusConnectingPrinter(bool connecting);
    bool isRunningModal() const { return modal_; }
    // Runs the registry's printer search under the panel; its found printers.
    QList<QVariantMap> searchPrinterProgress(QVCAPrinterManager& registry);
    void setDVKThredProcs(DVKThreadProcs* procs) { dvkProcs_ = procs; }
    void cancelProgress();

    // Escape and the close box do not end the loop: only the owner does.
    void reject() override {}

private:
    void setText(const char* key);
    QLabel* label_;
    QPushButton* cancel_;
    QProgressBar* bar_;
    DVKThreadProcs* dvkProcs_ = nullptr;
    bool modal_ = false;
};

} // namespace orv::consolva
