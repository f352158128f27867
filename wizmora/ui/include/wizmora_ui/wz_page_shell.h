// The wizard's page shell: one page view at a time in the content box, the
// main window's actions forwarded to the page on show, and the stacking of
// summary boxes the task selection and summary pages use.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QAbstractButton;
class QProgressBar;
class QStackedWidget;
class QWidget;

namespace orv::app {
class DVKOperator;
}
namespace orv::taskstore {
class HistoryAccessor;
}
namespace orv::wizmora {
class ChartCreateManager;
}

namespace orv::wizard {

class ProgressViewController;

// A page as the shell and the navigation drive it. A page that does not
// handle an action keeps the default, which does nothing.
class WizardPage {
public:
    virtual ~WizardPage() = default;
    virtual QWidget* view() = 0;
    virtual void nextAction() {}
    virtual void backAction() {}
    virtual void helpAction() {}
    virtual void favoriteAction() {}
    // The task selection page: titles the window with the chosen task's
    // name and shows its comment.
    virtual void updateNameAndComment() {}
    // Next, Back, the intro check box and the register-favourite button.
    virtual void setMainWindowBtns(const QList<QAbstractButton*>& buttons) { (void)buttons; }
    // Builds the page's tab order from Next.
    virtual void setNextBtnResponder() {}
    // The configuration host: shows one of its sub-pages (0 print settings,
    // 1 measurement settings, 2 summary).
    virtual void selectSubPage(int subPage) { (void)subPage; }
    // The shared objects the shell hands to every page (none owned).
    virtual void setHistoryObject(taskstore::HistoryAccessor* history) { (void)history; }
    virtual void setChartObject(wizmora::ChartCreateManager* chart) { (void)chart; }
    virtual void setDVKObject(app::DVKOperator* dvk) { (void)dvk; }
    // The main window's busy indicator of the preview (the configuration
    // host shows it while the preview is rebuilt).
    virtual void setPrevProgressObj(QProgressBar* progress) { (void)progress; }
    // Called each time the shell puts the page on show (the task selection
    // page reloads its lists and selects the new task then).
    virtual void willShow() {}
};

enum PageId { kIntroPage = 0, kTaskSelectionPage = 1, kConfigurationPage = 2 };

// The main window's busy indicator of the preview ("oPrevProgressIndicator"):
// a small bar without an end, hidden while stopped, keeping its place in the
// layout so that showing it moves nothing.
QProgressBar* makePrevProgressIndicator(QWidget* parent);

class SwitchViewMainController : public QObject {
    Q_OBJECT
public:
    // `mainBox` is the content box (objectName "oMainBoxView");
    // `prevProgress` the preview's busy indicator, hidden here and handed to
    // the configuration host with the main window's buttons. Neither they
    // nor the pages are owned.
    SwitchViewMainController(QStackedWidget* mainBox, WizardPage* intro, WizardPage* taskSelection,
                             WizardPage* configHost, QProgressBar* prevProgress = nullptr,
                             QObject* parent = nullptr);

    // Shows page `page` (0-2); on the configuration page `subViewId`, already
    // mapped to a sub-page. Any other page does nothing.
    void selectViewController(int page, int subViewId);

    // Forwarded to the page on show.
    void nextAction();
    void backAction();
    void helpAction();
    void favoriteAction();
    // The task selection page's, whichever page is on show.
    void updateNameAndComment();
    // Hands the buttons to the pages, and the preview's busy indicator to the
    // configuration host.
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons);
    void setNextBtnResponder();
    // Asks the application controller to retitle the window with `title`.
    void requestChangeTitle(const QString& title);
    // Takes the page view out of the content box.
    void releaseView();

    // ---- the progress window
    // The progress controller (not owned).
    void setProgressController(ProgressViewController* progress) { progress_ = progress; }
    // The shared objects, handed to the pages and the progress controller.
    void setHistoryObject(taskstore::HistoryAccessor* history);
    void setChartObject(wizmora::ChartCreateManager* chart);
    void setDVKObject(app::DVKOperator* dvk);
    // The summary page's start: the main window gives way to the progress
    // window, titled with the printer, and the run starts.
    void startProgress();
    // The application ends without its quit question; a run still going is
    // waited for first, so it is stored in the history.
    void cancelProgress();
    // A quit during a run: the progress window's close path, with its stop
    // question.
    void finishProgress();
    bool isProgressView() const;

    WizardPage* currentController() const { return current_; }
    QWidget* currentView() const { return currentView_; }

    // Box layout in top-down coordinates: a box goes 4 points below the last
    // one; with no last box it keeps its own rectangle.
    static QRect nextBoxRect(const QRect& box, const QRect& last);
    static void displayBox(QWidget* box, const QRect& rect, bool hidden);

signals:
    void willChangeTitle(const QString& title);

private:
    void showView(QWidget* view);
    void forward(void (WizardPage::*action)());

    QStackedWidget* mainBox_;
    WizardPage* intro_;
    WizardPage* taskSelection_;
    WizardPage* configHost_;
    QProgressBar* prevProgress_;
    WizardPage* current_ = nullptr;
    QWidget* currentView_ = nullptr;
    ProgressViewController* progress_ = nullptr;
};

} // namespace orv::wizard
