/*
 * Takes the place of the program's user interaction and turns each request into a record, with an
 * answer taken from the script where one is queued. The answer is settled first, then the record
 * is stored and the callback told, and only then does the caller get its answer. One lock guards
 * script, records and callback, and it is released before the callback runs. Nested instances must
 * go away in reverse order, since each puts back the one it replaced.
 */
#include "scripted_interaction.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"

namespace orv::test {

QApplication& uiTestApplication(const QStringList& keys) {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv); // lives to the end
    static QHash<QString, QString> table;
    // The built-in keys are loaded once, by the first call that brings keys; later calls only add
    // to the table.
    if (!keys.isEmpty() && table.isEmpty()) {
        table = keyTable();
    }
    for (const QString& key : keys) {
        table.insert(key, key);
    }
    app::installStringTable(table);
    return *app;
}

QHash<QString, QString> keyTable(const QHash<QString, QString>& texts) {
    // Every key the programs ship a text for reads back as itself; a key with
    // no text still shows the missing-text sentence.
    QHash<QString, QString> table;
    for (const QString& key : app::builtInStringKeys()) {
        table.insert(key, key);
    }
    // Inserted last, so a text given here wins over the key's own entry.
    table.insert(texts);
    return table;
}

// previous_ is declared last, so the lock and queues already exist when the object is registered.
ScriptedInteraction::ScriptedInteraction() : previous_(app::setUserInteraction(this)) {}

ScriptedInteraction::~ScriptedInteraction() {
    app::setUserInteraction(previous_);
}

void ScriptedInteraction::answerAlerts(std::initializer_list<int64_t> answers) {
    std::lock_guard guard(lock_);
    // Appends to what is still queued: 1000 and then 1001 in two calls answer the next two alerts
    // in that order.
    alertAnswers_.insert(alertAnswers_.end(), answers);
}

void ScriptedInteraction::answerPanels(std::initializer_list<app::PanelAnswer> answers) {
    std::lock_guard guard(lock_);
    panelAnswers_.insert(panelAnswers_.end(), answers);
}

void ScriptedInteraction::setHelpStatus(int32_t status) {
    std::lock_guard guard(lock_);
    helpStatus_ = status;
}

void ScriptedInteraction::onShown(std::function<void(const Shown&)> callback) {
    std::lock_guard guard(lock_);
    callback_ = std::move(callback);
}

std::vector<Shown> ScriptedInteraction::shown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

std::vector<Shown> ScriptedInteraction::shown(Shown::Kind kind) const {
    std::vector<Shown> out;
    // Filters a copy. The lock is not held here, because shown() takes it and it is not recursive.
    for (const Shown& s : shown()) {
        if (s.kind == kind) {
            out.push_back(s);
        }
    }
    return out;
}

QStringList ScriptedInteraction::alertTexts() const {
    QStringList texts;
    for (const Shown& s : shown(Shown::Kind::Alert)) {
        texts << s.text;
    }
    return texts;
}

void ScriptedInteraction::clear() {
    std::lock_guard guard(lock_);
    // Drops the records only; queued answers, help status and callback stay.
    shown_.clear();
}

void ScriptedInteraction::record(const Shown& s) {
    std::function<void(const Shown&)> callback;
    {
        std::lock_guard guard(lock_);
        shown_.push_back(s);
        // Copied so that it runs without the lock and may itself call shown() or queue answers.
        callback = callback_;
    }
    if (callback) {
        callback(s);
    }
}

int64_t ScriptedInteraction::runAlert(const app::AlertRequest& alert) {
    Shown s;
    s.kind = Shown::Kind::Alert;
    s.text = alert.message;
    s.type = alert.type;
    s.style = alert.style;
    s.buttons = alert.buttons;
    s.answer = app::kAlertFirstButtonReturn;
    {
        std::lock_guard guard(lock_);
        if (!alertAnswers_.empty()) {
            // Taken before the callback runs, so an answer queued from there serves the next
            // alert, not this one.
            s.answer = alertAnswers_.front();
            alertAnswers_.pop_front();
        }
    }
    record(s);
    return s.answer;
}

// The dialog is left untouched. The record keeps only the result; the rest of the answer goes back
// to the caller alone.
app::PanelAnswer ScriptedInteraction::runPanel(QFileDialog&, const app::PanelRequest& request) {
    Shown s;
    s.kind = request.kind == app::PanelKind::Save ? Shown::Kind::SavePanel : Shown::Kind::OpenPanel;
    s.text = request.directory;
    s.buttons = request.exts;
    s.anchor = request.fileName;
    app::PanelAnswer answer;
    {
        std::lock_guard guard(lock_);
        if (!panelAnswers_.empty()) {
            answer = panelAnswers_.front();
            panelAnswers_.pop_front();
        }
    }
    s.answer = answer.result;
    record(s);
    return answer;
}

int32_t ScriptedInteraction::openHelpPage(const QString& pageName, const QString& anchorName) {
    Shown s;
    s.kind = Shown::Kind::Help;
    s.text = pageName;
    s.anchor = anchorName;
    {
        std::lock_guard guard(lock_);
        s.answer = helpStatus_;
    }
    record(s);
    // Returns the recorded status, even if the callback has changed the help status meanwhile.
    return int32_t(s.answer);
}

void ScriptedInteraction::playSound(const QString& path) {
    Shown s;
    s.kind = Shown::Kind::Sound;
    s.text = path;
    record(s);
}

void ScriptedInteraction::deactivate() {
    Shown s;
    s.kind = Shown::Kind::Deactivate;
    record(s);
}

} // namespace orv::test
