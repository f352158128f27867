// Everything the programs show or do outside their own windows goes through
// one replaceable object: the modal alert (ErrorMessageDialog), the open and
// save panels (runModalWithExts / runModalWithPath), help pages
// (HelpOperator), completion sounds and stepping back so that a companion
// program comes to the front.
//
// The programs call the functions named above, never Qt's dialogs directly;
// by default they reach the desktop implementation. A test replaces it for
// the whole process with a scripted one (tests/support/scripted_interaction.h)
// that records what would have been shown and answers from its script:
//
//     orv::test::ScriptedInteraction ui;     // installs itself, restores on exit
//     ui.answerAlerts({orv::app::kAlertSecondButtonReturn});
//     ui.answerPanels({{QDialog::Accepted, "/path/chosen.wav"}});
//     ... drive the page or the runner (QT_QPA_PLATFORM=offscreen) ...
//     ASSERT_EQ(1u, ui.shown().size());
//     EXPECT_EQ("WID081", ui.shown()[0].text);  // with installStringTable's
//                                               // key-to-key map, texts are keys
//
// All of these run on the main (GUI) thread; a job thread asks the main
// thread to show them and waits.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orv::app {

// Style of the alert, by dialog type.
enum class AlertStyle { Informational, Warning, Critical };

// One alert as ErrorMessageDialog asks for it.
struct AlertRequest {
    QString message;  // main text, already localised
    int32_t type = 0; // the dialog type as the caller gave it (0-6; others act as 0)
    AlertStyle style = AlertStyle::Informational;
    QStringList buttons; // localised titles; the first answers 1000, the second 1001
};

enum class PanelKind { Open, Save };

// One open or save panel as runModalWithExts / runModalWithPath ask for it.
struct PanelRequest {
    PanelKind kind = PanelKind::Open;
    QStringList exts;  // allowed file extensions without the dot (open); empty for any
    QString directory; // start folder; empty for the panel's own
    QString fileName;  // proposed file name (save); empty for none
};

// The panel's answer: QDialog::Accepted (1) with the chosen file, or
// QDialog::Rejected (0).
struct PanelAnswer {
    int result = QDialog::Rejected;
    QString path;
};

class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // Shows the alert modally; 1000 for the first button, 1001 for the second.
    virtual int64_t runAlert(const AlertRequest& alert) = 0;
    // Runs `panel` (already titled by the caller) as `request` says.
    virtual PanelAnswer runPanel(QFileDialog& panel, const PanelRequest& request) = 0;
    // Opens `pageName` of the running program's help book at `anchorName`
    // (may be empty); the HelpOperator status (0, -43, -50).
    virtual int32_t openHelpPage(const QString& pageName, const QString& anchorName) = 0;
    // Plays the sound file at `path` (an existing file) without waiting for
    // its end. No audio device is not an error: nothing is heard.
    virtual void playSound(const QString& path) = 0;
    // The program steps back so that the companion it just started comes to
    // the front.
    virtual void deactivate() = 0;
};

// The implementation in use: the desktop one unless a test replaced it.
UserInteraction& userInteraction();
// Makes `seam` (not owned) the implementation in use, or the desktop one
// again for nullptr; answers the one replaced (nullptr for the desktop one).
UserInteraction* setUserInteraction(UserInteraction* seam);

// Plays the completion sound at `path` when that file exists; NO (nothing
// played) for an empty path or a missing file.
bool playSoundFile(const QString& path);
// The program steps back behind the companion it has just started.
void deactivateApplication();

} // namespace orv::app
