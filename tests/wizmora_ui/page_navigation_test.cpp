// The wizard's Next and Back offscreen with stand-in pages: which page and
// sub-page shows, the step label, Next's title and Return, Back's state, the
// check-box / register tab, and a configuration sub-page refusing a step.
#include "ac_param_manager.h"
#include "run_data_managers.h"
#include "scripted_interaction.h"
#include "wizmora_ui/wz_page_navigation.h"
#include "wizmora_ui/wz_page_shell.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace orv::wizard;

namespace {

class FakePage : public WizardPage {
public:
    explicit FakePage(const char* name) { view_.setObjectName(name); }
    QWidget* view() override { return &view_; }
    void nextAction() override {
        ++nexts;
        // A configuration sub-page says on every Next whether it refuses.
        orv::wizmora::StatusDataManager::sharedDataManager().setErrOrder(refuseNext);
        refuseNext = false;
    }
    void backAction() override { ++backs; }
    void selectSubPage(int subPage) override { shownSubPage = subPage; }
    void updateNameAndComment() override { ++nameUpdates; }

    QWidget view_;
    bool refuseNext = false;
    int nexts = 0;
    int backs = 0;
    int shownSubPage = -1;
    int nameUpdates = 0;
};

enum class Act { Start, StartWithoutIntro, Next, RefusedNext, Back };

struct Step {
    Act act;
    const char* page; // the view in the content box
    int subPage;      // the configuration host's sub-page (-1: not shown yet)
    const char* stepLabel;
    const char* nextTitle;
    bool nextIsDefault;
    bool backShown; // enabled and visible
    int tab;        // -1 hidden, else the tab shown
};

struct Wizard {
    QWidget window;
    QStackedWidget* box = new QStackedWidget(&window);
    FakePage intro{"intro"}, tasks{"tasks"}, config{"config"};
    SwitchViewMainController shell{box, &intro, &tasks, &config};
    PageControls controls;
    std::unique_ptr<PageNavigator> nav;

    Wizard() {
        box->setObjectName("oMainBoxView");
        auto* bottom = new QWidget(&window);
        controls = makePageControls(bottom);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(bottom);
        nav = std::make_unique<PageNavigator>(controls, &shell);
        window.show();
    }
};

void run(const std::vector<Step>& steps) {
    orv::test::uiTestApplication({"WID004", "WID165", "WID166", "WID168", "WID169", "WID175",
                                  "WID178", "WID186", "WID192", "WID197", "WID198", "WID308",
                                  "WID325"});
    auto& status = orv::wizmora::StatusDataManager::sharedDataManager();
    status.initializeMember();
    status.setShownRegBtn(true);
    Wizard w;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++ << " " << s.stepLabel);
        switch (s.act) {
        case Act::Start:
        case Act::StartWithoutIntro:
            w.nav->start(s.act == Act::Start);
            break;
        case Act::RefusedNext:
            w.config.refuseNext = true;
            [[fallthrough]];
        case Act::Next:
            QTest::mouseClick(w.controls.next, Qt::LeftButton);
            break;
        case Act::Back:
            QTest::mouseClick(w.controls.back, Qt::LeftButton);
            break;
        }
        ASSERT_TRUE(w.shell.currentView());
        EXPECT_EQ(s.page, w.box->currentWidget()->objectName());
        EXPECT_EQ(s.subPage, w.config.shownSubPage);
        EXPECT_EQ(s.stepLabel, w.window.findChild<QLabel*>("oTaskOrderLabel")->text());
        auto* next = w.window.findChild<QPushButton*>("oNextBtn");
        EXPECT_EQ(s.nextTitle, next->text());
        EXPECT_EQ(s.nextIsDefault, next->isDefault()) << "Return on Next";
        auto* back = w.window.findChild<QPushButton*>("oBackBtn");
        EXPECT_EQ(s.backShown, back->isEnabled());
        EXPECT_EQ(s.backShown, back->isVisible());
        auto* tab = w.window.findChild<QStackedWidget*>("oRegChkTabView");
        EXPECT_EQ(s.tab, tab->isVisible() ? tab->currentIndex() : -1);
        EXPECT_FALSE(status.isErrOrder()) << "a refusal is cleared once handled";
    }
}

} // namespace

TEST(WizardNavigation, ThroughEveryPageAndBackWithARefusedStep) {
    run({
        {Act::Start, "intro", -1, "WID325", "WID198", true, false, 0},
        {Act::Next, "tasks", -1, "1 / 5 WID175", "WID166", true, true, -1},
        {Act::Next, "config", 0, "2 / 5  WID178", "WID166", true, true, -1},
        {Act::RefusedNext, "config", 0, "2 / 5  WID178", "WID166", true, true, -1},
        {Act::Next, "config", 1, "3 / 5  WID186", "WID166", true, true, -1},
        {Act::Next, "config", 2, "4 / 5  WID192", "WID004", true, true, 1},
        {Act::Next, "config", 2, "4 / 5  WID192", "WID004", true, true, 1},
        {Act::Back, "config", 1, "3 / 5  WID186", "WID166", true, true, -1},
        {Act::Back, "config", 0, "2 / 5  WID178", "WID166", true, true, -1},
        {Act::Back, "tasks", 0, "1 / 5 WID175", "WID166", true, true, -1},
        {Act::Back, "intro", 0, "WID325", "WID198", true, false, 0},
    });
}

TEST(WizardNavigation, WithoutTheIntroPageBackEndsAtTaskSelection) {
    run({
        {Act::StartWithoutIntro, "tasks", -1, "1 / 5 WID175", "WID166", true, false, -1},
        {Act::Next, "config", 0, "2 / 5  WID178", "WID166", true, true, -1},
        {Act::Back, "tasks", 0, "1 / 5 WID175", "WID166", true, false, -1},
    });
    EXPECT_TRUE(orv::wizmora::StatusDataManager::sharedDataManager().isFavorite());
}

TEST(WizardNavigation, BoxesStackFourPointsApart) {
    const QRect box(10, 0, 200, 50);
    EXPECT_EQ(box, SwitchViewMainController::nextBoxRect(box, QRect()));
    EXPECT_EQ(QRect(10, 84, 200, 50),
              SwitchViewMainController::nextBoxRect(box, QRect(10, 20, 200, 60)));
}

// The check box stores whether the intro page opens the next wizard, but only
// while the intro page is shown.
TEST(WizardNavigation, IntroCheckBoxStoresTheFirstViewSetting) {
    orv::test::uiTestApplication();
    orv::wizmora::StatusDataManager::sharedDataManager().initializeMember();
    Wizard w;
    const orv::app::ExternalParamManager params;
    w.nav->start(true);
    auto* check = w.window.findChild<QCheckBox*>("oNotShowViewChkBtn");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(params.isDisplayWizardTopView());
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(params.isDisplayWizardTopView());
    w.nav->nextAction(); // task selection: the box is hidden and changes nothing
    check->setChecked(true);
    w.nav->hideOrderInfoView();
    EXPECT_TRUE(params.isDisplayWizardTopView());
}

// On the task selection page the task name under the pages comes from the
// task the page has chosen whenever the labels are set, so a stored task's
// changed name shows; a new task keeps the "new task" title.
TEST(WizardNavigation, TaskSelectionLabelAsksThePageForTheChosenTaskName) {
    orv::test::uiTestApplication({"WID168", "WID169"});
    auto& status = orv::wizmora::StatusDataManager::sharedDataManager();
    for (const bool newTask : {false, true}) {
        SCOPED_TRACE(newTask ? "new task" : "stored task");
        status.initializeMember();
        status.setNewTask(newTask);
        Wizard w;
        w.nav->start(true);
        EXPECT_EQ(w.tasks.nameUpdates, 0) << "the intro page has no task name";
        w.nav->nextAction(); // onto the task selection page
        w.nav->nextAction(); // onto the configuration pages
        EXPECT_EQ(w.tasks.nameUpdates, newTask ? 0 : 1);
        w.nav->backAction(); // back on the task selection page
        EXPECT_EQ(w.tasks.nameUpdates, newTask ? 0 : 2);
        EXPECT_EQ(w.intro.nameUpdates + w.config.nameUpdates, 0) << "only the task page is asked";
        EXPECT_EQ(w.controls.taskName->text(), newTask ? "WID168" : "");
    }
}
