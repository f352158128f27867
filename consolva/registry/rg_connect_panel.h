// The console's connecting panel: a text, a cancel button and a busy bar,
// shown while a device thread talks to a printer or the printer search
// runs. Its modal loop is a QDialog loop that keeps serving the workers'
// calls to the main thread and ends only when the panel itself is stopped.
#pragma once

#include <QDialog>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
    // Runs the registry's printer search on a worker thread while the panel
    // runs modally, painted and with its busy bar moving; the printers found,
    // or none when the user cancelled. A cancelled search still runs to its
    // end in the background (the printers cannot be told to stop answering);
    // its result is dropped and the device busy gate freed when it ends.
    std::optional<QList<QVariantMap>> searchPrinterProgress(QVCAPrinterManager& registry);
    bool isSearching() const { return search_ != nullptr; }
    void setDVKThredProcs(DVKThreadProcs* procs) { dvkProcs_ = procs; }
    void cancelProgress();

    // Escape and the close box do not end the loop: only the owner does.
    void reject() override {}

    // Waits, serving the main thread, for searches still running.
    ~PrinterConnectViewController() override;

private:
    struct Search;
    void setText(const char* key);
    void joinEndedSearches(bool all);
    QLabel* label_;
    QPushButton* cancel_;
    QProgressBar* bar_;
    DVKThreadProcs* dvkProcs_ = nullptr;
    bool modal_ = false;
    // The search the panel waits for now (null when none).
    std::shared_ptr<Search> search_;
    // Search threads, the cancelled ones among them, until they have ended.
    std::vector<std::pair<std::thread, std::shared_ptr<Search>>> searchThreads_;
};

} // namespace orv::consolva
