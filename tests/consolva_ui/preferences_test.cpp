// The preferences panel offscreen: the drying-time range check on closing,
// the standard buttons, the hidden verification row, what is stored in the
// shared domain and what a fresh showing reads back from it.
#include "ac_param_manager.h"
#include "consolva_ui/cv_preferences.h"
#include "scripted_interaction.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <fstream>

using namespace orv::consolva;
using orv::app::ExternalParamManager;
using orv::test::ScriptedInteraction;
using orv::test::Shown;

namespace {

// Drives the preferences panel through its named controls and compares the result with what a
// newly made parameter manager reads. Before each case the fixture stores known values and then
// shows the panel, which loads them. Closing is the step that checks the drying time and stores
// the controls, and it does so only with a delegate set. File panels, alerts and sounds go through
// the scripted interaction, which supplies the answers and records what was shown.
const QStringList kKeys = {"WID068", "WID073", "WID081", "WID405", "WID615"};

struct Preferences : ::testing::Test {
    void SetUp() override {
        orv::test::uiTestApplication(kKeys);
        // Every case starts from the built-in values.
        const ExternalParamManager p;
        p.setIsMiliUnitType(true);
        // The argument true asks for the built-in value and false for the stored one, so this line
        // puts the default into the store.
        p.setDryingFunMaxTime(p.dryingFunMaxTime(true));
        // The four setters share one signature, so a loop over member pointers turns every
        // notification off.
        for (auto set : {&ExternalParamManager::setIsCompleateNotifyForCalibration,
                         &ExternalParamManager::setIsCompleateNotifyForColorCheck,
                         &ExternalParamManager::setIsCompleateNotifyForMeasure,
                         &ExternalParamManager::setIsCompleateNotifyForVerify}) {
            (p.*set)(false);
        }
        // A path that names no file and is expected to differ from the standard sounds, so a case
        // can tell an untouched value from a restored one.
        for (auto set : {&ExternalParamManager::setWavFilePathForCalibration,
                         &ExternalParamManager::setWavFilePathForColorCheck,
                         &ExternalParamManager::setWavFilePathForMeasure,
                         &ExternalParamManager::setWavFilePathForVerify}) {
            (p.*set)("/sounds/user.wav");
        }
        // Set before any closing, because a panel without a delegate closes without checking or
        // storing. The counter shows how often the delegate was told.
        panel.setDelegate([this] { ++closedTold; });
        // Comes after all the setters, since the controls take their values from the store at this
        // moment.
        panel.showPrefPanel();
    }
    // Hiding bypasses the close event. The range case ends with a refused text still in the field,
    // and closing here would raise the alert again.
    void TearDown() override { panel.hide(); }

    // Finds a control by its object name and reports the name when there is none. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    template <class T>
    T* child(const char* name) {
        T* c = panel.findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
    QLineEdit* drying() { return child<QLineEdit>("oDryingTimeTxtField"); }

    // Declared before the panel, so it is built first and destroyed last and is there for the
    // panel's whole life.
    ScriptedInteraction ui;
    PreferenceViewController panel;
    int closedTold = 0;
};

TEST_F(Preferences, DryingTimeRangeOnClosing) {
    const ExternalParamManager p;
    const int min = p.dryingFunMaxTimeMin();
    const int max = p.dryingFunMaxTimeMax();
    // Both ends of the range are accepted; one step outside either end and an empty field are
    // refused.
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {QString::number(min), true},      {QString::number(max), true},
        {QString::number(max + 1), false}, {QString(), false},
        {QString::number(min - 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A known stored value, put back for each row, which a refused closing has to leave alone.
        p.setDryingFunMaxTime(7);
        // Drops the alert of an earlier refused row, so that exactly one is expected below.
        ui.clear();
        panel.showPrefPanel();
        // Starts on the first tab, so that ending on index 2 after a refusal shows that the panel
        // itself brought the drying-time tab forward.
        child<QTabWidget>("oPrefTabView")->setCurrentIndex(0);
        drying()->setText(c.text);
        // QWidget::close() returns false when the close event is ignored, which is how a refusal
        // becomes visible here.
        EXPECT_EQ(c.accepted, panel.close());
        EXPECT_EQ(!c.accepted, panel.isVisible());
        if (c.accepted) {
            // A new manager is asked, so the number comes from the store and not from the panel.
            EXPECT_EQ(c.text.toInt(), ExternalParamManager().dryingFunMaxTime(false));
            EXPECT_TRUE(ui.alertTexts().isEmpty());
        } else {
            EXPECT_EQ(7, ExternalParamManager().dryingFunMaxTime(false)) << "nothing stored";
            EXPECT_EQ((QStringList{"WID615"}), ui.alertTexts());
            EXPECT_EQ(2, child<QTabWidget>("oPrefTabView")->currentIndex());
        }
    }
}

TEST_F(Preferences, NotifyStandardStoresDefaultsAndNeverTheVerificationRow) {
    const ExternalParamManager p;
    child<QCheckBox>("oCalibChkBtn")->setChecked(true);
    ui.answerPanels({{QDialog::Accepted, "/sounds/verify.wav"}});
    // The row's check box is hidden and cannot be clicked, so the panel's methods are called
    // directly.
    panel.setIsSound(PreferenceViewController::kVerifyRow);
    panel.openSoundFile(PreferenceViewController::kVerifyRow);
    // The panel does hold the chosen file, which gives the later check on the stored path its
    // meaning.
    EXPECT_EQ("/sounds/verify.wav", panel.soundPath(PreferenceViewController::kVerifyRow));
    EXPECT_TRUE(child<QCheckBox>("oColorVerifyChkBtn")->isHidden());

    child<QPushButton>("oNotifyStdBtn")->click();
    ASSERT_TRUE(panel.close());
    EXPECT_EQ(1, closedTold);
    const ExternalParamManager after;
    // The expected side reads the built-in value and the other side the stored one, so equality
    // means the standard was written over "/sounds/user.wav".
    EXPECT_EQ(p.wavFilePathForCalibration(true), after.wavFilePathForCalibration(false));
    EXPECT_EQ(p.wavFilePathForColorCheck(true), after.wavFilePathForColorCheck(false));
    EXPECT_EQ(p.wavFilePathForMeasure(true), after.wavFilePathForMeasure(false));
    EXPECT_EQ(p.isCompleateNotifyForCalibration(true),
              after.isCompleateNotifyForCalibration(false));
    EXPECT_EQ(p.isCompleateNotifyForMeasure(true), after.isCompleateNotifyForMeasure(false));
    // Still the path from the set-up, although the panel held "/sounds/verify.wav" when it closed.
    EXPECT_EQ("/sounds/user.wav", after.wavFilePathForVerify(false));
    EXPECT_FALSE(after.isCompleateNotifyForVerify(false));
}

TEST_F(Preferences, ShowingReadsTheSharedDomainAndClosingRewritesWhatIsShown) {
    // Another program changes the values while the panel is hidden.
    panel.hide();
    const ExternalParamManager other;
    other.setIsMiliUnitType(false);
    other.setDryingFunMaxTime(33);
    other.setIsCompleateNotifyForMeasure(true);
    other.setWavFilePathForMeasure("/sounds/done.wav");
    panel.showPrefPanel();
    EXPECT_TRUE(panel.isPrefPanelShown());
    // The buttons are taken by position: index 0 is the millimetre choice and index 1 the other
    // unit.
    EXPECT_TRUE(panel.findChildren<QRadioButton*>()[1]->isChecked());
    EXPECT_EQ("33", drying()->text());
    // The field shows the file name alone. The full path has to survive inside the panel, as the
    // check after closing confirms.
    EXPECT_EQ("done.wav", child<QLineEdit>("oMeasureTxtField")->text());
    // A row's file button follows its notification: measurement was switched on above, calibration
    // is still off from the set-up.
    EXPECT_TRUE(child<QPushButton>("oRefMeasureBtn")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("oRefCalibrationBtn")->isEnabled());

    // Only the unit changes; the rest is written back as shown.
    panel.findChildren<QRadioButton*>()[0]->setChecked(true);
    ASSERT_TRUE(panel.close());
    const ExternalParamManager after;
    EXPECT_TRUE(after.isMiliUnitType(false));
    EXPECT_EQ(33, after.dryingFunMaxTime(false));
    EXPECT_EQ("/sounds/done.wav", after.wavFilePathForMeasure(false));
    EXPECT_TRUE(after.isCompleateNotifyForMeasure(false));

    // The standard buttons change the controls only.
    panel.showPrefPanel();
    child<QPushButton>("oDryingStdBtn")->click();
    EXPECT_EQ(QString::number(after.dryingFunMaxTime(true)), drying()->text());
    // The field already shows the standard time, but the store keeps 33 because nothing has been
    // closed yet.
    EXPECT_EQ(33, ExternalParamManager().dryingFunMaxTime(false));
}

TEST_F(Preferences, TestSoundPlaysAnExistingFileOrWarns) {
    const std::string wav = orv::test::makeTempDir("wav") + "/ding.wav";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // panel looks for it. Four bytes are enough, as the sound is only recorded.
    std::ofstream(wav) << "RIFF";
    ui.answerPanels({{QDialog::Accepted, QString::fromStdString(wav)}});
    // The row is switched on first, because clicking a disabled button does nothing.
    child<QCheckBox>("oColorCheckChkBtn")->setChecked(true);
    child<QPushButton>("oRefColorCheckBtn")->click();
    child<QPushButton>("oTestColorCheckBtn")->click();
    child<QCheckBox>("oCalibChkBtn")->setChecked(true);
    child<QPushButton>("oTestCalibrationBtn")->click(); // "/sounds/user.wav" is missing
    // Two test clicks give one sound and one alert: the existing file is played, the missing one
    // is reported.
    const auto sounds = ui.shown(Shown::Kind::Sound);
    ASSERT_EQ(1u, sounds.size());
    EXPECT_EQ(QString::fromStdString(wav), sounds[0].text);
    EXPECT_EQ((QStringList{"WID081"}), ui.alertTexts());
    // A failed test leaves the row's path as it was.
    EXPECT_EQ("/sounds/user.wav", panel.soundPath(PreferenceViewController::kCalibrationRow));
    const auto panels = ui.shown(Shown::Kind::OpenPanel);
    ASSERT_EQ(1u, panels.size());
    // For a file panel the record's buttons hold the file types it offers.
    EXPECT_EQ((QStringList{"wav"}), panels[0].buttons);
}

TEST_F(Preferences, WithoutADelegateNothingIsStored) {
    // Unlike the fixture's panel, this one is never given a delegate. The cleared time field would
    // otherwise keep it open with WID615.
    PreferenceViewController lone;
    lone.showPrefPanel();
    lone.findChild<QLineEdit*>("oDryingTimeTxtField")->setText("");
    EXPECT_TRUE(lone.close());
    EXPECT_TRUE(ui.alertTexts().isEmpty());
}

} // namespace
