// A scripted stand-in for what the programs show the user (the alert, the
// open and save panels, help pages, sounds, stepping back): it records every
// request and answers from a script, so pages and runs can be tested
// in-process under QT_QPA_PLATFORM=offscreen without anything modal.
//
// Make one on the stack; it replaces orv::app::userInteraction() until it goes
// away. Without a scripted answer an alert answers 1000 (the default
// button), a panel Rejected and help 0.
#pragma once

#include "ac_user_interaction.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace orv::test {

// The process's application object for in-process UI tests, made on first
// use and kept to the end. Given keys, it installs a string table that maps
// each of them and every key of the built-in table to itself
// (installStringTable), so localised texts read back as their keys; later
// calls add their keys. Without keys (and none given before) the built-in
// English texts stay, for tests that check what a person reads.
QApplication& uiTestApplication(const QStringList& keys = {});

// A string table for installStringTable that maps every key of the built-in
// table to itself, with `texts` over it: tests that read keys back, with a
// few formats of their own.
QHash<QString, QString> keyTable(const QHash<QString, QString>& texts = {});

// One thing shown to (or done for) the user, in the order asked.
struct Shown {
    enum class Kind { Alert, OpenPanel, SavePanel, Help, Sound, Deactivate };
    Kind kind = Kind::Alert;
    // Alert: the message. Help: the page name. Sound: the sound file.
    // Panels: the start folder.
    QString text;
    int32_t type = 0;                                       // alert: the dialog type asked for
    app::AlertStyle style = app::AlertStyle::Informational; // alert
    QStringList buttons; // alert: the button titles; open panel: the extensions
    QString anchor;      // help: the anchor; save panel: the proposed file name
    int64_t answer = 0;  // what was answered (alert 1000/1001, panel 1/0, help status)
};

class ScriptedInteraction final : public app::UserInteraction {
public:
    ScriptedInteraction();
    ~ScriptedInteraction() override;
    ScriptedInteraction(const ScriptedInteraction&) = delete;
    ScriptedInteraction& operator=(const ScriptedInteraction&) = delete;

    // Answers of the next alerts, in order (1000 or 1001).
    void answerAlerts(std::initializer_list<int64_t> answers);
    // Answers of the next panels, in order ({QDialog::Accepted, path} or
    // {QDialog::Rejected, {}}).
    void answerPanels(std::initializer_list<app::PanelAnswer> answers);
    // Status every help request answers (0 unless set).
    void setHelpStatus(int32_t status);
    // Called with each record as it is made, before the answer is returned
    // (for example to check the window behind the alert).
    void onShown(std::function<void(const Shown&)> callback);

    // Everything recorded so far, and of one kind only.
    std::vector<Shown> shown() const;
    std::vector<Shown> shown(Shown::Kind kind) const;
    // The alert messages in order (texts are keys under a key-to-key string table).
    QStringList alertTexts() const;
    void clear();

    int64_t runAlert(const app::AlertRequest& alert) override;
    app::PanelAnswer runPanel(QFileDialog& panel, const app::PanelRequest& request) override;
    int32_t openHelpPage(const QString& pageName, const QString& anchorName) override;
    void playSound(const QString& path) override;
    void deactivate() override;

private:
    void record(const Shown& s);

    mutable std::mutex lock_;
    std::vector<Shown> shown_;
    std::deque<int64_t> alertAnswers_;
    std::deque<app::PanelAnswer> panelAnswers_;
    int32_t helpStatus_ = 0;
    std::function<void(const Shown&)> callback_;
    app::UserInteraction* previous_ = nullptr;
};

} // namespace orv::test
