#include "rg_connect_panel.h"

#include "ac_localized.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_printer_manager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>

namespace orv::consolva {

namespace {

// Codes that end the panel's loop while a search runs.
constexpr int kSearchEnded = -30098;
constexpr int kSearchCancelled = -30097;
constexpr auto kGatePoll = std::chrono::milliseconds(100);

} // namespace

// One search on its worker thread: the outcome, then the end mark.
struct PrinterConnectViewController::Search {
    QVCAPrinterManager::SearchOutcome outcome;
    std::atomic<bool> ended{false};
};

PrinterConnectViewController::PrinterConnectViewController(QWidget* parent)
    : QDialog(parent), label_(new QLabel(this)), cancel_(new QPushButton(this)),
      bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("oPrinterConPanel"));
    label_->setObjectName(QStringLiteral("oConnectLabel"));
    cancel_->setObjectName(QStringLiteral("oCancelBtn"));
    bar_->setObjectName(QStringLiteral("oProgressBar"));
    setWindowTitle(app::localizedString(QStringLiteral("WID003")));
    cancel_->setText(app::localizedString(QStringLiteral("WID008")));
    bar_->setRange(0, 0); // busy, no amount
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setModal(true);
    connect(cancel_, &QPushButton::clicked, this, &PrinterConnectViewController::cancelProgress);
}

void PrinterConnectViewController::setText(const char* key) {
    label_->setText(app::localizedString(QString::fromLatin1(key)));
}

void PrinterConnectViewController::setEndingAppResource() {
    setText("WID396");
    cancel_->hide();
}

void PrinterConnectViewController::setPaperListUpdateResouce() {
    setText("WID140");
    cancel_->hide();
}

void PrinterConnectViewController::setCommonConnectingResouce(bool cancellable) {
    setText("WID062");
    cancel_->setVisible(cancellable);
    cancel_->setEnabled(cancellable);
}

void PrinterConnectViewController::setUpdateToPrinterDataResouce() {
    setText("WID066");
    cancel_->hide();
}

void PrinterConnectViewController::seSearchPrinterDataResouce() {
    setText("WID718");
    // A search waits for every printer's answer: the user may give up on it.
    cancel_->show();
    cancel_->setEnabled(true);
}

void PrinterConnectViewController::setCancelConnectingResouce() {
    cancel_->setEnabled(false);
}

void PrinterConnectViewController::setStatusConnectingPrinter(bool connecting) {
    if (!connecting) {
        if (modal_) {
            done(kStopCode);
        }
        hide();
        return;
    }
    if (modal_) {
        return; // already up: the walk's next printer keeps the same loop
    }
    modal_ = true;
    // exec() keeps handling events, the workers' main-thread calls among
    // them, until done(kStopCode); reject() cannot end it.
    while (exec() != kStopCode) {
    }
    modal_ = false;
}

PrinterConnectViewController::~PrinterConnectViewController() {
    joinEndedSearches(true);
}

void PrinterConnectViewController::joinEndedSearches(bool all) {
    for (auto it = searchThreads_.begin(); it != searchThreads_.end();) {
        if (!all && !it->second->ended.load()) {
            ++it;
            continue;
        }
        // A search may wait for a device thread, which frees the gate only
        // through the main thread: keep serving it.
        while (!it->second->ended.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        it->first.join();
        it = searchThreads_.erase(it);
    }
}

std::optional<QList<QVariantMap>>
PrinterConnectViewController::searchPrinterProgress(QVCAPrinterManager& registry) {
    joinEndedSearches(false);
    auto search = std::make_shared<Search>();
    search_ = search;
    // The worker waits at the gate like a device thread, so a search never
    // runs beside one; the panel is already up meanwhile.
    std::thread worker([this, search, &registry] {
        while (!registry.takeDVKUsing()) {
            std::this_thread::sleep_for(kGatePoll);
        }
        search->outcome = registry.searchWithGateHeld();
        registry.setDVKUsing(false);
        search->ended.store(true);
        QMetaObject::invokeMethod(
            this,
            [this, search] {
                if (search_ == search && isVisible()) {
                    done(kSearchEnded);
                }
            },
            Qt::QueuedConnection);
    });
    searchThreads_.emplace_back(std::move(worker), search);
    int code = 0;
    while (!search->ended.load() && code != kSearchCancelled) {
        code = exec(); // painted, busy bar moving, Cancel pressable
    }
    hide();
    search_.reset();
    if (code == kSearchCancelled && !search->ended.load()) {
        return std::nullopt;
    }
    registry.reportSearchOutcome(search->outcome);
    return search->outcome.found;
}

void PrinterConnectViewController::cancelProgress() {
    if (search_) {
        cancel_->setEnabled(false);
        done(kSearchCancelled);
        return;
    }
    if (dvkProcs_) {
        dvkProcs_->setProcCancelFlag(true);
        cancel_->setEnabled(false);
    }
}

} // namespace orv::consolva
