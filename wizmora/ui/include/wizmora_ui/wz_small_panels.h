// The wizard's intro page (the five steps of a measurement) and its
// connecting panel, shown while a background thread talks to the printer.
#pragma once

#include "wizmora_ui/wz_page_shell.h"

#include "ac_connect_panel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace orv::wizard {

using app::PrinterConnectViewController;

class OrderInfoMeasureViewController : public WizardPage {
public:
    static constexpr int kSteps = 5;
    static constexpr const char* kHelpPage = "about/abt000098050.html";

    OrderInfoMeasureViewController();
    ~OrderInfoMeasureViewController() override;

    QWidget* view() override { return view_; }
    void helpAction() override;
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons) override;
    // Next, the check box, Next again.
    void setNextBtnResponder() override;

    // The label, name and explanation keys of step `step` (1-5); null
    // outside.
    struct StepKeys {
        const char* label;
        const char* name;
        const char* explanation;
    };
    static const StepKeys* stepKeys(int step);

private:
    // Owned here until the content box takes it; whichever goes first
    // deletes it.
    QPointer<QWidget> view_;
    QList<QAbstractButton*> mainWindowBtns_;
};

// The wizard's connecting panel, shown while a background thread talks to
// the printer: "WID062" without a cancel button. With another modal window
// up it stays hidden, so it never covers the alert the user answers.
std::unique_ptr<PrinterConnectViewController> makeConnectingPanel();

} // namespace orv::wizard
