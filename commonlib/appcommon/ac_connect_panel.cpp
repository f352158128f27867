#include "ac_connect_panel.h"

#include "ac_localized.h"
#include "ac_main_thread.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace orv::app {

namespace {

// Codes that end the panel's loop while a search runs.
constexpr int kSearchEnded = -30098;
constexpr int kSearchCancelled = -30097;

} // namespace

PrinterConnectViewController::PrinterConnectViewController(QWidget* parent)
    : QDialog(parent), label_(new QLabel(this)), cancel_(new QPushButton(this)),
      bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("oPrinterConPanel"));
    label_->setObjectName(QStringLiteral("oConnectLabel"));
    cancel_->setObjectName(QStringLiteral("oCancelBtn"));
    bar_->setObjectName(QStringLiteral("oProgressBar"));
    setWindowTitle(localizedString(QStringLiteral("WID003")));
    cancel_->setText(localizedString(QStringLiteral("WID008")));
    cancel_->hide();
    bar_->setTextVisible(false);
    setSpinning(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setMinimumWidth(320);
    setModal(true);
    connect(cancel_, &QPushButton::clicked, this, &PrinterConnectViewController::cancelProgress);
}

void PrinterConnectViewController::setText(const char* key) {
    label_->setText(localizedString(QString::fromLatin1(key)));
}

void PrinterConnectViewController::setSpinning(bool spinning) {
    bar_->setRange(0, spinning ? 0 : 1); // no maximum: busy, no amount
}

bool PrinterConnectViewController::isSpinning() const {
    return bar_->maximum() == 0;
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
        // Only the panel's own run ends: ending "the current modal run"
        // would end whatever window is modal now, such as an alert shown
        // while the panel was not.
        if (modal_) {
            endModal(kStopCode);
        }
        setSpinning(false);
        hide();
        return;
    }
    setSpinning(true);
    if (modal_ || loop_) {
        return; // already up: the walk's next printer keeps the same loop
    }
    if (hiddenUnderOtherModal_ && QApplication::activeModalWidget()) {
        return;
    }
    modal_ = true;
    runModal();
    modal_ = false;
}

int PrinterConnectViewController::runModal() {
    // The panel's own loop rather than QDialog::exec(): nothing but its
    // owner ends it (Escape and the close box reach only reject()), save
    // the application's quit, which ends every loop and must not find the
    // panel starting a new one.
    QEventLoop loop;
    loop_ = &loop;
    show();
    const int code = loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
    return code;
}

void PrinterConnectViewController::endModal(int code) {
    if (loop_) {
        loop_->exit(code);
    }
}

void PrinterConnectViewController::setStatusFromWorker(bool connecting) {
    // Showing the panel need not wait; hiding it does, so the worker goes on
    // only once the panel is gone.
    app::runInThreadOf(
        this, [this, connecting] { setStatusConnectingPrinter(connecting); }, !connecting);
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
        // A search may wait for a device thread, which frees its device only
        // through the main thread: keep serving it.
        while (!it->second->ended.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        it->first.join();
        it = searchThreads_.erase(it);
    }
}

bool PrinterConnectViewController::searchPrinterProgress(std::function<void()> work) {
    joinEndedSearches(false);
    auto search = std::make_shared<Search>();
    search_ = search;
    std::thread worker([this, search, work = std::move(work)] {
        work();
        search->ended.store(true);
        QMetaObject::invokeMethod(
            this,
            [this, search] {
                if (search_ == search) {
                    endModal(kSearchEnded);
                }
            },
            Qt::QueuedConnection);
    });
    searchThreads_.emplace_back(std::move(worker), search);
    setSpinning(true);
    int code = kSearchEnded;
    if (!search->ended.load()) {
        code = runModal(); // painted, indicator moving, cancel pressable
    }
    setSpinning(false);
    hide();
    search_.reset();
    // The application's quit gives up the search as a cancel does.
    return code == kSearchEnded || search->ended.load();
}

void PrinterConnectViewController::cancelProgress() {
    if (search_) {
        cancel_->setEnabled(false);
        endModal(kSearchCancelled);
        return;
    }
    if (dvkProcs_) {
        dvkProcs_->setProcCancelFlag(true);
        cancel_->setEnabled(false);
    }
}

} // namespace orv::app
