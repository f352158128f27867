/*
 * Shows one wizard page at a time in a stacked widget and passes the main window's button actions
 * to that page. selectViewController sets current_, which forward reads, so a page gets actions
 * once it has been selected. The history, chart and DVK setters hand shared objects to the three
 * pages and to the progress view when there is one. startProgress swaps the main window for the
 * progress window and starts the run, and this object acts as the progress view's delegate.
 */
#include "wizmora_ui/wz_page_shell.h"

#include "ac_localized.h"
#include "run_data_managers.h"
#include "wizmora_ui/wz_progress_view.h"

#include <QProgressBar>
#include <QStackedWidget>

namespace orv::wizard {

QProgressBar* makePrevProgressIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName("oPrevProgressIndicator");
    // An equal minimum and maximum of 0 makes Qt draw a busy bar with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 12);
    QSizePolicy keep = bar->sizePolicy();
    // Keeps the bar's space while it is hidden, so the controls around it do not jump when it
    // appears.
    keep.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(keep);
    bar->hide();
    return bar;
}

SwitchViewMainController::SwitchViewMainController(QStackedWidget* mainBox, WizardPage* intro,
                                                   WizardPage* taskSelection,
                                                   WizardPage* configHost,
                                                   QProgressBar* prevProgress, QObject* parent)
    : QObject(parent), mainBox_(mainBox), intro_(intro), taskSelection_(taskSelection),
      configHost_(configHost), prevProgress_(prevProgress) {
    // Stopped until a preview is rebuilt.
    if (prevProgress_) {
        prevProgress_->hide();
    }
}

void SwitchViewMainController::showView(QWidget* view) {
    if (currentView_ && currentView_ != view) {
        // removeWidget takes the view out of the stack without deleting it, so the same view can
        // be added again when its page returns.
        mainBox_->removeWidget(currentView_);
        currentView_->hide();
    }
    // Showing the view that is already in the stack must not add it a second time.
    if (mainBox_->indexOf(view) < 0) {
        mainBox_->addWidget(view);
    }
    mainBox_->setCurrentWidget(view);
    view->show();
    currentView_ = view;
}

void SwitchViewMainController::selectViewController(int page, int subViewId) {
    switch (page) {
    case kIntroPage:
    case kTaskSelectionPage: {
        WizardPage* next = page == kIntroPage ? intro_ : taskSelection_;
        // Set before willShow, so an action forwarded from there reaches the new page, not the one
        // just left.
        current_ = next;
        showView(next->view());
        next->willShow();
        next->setNextBtnResponder();
        break;
    }
    case kConfigurationPage:
        // The host's view stays in place while its sub-pages change, so it is swapped in only on
        // entry.
        if (currentView_ != configHost_->view()) {
            showView(configHost_->view());
        }
        configHost_->selectSubPage(subViewId);
        // Set after selectSubPage, so on entry current_ still names the earlier page during that
        // call.
        current_ = configHost_;
        break;
    default:
        break;
    }
}

void SwitchViewMainController::forward(void (WizardPage::*action)()) {
    // Only the page on show gets the main window's actions.
    if (current_) {
        (current_->*action)();
    }
}

void SwitchViewMainController::nextAction() {
    forward(&WizardPage::nextAction);
}

void SwitchViewMainController::backAction() {
    forward(&WizardPage::backAction);
}

void SwitchViewMainController::helpAction() {
    forward(&WizardPage::helpAction);
}

void SwitchViewMainController::favoriteAction() {
    forward(&WizardPage::favoriteAction);
}

// Goes to the task selection page directly, not through current_: PageNavigator updates its labels
// before it shows the page, when current_ can still be the intro.
void SwitchViewMainController::updateNameAndComment() {
    if (taskSelection_) {
        taskSelection_->updateNameAndComment();
    }
}

void SwitchViewMainController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    // All three pages must be non-null, here and in the setters below; only the progress bar and
    // the progress view may be missing.
    for (WizardPage* page : {intro_, taskSelection_, configHost_}) {
        page->setMainWindowBtns(buttons);
    }
    configHost_->setPrevProgressObj(prevProgress_);
}

void SwitchViewMainController::setNextBtnResponder() {
    forward(&WizardPage::setNextBtnResponder);
}

void SwitchViewMainController::requestChangeTitle(const QString& title) {
    emit willChangeTitle(title);
}

// Takes the view off the stack without deleting it. current_ is kept, so actions still reach the
// last page, and the next showView puts a view in again.
void SwitchViewMainController::releaseView() {
    if (currentView_) {
        mainBox_->removeWidget(currentView_);
        currentView_->hide();
        currentView_ = nullptr;
    }
}

// Stacks boxes downwards with a gap of 4. A last rect with y 20 and height 30 puts the next box at
// y 54, whatever box.y() says; an empty last rect means box is the first and stays where it is.
QRect SwitchViewMainController::nextBoxRect(const QRect& box, const QRect& last) {
    if (last.isEmpty()) {
        return box;
    }
    return QRect(box.x(), last.y() + last.height() + 4, box.width(), box.height());
}

void SwitchViewMainController::displayBox(QWidget* box, const QRect& rect, bool hidden) {
    box->setGeometry(rect);
    box->setHidden(hidden);
}

void SwitchViewMainController::setHistoryObject(taskstore::HistoryAccessor* history) {
    for (WizardPage* page : {intro_, taskSelection_, configHost_}) {
        page->setHistoryObject(history);
    }
    if (progress_) {
        progress_->setHistoryObject(history);
    }
}

void SwitchViewMainController::setChartObject(wizmora::ChartCreateManager* chart) {
    for (WizardPage* page : {intro_, taskSelection_, configHost_}) {
        page->setChartObject(chart);
    }
    if (progress_) {
        progress_->setChart(chart);
    }
}

void SwitchViewMainController::setDVKObject(app::DVKOperator* dvk) {
    for (WizardPage* page : {intro_, taskSelection_, configHost_}) {
        page->setDVKObject(dvk);
    }
    if (progress_) {
        progress_->setDVKObject(dvk);
    }
}

void SwitchViewMainController::startProgress() {
    if (!progress_) {
        return;
    }
    const wizmora::TaskDataManager& task = wizmora::TaskDataManager::sharedDataManager();
    // The task's own printer name is the fallback when there is no queue manager or it has no name
    // for this printer id.
    std::string printer = task.PrinterNameForUI();
    if (const wizmora::PrinterDataManager* queues = task.PrinterDataMgr()) {
        printer = queues->PrinterNameForMainUI(task.PrinterId()).value_or(printer);
    }
    // Passing both texts in one arg call replaces them in a single pass, so a "%1" inside a
    // printer name is not taken for a placeholder.
    progress_->window()->setWindowTitle(QStringLiteral("%1 %2").arg(
        app::localizedString("WID154"), QString::fromStdString(printer)));
    wizmora::StatusDataManager::sharedDataManager().setStartProceeding();
    // Set before executeProgress, so the delegate is in place when the run starts.
    progress_->setDelegate(this);
    // The main window steps aside without its own close path: that would
    // ask whether to quit.
    if (QWidget* main = mainBox_->window(); main && main != progress_->window()) {
        main->hide();
    }
    progress_->showProgressWindow();
    progress_->executeProgress();
}

void SwitchViewMainController::cancelProgress() {
    wizmora::StatusDataManager::sharedDataManager().setCloseWindowState(false);
    if (progress_) {
        // A cancelled run is not closed here; the view is told to quit once the run ends, while
        // finishProgress closes the window at once.
        progress_->quitWhenRunEnds();
    }
}

void SwitchViewMainController::finishProgress() {
    wizmora::StatusDataManager::sharedDataManager().setCloseWindowState(true);
    if (progress_) {
        progress_->closeWindow();
    }
}

bool SwitchViewMainController::isProgressView() const {
    return progress_ && progress_->window()->isVisible();
}

} // namespace orv::wizard
