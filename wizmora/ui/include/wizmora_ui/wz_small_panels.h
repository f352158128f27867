// The wizard's intro page (the five steps of a measurement) and its
// connecting panel, shown while a background thread talks to the printer.
#pragma once

#include "wizmora_ui/wz_page_shell.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QDialog;
class QLabel;
class QProgressBar;

namespace orv::wizard {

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

class PrinterConnectViewController : public QObject {
    Q_OBJECT
public:
    explicit PrinterConnectViewController(QObject* parent = nullptr);
    ~PrinterConnectViewController() override;

    // YES starts the spinner and, when no other modal window is up, runs the
    // panel modally until NO arrives; with another modal window up the panel
    // is not shown. NO ends only the panel's own modal run (never another
    // window's), stops the spinner and takes the panel down. Main thread.
    Q_INVOKABLE void setStatusConnectingPrinter(bool connecting);

    // From a worker thread: YES without waiting, NO waiting until the panel
    // is down.
    void setStatusFromWorker(bool connecting);

    QDialog* panel() const { return panel_.get(); }
    bool isSpinning() const;

private:
    std::unique_ptr<QDialog> panel_;
    QProgressBar* spinner_ = nullptr;
    bool inOwnModalRun_ = false;
};

} // namespace orv::wizard
