/*
 * Holds a help panel with a table of measuring steps and a factory for the panel shown while a
 * printer is being connected. The step texts come from one table of text keys, which both the
 * constructor and stepKeys read with step numbers counted from 1.
 */
#include "wizmora_ui/wz_small_panels.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>

namespace orv::wizard {
namespace {

// Row n - 1 holds the keys of step n, so there must be a row for each step up to kSteps.
constexpr OrderInfoMeasureViewController::StepKeys kStepKeys[] = {
    {"WID174", "WID175", "WID176"}, {"WID177", "WID178", "WID179"}, {"WID180", "WID186", "WID187"},
    {"WID183", "WID192", "WID193"}, {"WID606", "WID195", "WID196"},
};

QLabel* stepLabel(QWidget* parent, const char* key, const QString& outlet) {
    auto* label = new QLabel(app::localizedString(key), parent);
    label->setObjectName(outlet);
    return label;
}

} // namespace

OrderInfoMeasureViewController::OrderInfoMeasureViewController() : view_(new QWidget) {
    view_->setObjectName("oOrderInfoMeasureView");
    auto* grid = new QGridLayout(view_.data());
    for (int step = 1; step <= kSteps; ++step) {
        const StepKeys& keys = kStepKeys[step - 1];
        const QString n = QString::number(step);
        grid->addWidget(stepLabel(view_.data(), keys.label, "oStep" + n + "Label"), step - 1, 0);
        grid->addWidget(stepLabel(view_.data(), keys.name, "oStep" + n + "NameLabel"), step - 1, 1);
        QLabel* explanation =
            stepLabel(view_.data(), keys.explanation, "oStep" + n + "ExplanationLabel");
        explanation->setWordWrap(true);
        grid->addWidget(explanation, step - 1, 2);
    }
    grid->setColumnStretch(2, 1);
}

OrderInfoMeasureViewController::~OrderInfoMeasureViewController() {
    // The view is created without a parent and is deleted here; if data() gives null, delete does
    // nothing.
    delete view_.data();
}

const OrderInfoMeasureViewController::StepKeys* OrderInfoMeasureViewController::stepKeys(int step) {
    // Steps outside 1 to kSteps give null, so callers must check: step 1 gives row 0, step 0 gives
    // null.
    return step >= 1 && step <= kSteps ? &kStepKeys[step - 1] : nullptr;
}

void OrderInfoMeasureViewController::helpAction() {
    app::HelpOperator::GotoHelpPage(QString::fromLatin1(kHelpPage), QString());
}

void OrderInfoMeasureViewController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    mainWindowBtns_ = buttons;
}

void OrderInfoMeasureViewController::setNextBtnResponder() {
    if (mainWindowBtns_.size() < 3) {
        return;
    }
    // Tab goes round between the first and third button and leaves out the second. With fewer than
    // three buttons the order stays as it was.
    QWidget::setTabOrder(mainWindowBtns_[0], mainWindowBtns_[2]);
    QWidget::setTabOrder(mainWindowBtns_[2], mainWindowBtns_[0]);
}

std::unique_ptr<PrinterConnectViewController> makeConnectingPanel() {
    auto panel = std::make_unique<PrinterConnectViewController>();
    panel->setCommonConnectingResouce(false);
    panel->setHiddenUnderOtherModal(true);
    return panel;
}

} // namespace orv::wizard
