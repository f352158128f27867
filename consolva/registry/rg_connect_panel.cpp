#include "rg_connect_panel.h"

#include "ac_localized.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_printer_manager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::consolva {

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
    cancel_->hide();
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

QList<QVariantMap>
PrinterConnectViewController::searchPrinterProgress(QVCAPrinterManager& registry) {
    show();
    const QList<QVariantMap> found = registry.executeSearchPrinters();
    hide();
    return found;
}

void PrinterConnectViewController::cancelProgress() {
    if (dvkProcs_) {
        dvkProcs_->setProcCancelFlag(true);
        cancel_->setEnabled(false);
    }
}

} // namespace orv::consolva
