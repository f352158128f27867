/*
 * Keeps the wizard's position as a main page plus a sub-page and drives the shared Back and Next
 * buttons from it. Next and Back change the position, pass the action to the shell while it still
 * holds the page being left, then show the new page and its labels. A configuration sub-page can
 * refuse to be left through the error flag in StatusDataManager. start sets the opening position
 * and the button titles before the user's first click.
 */
#include "wizmora_ui/wz_page_navigation.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "run_data_managers.h"
#include "wizmora_ui/wz_page_shell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace orv::wizard {
namespace {

using app::localizedString;

wizmora::StatusDataManager& status() {
    return wizmora::StatusDataManager::sharedDataManager();
}

// Hands the same pointer back, so a control can be created, named and stored in one expression.
template <class W>
W* named(W* widget, const char* outlet) {
    widget->setObjectName(QLatin1String(outlet));
    return widget;
}

} // namespace

PageControls makePageControls(QWidget* parent) {
    PageControls c;
    c.taskName = named(new QLabel(parent), "oTaskNameLabel");
    c.taskOrder = named(new QLabel(parent), "oTaskOrderLabel");
    c.help = named(new QPushButton(QStringLiteral("?"), parent), "oHelpBtn");
    // A tab view without tabs: one of its two items shows at a time.
    c.regChkTab = named(new QStackedWidget(parent), "oRegChkTabView");
    c.regChkTab->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    c.notShowView = named(new QCheckBox(c.regChkTab), "oNotShowViewChkBtn");
    c.regFavorite = named(new QPushButton(c.regChkTab), "oRegFavoriteBtn");
    // The order of these two calls fixes the indexes used later: 0 shows the check box, 1 the
    // favourite button.
    c.regChkTab->addWidget(c.notShowView);
    c.regChkTab->addWidget(c.regFavorite);
    c.back = named(new QPushButton(parent), "oBackBtn");
    c.next = named(new QPushButton(parent), "oNextBtn");
    // A hidden Back keeps its place, as a transparent button would.
    QSizePolicy keep = c.back->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    c.back->setSizePolicy(keep);
    auto* row = new QHBoxLayout;
    row->addWidget(c.help);
    row->addWidget(c.regChkTab);
    row->addStretch();
    row->addWidget(c.taskOrder);
    row->addWidget(c.back);
    row->addWidget(c.next);
    // Built on parent, so it becomes the parent's layout; adding the row to it gives the row its
    // owner too.
    auto* column = new QVBoxLayout(parent);
    column->addWidget(c.taskName);
    column->addLayout(row);
    return c;
}

PageNavigator::PageNavigator(const PageControls& controls, SwitchViewMainController* shell,
                             QObject* parent)
    : QObject(parent), c_(controls), shell_(shell) {
    connect(c_.next, &QPushButton::clicked, this, &PageNavigator::nextAction);
    connect(c_.back, &QPushButton::clicked, this, &PageNavigator::backAction);
    // Help and favourite do not move the position, so they go straight to the shell.
    connect(c_.help, &QPushButton::clicked, shell_, &SwitchViewMainController::helpAction);
    connect(c_.regFavorite, &QPushButton::clicked, shell_,
            &SwitchViewMainController::favoriteAction);
    // clicked comes only from the user, so the setChecked call in start does not write the
    // setting.
    connect(c_.notShowView, &QCheckBox::clicked, this, &PageNavigator::hideOrderInfoView);
    // Pages read this list by position, with Next at 0 and Back at 1, so the order must stay.
    shell_->setMainWindowBtns({c_.next, c_.back, c_.notShowView, c_.regFavorite});
}

// An id outside 0 to 2 falls back to 0, which also keeps the index into kSubPageNames in range: 3
// gives 0.
int PageNavigator::measureOrder(int subViewId) {
    static constexpr int kOrder[] = {0, 1, 2};
    return subViewId >= 0 && subViewId < 3 ? kOrder[subViewId] : 0;
}

void PageNavigator::setBackShown(bool shown) {
    c_.back->setEnabled(shown);
    c_.back->setVisible(shown);
}

void PageNavigator::titleNextAsStart() {
    c_.next->setText(localizedString("WID198"));
    c_.next->setDefault(true);
    c_.next->setFocus();
}

// Without the intro the wizard opens on the task selection page. The check box shows the opposite
// of showOrderInfo because its text is about not showing the intro again.
void PageNavigator::start(bool showOrderInfo) {
    isShowOrderInfo_ = showOrderInfo;
    c_.back->setText(localizedString("WID165"));
    c_.notShowView->setText(localizedString("WID197"));
    c_.notShowView->setChecked(!showOrderInfo);
    setBackShown(false);
    if (showOrderInfo) {
        mainViewId_ = kIntroPage;
        titleNextAsStart();
        c_.regChkTab->setCurrentIndex(0);
        c_.regChkTab->show();
    } else {
        mainViewId_ = kTaskSelectionPage;
        c_.next->setText(localizedString("WID166"));
        c_.next->setDefault(true);
        c_.next->setFocus();
        c_.regChkTab->hide();
        status().setFavorite(true);
    }
    subViewId_ = 0;
    // The last sub-page index, not a count: the sub-pages are 0, 1 and 2.
    maxSubViewCnt_ = 2;
    showPage();
    switchLabel();
}

void PageNavigator::showPage() {
    shell_->selectViewController(mainViewId_,
                                 mainViewId_ == kConfigurationPage ? measureOrder(subViewId_) : 0);
}

void PageNavigator::nextAction() {
    if (mainViewId_ < kConfigurationPage) {
        ++mainViewId_;
        // The shell changes its current page only in showPage, so this still reaches the old page
        // although mainViewId_ has moved on.
        shell_->nextAction(); // the page being left
        switchLabel();
        showPage();
        setBackShown(true);
        if (mainViewId_ == kTaskSelectionPage) {
            c_.regChkTab->hide();
            c_.next->setText(localizedString("WID166"));
        }
        return;
    }
    if (subViewId_ < maxSubViewCnt_) {
        ++subViewId_;
        // Cleared first, so a refusal left over from an earlier step cannot block this one.
        status().setErrOrder(false);
        shell_->nextAction(); // the sub-page being left says whether it refuses
        if (status().isErrOrder()) {
            // The refusing page is still on show, so putting the counter back is enough and
            // nothing is redrawn.
            --subViewId_;
            status().setErrOrder(false);
            return;
        }
        setBackShown(true);
        // On the last sub-page the area that held the check box offers the favourite button, if
        // the status allows it.
        if (subViewId_ == maxSubViewCnt_ && status().isShownRegBtn()) {
            c_.regChkTab->setCurrentIndex(1);
            c_.regChkTab->show();
            c_.next->setText(localizedString("WID004"));
            c_.regFavorite->setText(localizedString("WID308"));
            c_.regFavorite->adjustSize();
        }
        switchLabel();
        showPage();
        return;
    }
    // Next on the summary page starts the run; the page stays.
    shell_->nextAction();
    switchLabel();
    showPage();
}

void PageNavigator::backAction() {
    if (subViewId_ > 0) {
        // The comparison uses the value before the decrement: leaving sub-page 2 hides the
        // favourite button and makes 1 the current one.
        if (subViewId_-- == maxSubViewCnt_) {
            c_.regChkTab->hide();
        }
        // The last sub-page may have changed this title, so each step back sets the usual one
        // again.
        c_.next->setText(localizedString("WID166"));
        shell_->backAction();
        showPage();
        switchLabel();
        return;
    }
    if (mainViewId_ > 0) {
        --mainViewId_;
    }
    // With the intro skipped, the task selection page is the first one and has nothing to go back
    // to.
    if (mainViewId_ == kTaskSelectionPage && !isShowOrderInfo_) {
        setBackShown(false);
    }
    if (mainViewId_ == kIntroPage) {
        titleNextAsStart();
        setBackShown(false);
        c_.regChkTab->setCurrentIndex(0);
        c_.regChkTab->show();
    }
    shell_->backAction();
    showPage();
    switchLabel();
}

void PageNavigator::hideOrderInfoView() {
    if (mainViewId_ == kIntroPage) {
        // The setting says whether to show the intro, so a ticked box stores false.
        app::ExternalParamManager().setDisplayWizardTopView(!c_.notShowView->isChecked());
    }
}

void PageNavigator::switchLabel() {
    static const char* const kSubPageNames[] = {"WID178", "WID186", "WID192"};
    switch (mainViewId_) {
    case kIntroPage:
        c_.taskName->clear();
        c_.taskOrder->setText(localizedString("WID325"));
        break;
    case kTaskSelectionPage:
        // A stored task's name comes from the task selection page, so a
        // name changed on a later page does not stay once the user is back.
        if (status().isNewTask()) {
            c_.taskName->setText(
                app::keyedText(QStringLiteral("WID168"), localizedString("WID169")));
        } else {
            shell_->updateNameAndComment();
        }
        c_.taskOrder->setText(
            QStringLiteral("1 / %1 %2").arg(kStepCount).arg(localizedString("WID175")));
        break;
    default:
        // Task selection is step 1, so the sub-pages start at step 2: sub-page 0 shows 2 and
        // sub-page 2 shows 4.
        c_.taskOrder->setText(QStringLiteral("%1 / %2  %3")
                                  .arg(subViewId_ + 2)
                                  .arg(kStepCount)
                                  .arg(localizedString(kSubPageNames[measureOrder(subViewId_)])));
        break;
    }
}

} // namespace orv::wizard
