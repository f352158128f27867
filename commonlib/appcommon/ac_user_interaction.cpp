/*
 * Carries out alerts, file panels, help pages, sounds and stepping back through one process-wide
 * object. userInteraction() looks that object up at each call: the pointer in g_replacement when
 * one is set, the desktop object otherwise, so a replacement takes effect from the next call on.
 * playSoundFile and deactivateApplication go through the same lookup, the sound only once its path
 * has proved to be an existing file. The desktop object keeps one piece of state between calls,
 * the sound last started.
 */
#include "ac_user_interaction.h"

#include "ac_error_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>
#include <QWidget>

#include <atomic>

namespace orv::app {
namespace {

QMessageBox::Icon iconOf(AlertStyle style) {
    switch (style) {
    case AlertStyle::Warning:
        return QMessageBox::Warning;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Informational:
        break;
    }
    return QMessageBox::Information;
}

// What the user sees and hears on the desktop.
class DesktopInteraction final : public UserInteraction {
public:
    int64_t runAlert(const AlertRequest& alert) override {
        QMessageBox box;
        box.setText(alert.message);
        box.setInformativeText(QString());
        box.setIcon(iconOf(alert.style));
        // Answers follow the buttons' roles, not where a desktop style draws them.
        QPushButton* first = box.addButton(alert.buttons.value(0), QMessageBox::AcceptRole);
        QPushButton* second = nullptr;
        if (alert.buttons.size() > 1) {
            second = box.addButton(alert.buttons[1], QMessageBox::RejectRole);
        }
        box.setDefaultButton(first);
        // With two buttons, Escape or closing the box answers 1001; with one, that button serves
        // both roles and the answer is 1000.
        box.setEscapeButton(second ? second : first);
        box.exec();
        return (second && box.clickedButton() == second) ? kAlertSecondButtonReturn
                                                         : kAlertFirstButtonReturn;
    }

    PanelAnswer runPanel(QFileDialog& panel, const PanelRequest& request) override {
        if (request.kind == PanelKind::Save) {
            panel.setAcceptMode(QFileDialog::AcceptSave);
        }
        if (!request.directory.isEmpty()) {
            panel.setDirectory(request.directory);
        }
        if (!request.exts.isEmpty()) {
            QStringList patterns;
            for (const QString& e : request.exts) {
                patterns << QStringLiteral("*.") + e;
            }
            // Extensions {"wav", "aif"} become the single filter "(*.wav *.aif)"; without
            // extensions the panel keeps the filter it came with.
            panel.setNameFilter(QStringLiteral("(") + patterns.join(QLatin1Char(' ')) +
                                QStringLiteral(")"));
        }
        if (!request.fileName.isEmpty()) {
            panel.selectFile(request.fileName);
        }
        PanelAnswer answer;
        answer.result = panel.exec();
        if (answer.result == QDialog::Accepted) {
            // A rejected panel leaves path empty, and value(0) gives an empty string rather than
            // failing on an empty list.
            answer.path = panel.selectedFiles().value(0);
        }
        return answer;
    }

    int32_t openHelpPage(const QString& pageName, const QString& anchorName) override {
        return HelpOperator::GotoHelpPage(AppContext::current(), pageName, anchorName);
    }

    void playSound(const QString& path) override {
        if (!QCoreApplication::instance()) {
            return;
        }
        // One sound at a time, kept until the next one: the effect plays on
        // after this returns. It belongs to the application object, so it
        // never outlives it.
        delete sound_;
        sound_ = new QSoundEffect(QCoreApplication::instance());
        sound_->setSource(QUrl::fromLocalFile(path));
        sound_->play();
    }

    void deactivate() override {
        // Under a plain QCoreApplication there are no widgets, so there is nothing to lower.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return;
        }
        // Our windows step behind the companion's; they stay open.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                w->clearFocus();
                w->lower();
            }
        }
    }

private:
    // When the application object deletes the effect first, this pointer turns null and the delete
    // in playSound does nothing.
    QPointer<QSoundEffect> sound_;
};

DesktopInteraction& desktop() {
    static DesktopInteraction* d = new DesktopInteraction; // lives as long as the process
    return *d;
}

std::atomic<UserInteraction*> g_replacement{nullptr};

} // namespace

UserInteraction& userInteraction() {
    UserInteraction* seam = g_replacement.load();
    return seam ? *seam : desktop();
}

// Swaps in one atomic step and hands back the previous pointer, so a caller can pass it in again
// to restore it. The caller keeps `seam` alive while it is in use.
UserInteraction* setUserInteraction(UserInteraction* seam) {
    return g_replacement.exchange(seam);
}

bool playSoundFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return false;
    }
    userInteraction().playSound(path);
    return true;
}

void deactivateApplication() {
    userInteraction().deactivate();
}

} // namespace orv::app
