// What the programs show the user goes through one replaceable object: a
// scripted stand-in sees every alert, panel, help page, sound and step back,
// and answers them. And the built suite can stand in for a program's bundle.
#include "ac_app_context.h"
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_plugin_table.h"
#include "ac_text_fields.h"
#include "ac_user_interaction.h"
#include "scripted_interaction.h"
#include "suite_bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>

using namespace orv;
using namespace orv::app;
using orv::test::ScriptedInteraction;
using orv::test::Shown;
namespace fs = std::filesystem;

namespace {

// Button labels below are compared with these keys, so a test that checks them calls this first.
void qtApp() {
    test::uiTestApplication({"WID004", "WID005", "WID006", "WID007", "WID008"});
}

} // namespace

TEST(ScriptedAlert, RecordsTypeButtonsStyleAndAnswersFromTheScript) {
    qtApp();
    // Types 0 to 2 have one button and 3 to 6 have two; the style depends on the type as well.
    // Types outside that range, here 7 and -1, look like type 0. The answers 1000 and 1001 stand
    // for the first and second button.
    const struct {
        int32_t type;
        int64_t scripted; // 0: no scripted answer
        QStringList buttons;
        AlertStyle style;
        int64_t expected;
    } cases[] = {
        {0, 0, {"WID004"}, AlertStyle::Informational, 1000},
        {1, 1001, {"WID004"}, AlertStyle::Warning, 1000}, // one button answers only 1000
        {2, 0, {"WID004"}, AlertStyle::Critical, 1000},
        {3, 1001, {"WID005", "WID006"}, AlertStyle::Informational, 1001},
        {4, 1000, {"WID004", "WID008"}, AlertStyle::Informational, 1000},
        {5, 1001, {"WID007", "WID008"}, AlertStyle::Warning, 1001},
        {6, 0, {"WID007", "WID008"}, AlertStyle::Critical, 1000},
        {7, 0, {"WID004"}, AlertStyle::Informational, 1000},
        {-1, 1001, {"WID004"}, AlertStyle::Informational, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ScriptedInteraction ui;
        if (c.scripted) {
            ui.answerAlerts({c.scripted});
        }
        EXPECT_EQ(c.expected, ErrorMessageDialog::displayErrorMessage("WID081", c.type));
        const auto alerts = ui.shown(Shown::Kind::Alert);
        ASSERT_EQ(1u, alerts.size());
        EXPECT_EQ("WID081", alerts[0].text);
        EXPECT_EQ(c.type, alerts[0].type);
        EXPECT_EQ(c.buttons, alerts[0].buttons);
        EXPECT_EQ(c.style, alerts[0].style);
    }
}

TEST(ScriptedAlert, AnswersInScriptOrderThenTheDefaultButton) {
    qtApp();
    ScriptedInteraction ui;
    ui.answerAlerts({kAlertSecondButtonReturn, kAlertFirstButtonReturn});
    std::vector<int64_t> answers;
    for (int i = 0; i < 3; ++i) {
        // Type 3 is used because it has two buttons; on a one-button alert the scripted 1001 would
        // come back as 1000. The third call finds the script empty and gets the first button.
        answers.push_back(ErrorMessageDialog::displayErrorMessage(QString::number(i), 3));
    }
    EXPECT_EQ((std::vector<int64_t>{1001, 1000, 1000}), answers);
    EXPECT_EQ(QStringList({"0", "1", "2"}), ui.alertTexts());
}

TEST(ScriptedPanels, RecordWhatWasOfferedAndHandBackTheScriptedPath) {
    qtApp();
    ScriptedInteraction ui;
    // Open and save panels draw from the same queue, so the answers must be listed in the order of
    // the calls below.
    ui.answerPanels({{QDialog::Accepted, "/data/done.wav"},
                     {QDialog::Rejected, {}},
                     {QDialog::Accepted, "/data/result.txt"}});
    QFileDialog panel;
    // A marker value, which shows whether a call wrote to the caller's string or left it alone.
    QString chosen = "unchanged";
    EXPECT_EQ(QDialog::Accepted, runModalWithExts(panel, {"wav"}, "/sounds", &chosen));
    EXPECT_EQ("/data/done.wav", chosen);
    chosen = "unchanged";
    EXPECT_EQ(QDialog::Rejected, runModalWithExts(panel, {}, {}, &chosen));
    EXPECT_EQ("unchanged", chosen) << "a cancelled panel chooses nothing";
    EXPECT_EQ(QDialog::Accepted, runModalWithPath(panel, "/out", "result.txt", &chosen));
    EXPECT_EQ("/data/result.txt", chosen);
    // The path argument may be omitted. With no answer left the panel counts as cancelled, yet the
    // call is still recorded, which makes four entries.
    EXPECT_EQ(QDialog::Rejected, runModalWithExts(panel, {"csv"}, {})) << "script used up";

    const auto shown = ui.shown();
    ASSERT_EQ(4u, shown.size());
    EXPECT_EQ(Shown::Kind::OpenPanel, shown[0].kind);
    EXPECT_EQ("/sounds", shown[0].text);
    // Panel records reuse the alert fields: `text` holds the folder, `buttons` the extensions and
    // `anchor` the suggested file name.
    EXPECT_EQ(QStringList({"wav"}), shown[0].buttons);
    EXPECT_EQ(Shown::Kind::SavePanel, shown[2].kind);
    EXPECT_EQ("/out", shown[2].text);
    EXPECT_EQ("result.txt", shown[2].anchor);
    EXPECT_FALSE(panel.isVisible()) << "the scripted panel never opens the real one";
}

TEST(ScriptedHelpSoundAndDeactivate, AreRecordedInOrder) {
    qtApp();
    const std::string dir = test::makeTempDir("sound");
    const std::string wav = dir + "/done.wav";
    std::ofstream(wav) << "RIFF";
    ScriptedInteraction ui;
    // A status other than 0 makes GotoHelpPage raise an alert after the help request, which is why
    // the second record is an alert.
    ui.setHelpStatus(-43);
    EXPECT_EQ(-43, HelpOperator::GotoHelpPage("measure.html", "step2"));
    // A missing file and an empty path are turned down before they reach the interaction object,
    // so neither call leaves a record.
    EXPECT_FALSE(playSoundFile(QString::fromStdString(dir + "/missing.wav")));
    EXPECT_FALSE(playSoundFile(QString()));
    EXPECT_TRUE(playSoundFile(QString::fromStdString(wav)));
    deactivateApplication();

    const auto shown = ui.shown();
    // The four are the help request, its alert, the one sound that exists and the deactivation.
    ASSERT_EQ(4u, shown.size()) << "a missing sound file plays nothing";
    EXPECT_EQ(Shown::Kind::Help, shown[0].kind);
    EXPECT_EQ("measure.html", shown[0].text);
    EXPECT_EQ("step2", shown[0].anchor);
    EXPECT_EQ(Shown::Kind::Alert, shown[1].kind) << "the page not opened is told";
    EXPECT_EQ(Shown::Kind::Sound, shown[2].kind);
    EXPECT_EQ(QString::fromStdString(wav), shown[2].text);
    EXPECT_EQ(Shown::Kind::Deactivate, shown[3].kind);
}

// A help page that is not opened is never silent: a warning names the page
// and says what to do, by why it failed; an opened page shows nothing more.
TEST(Help, APageNotOpenedGivesAPlainAlert) {
    qtApp();
    // With an empty table the built-in wording is used, so the expected alerts are full sentences
    // and not keys.
    installStringTable({}); // as a person reads it
    // A missing file and a bad parameter give the same advice, to install again; only a page that
    // was found but not opened points to the browser.
    const struct {
        int32_t status;
        const char* alert; // null: none
    } cases[] = {
        {0, nullptr},
        {kHelpFileNotFound,
         "The help page about/abt1.html cannot be found. The program's files are "
         "incomplete: install the suite again."},
        {kHelpBadParameter,
         "The help page about/abt1.html cannot be found. The program's files are "
         "incomplete: install the suite again."},
        {kHelpNotOpened, "The help page about/abt1.html could not be opened. Set up a web browser "
                         "on this computer and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedInteraction ui;
        ui.setHelpStatus(c.status);
        // The status is passed back to the caller unchanged, whether or not an alert was shown.
        EXPECT_EQ(c.status, HelpOperator::GotoHelpPage("about/abt1.html", QString()));
        EXPECT_EQ(ui.alertTexts(), c.alert ? QStringList{c.alert} : QStringList{});
        if (c.alert) {
            // Alert type 1 is the warning with a single button, so the user has nothing to choose.
            EXPECT_EQ(ui.shown(Shown::Kind::Alert)[0].type, 1);
        }
    }
    // Later tests compare button labels with keys and would fail against the built-in texts.
    qtApp(); // the key table again
}

TEST(ScriptedInteraction, NestsAndGivesTheDesktopBack) {
    UserInteraction* desktop = &userInteraction();
    {
        ScriptedInteraction outer;
        {
            ScriptedInteraction inner;
            EXPECT_EQ(&inner, &userInteraction());
        }
        EXPECT_EQ(&outer, &userInteraction());
    }
    EXPECT_EQ(desktop, &userInteraction());
}

TEST(DesktopInteraction, SoundWithoutAnAudioDeviceIsNoError) {
    qtApp();
    // A valid one-sample wave file; the test machine has no audio device.
    const std::string wav = test::makeTempDir("wav") + "/beep.wav";
    const unsigned char bytes[] = {'R',  'I',  'F', 'F', 38,   0,    0, 0, 'W', 'A', 'V', 'E',
                                   'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                   0x44, 0xAC, 0,   0,   0x88, 0x58, 1, 0, 2,   0,   16,  0,
                                   'd',  'a',  't', 'a', 2,    0,    0, 0, 0,   0};
    // Binary mode keeps the bytes exactly as listed; on some platforms text mode would alter
    // line-end bytes.
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    EXPECT_TRUE(playSoundFile(QString::fromStdString(wav)));
    EXPECT_TRUE(playSoundFile(QString::fromStdString(wav))) << "the next sound replaces the last";
    // Lets events queued by the two sounds run inside this test and not in a later one.
    QCoreApplication::processEvents();
}

TEST(SuiteBundle, ProgramsSeeTheirOwnSettingsResourcesAndPlugIns) {
    // The runner is neither wizard nor console, so both flags must be false for it; one is not
    // simply the opposite of the other.
    const struct {
        test::SuiteProgram program;
        bool wizard;
        bool console;
    } cases[] = {
        {test::SuiteProgram::Wizard, true, false},
        {test::SuiteProgram::Console, false, true},
        {test::SuiteProgram::Runner, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::suiteProgramPath(c.program));
        std::string why;
        // Switching directly from one program to the next needs no stop in between. The context is
        // read only after the switch, since it describes the program in force at that moment.
        ASSERT_TRUE(test::useSuiteProgram(c.program, &why)) << why;
        const AppContext app = AppContext::current();
        EXPECT_EQ(test::suiteProgramPath(c.program), app.bundlePath);
        EXPECT_EQ(c.wizard, app.isWizard());
        EXPECT_EQ(c.console, app.isConsole());
        for (const std::string& list : {CommonDataFileName, PrinterDataFileName}) {
            EXPECT_TRUE(fs::is_regular_file(definitionDataPath(app, list))) << list;
        }
        for (const char* plugIn : {"Pontrel", "Brisol"}) {
            // The plug-in lookup takes no context argument, so it is checked under each program,
            // including the console and the runner.
            EXPECT_TRUE(fs::is_directory(wizardPlugInBundlePath(plugIn))) << plugIn;
        }
    }
    // Without this the runner's bundle would stay in force for tests that run later; the empty
    // bundle path confirms that it is gone.
    test::stopUsingSuiteProgram();
    EXPECT_TRUE(AppContext::current().bundlePath.empty());
}
