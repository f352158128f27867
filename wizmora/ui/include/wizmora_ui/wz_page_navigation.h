// The wizard's page order driven from Next and Back: intro, task selection,
// then the configuration's three sub-pages; a sub-page may refuse a step
// (StatusDataManager isErrOrder); the buttons' titles, Return on Next, Back's
// state, the check-box / register tab and the title and step labels follow.
#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace orv::wizard {

class SwitchViewMainController;

// The main window's controls below the content box, by outlet name.
struct PageControls {
    QPushButton* next = nullptr;         // oNextBtn
    QPushButton* back = nullptr;         // oBackBtn
    QPushButton* help = nullptr;         // oHelpBtn
    QStackedWidget* regChkTab = nullptr; // oRegChkTabView: 0 check box, 1 register button
    QCheckBox* notShowView = nullptr;    // oNotShowViewChkBtn
    QPushButton* regFavorite = nullptr;  // oRegFavoriteBtn
    QLabel* taskOrder = nullptr;         // oTaskOrderLabel: the step label
    QLabel* taskName = nullptr;          // oTaskNameLabel: the title label
};

// Makes the controls as children of `parent`, laid out in one row.
PageControls makePageControls(QWidget* parent);

class PageNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepCount = 5;

    PageNavigator(const PageControls& controls, SwitchViewMainController* shell,
                  QObject* parent = nullptr);

    // The first page: the intro page when `showOrderInfo`, else task
    // selection.
    void start(bool showOrderInfo);
    void nextAction();
    void backAction();
    // The intro check box: stores whether the intro page is shown next time.
    void hideOrderInfoView();

    int mainViewId() const { return mainViewId_; }
    int subViewId() const { return subViewId_; }

    // The sub-page that sub-page step `subViewId` shows.
    static int measureOrder(int subViewId);

private:
    void switchLabel();
    void showPage();
    void setBackShown(bool shown);
    void titleNextAsStart();

    PageControls c_;
    SwitchViewMainController* shell_;
    int mainViewId_ = 0;
    int subViewId_ = 0;
    int maxSubViewCnt_ = 2;
    bool isShowOrderInfo_ = true;
};

} // namespace orv::wizard
