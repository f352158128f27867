// The connecting panel of the console and the wizard: a text, a busy bar and
// a cancel button, shown modally while a worker thread talks to a printer
// or a printer search runs. Its modal loop keeps serving the workers' calls
// to the main thread and ends only when the panel itself is stopped.
#pragma once

#include "ac_connect_view.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orv::app {

class PrinterConnectViewController : public QDialog, public ConnectView {
    Q_OBJECT
public:
    // The code that ends the modal loop.
    static constexpr int kStopCode = -30099;

    // An empty text, the cancel button hidden, the indicator still.
    explicit PrinterConnectViewController(QWidget* parent = nullptr);

    // The texts by which the panel tells what the worker does, and whether
    // the cancel button is offered with them.
    void setEndingAppResource() override;
    void setPaperListUpdateResouce() override;
    void setCommonConnectingResouce(bool cancellable) override;
    void setUpdateToPrinterDataResouce() override;
    void seSearchPrinterDataResouce() override;
    void setCancelConnectingResouce() override;

    // With YES, a panel that would come up while another window is modal
    // stays hidden instead (its YES then only starts the indicator), so a
    // worker's panel never covers the alert the user is answering.
    void setHiddenUnderOtherModal(bool hidden) { hiddenUnderOtherModal_ = hidden; }

    // YES starts the indicator and runs the panel modally until it is
    // stopped or the application quits (a second YES while it runs only
    // keeps it up); NO stops only the panel's own modal run (never another
    // window's), stops the indicator and hides the panel. Main thread.
    Q_INVOKABLE void setStatusConnectingPrinter(bool connecting) override;
    // From a worker thread: YES without waiting, NO waiting until the panel
    // is down.
    void setStatusFromWorker(bool connecting);
    bool isRunningModal() const { return modal_; }
    bool isSpinning() const;

    // Runs `search` on a worker thread while the panel runs modally,
    // painted, its indicator moving and its cancel button pressable. True
    // when the search ended; false when the user cancelled first. A
    // cancelled search still runs to its end in the background (the printers
    // cannot be told to stop answering); the panel waits for it when it goes.
    bool searchPrinterProgress(std::function<void()> search) override;
    bool isSearching() const { return search_ != nullptr; }

    void setDVKThredProcs(ProcCancelTarget* procs) override { dvkProcs_ = procs; }
    void cancelProgress();

    // Escape and the close box do not end the loop: only the owner does.
    void reject() override {}

    // Waits, serving the main thread, for searches still running.
    ~PrinterConnectViewController() override;

private:
    struct Search {
        std::atomic<bool> ended{false};
    };
    // Shows the panel and runs its modal loop until endModal(); the code
    // given there, or the application's when it quits meanwhile.
    int runModal();
    void endModal(int code);
    void setText(const char* key);
    void setSpinning(bool spinning);
    void joinEndedSearches(bool all);
    QLabel* label_;
    QPushButton* cancel_;
    QProgressBar* bar_;
    ProcCancelTarget* dvkProcs_ = nullptr;
    bool hiddenUnderOtherModal_ = false;
    bool modal_ = false;
    QEventLoop* loop_ = nullptr;
    // The search the panel waits for now (null when none).
    std::shared_ptr<Search> search_;
    // Search threads, the cancelled ones among them, until they have ended.
    std::vector<std::pair<std::thread, std::shared_ptr<Search>>> searchThreads_;
};

} // namespace orv::app
