/*
 * Builds a window's menu bar with an item that quits and one that opens help, and looks up their
 * titles by text key. Item keys come from the menu's tag, and a key without a localized text falls
 * back to a built-in English title.
 */
#include "ac_main_menu.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMenuBar>
#include <QWidget>

namespace orv::app {

namespace {

QString programName() {
    return QCoreApplication::applicationName();
}

} // namespace

QString menuItemKey(int menuTag) {
    int number = menuTag;
    // Tag 100 gives "WIDM107M" and 401 gives "WIDM402M"; another tag is used unchanged, so 500
    // gives "WIDM500M".
    if (number == 401) {
        number = 402;
    } else if (number == kApplicationMenuTag) {
        number = 107;
    }
    return QString("WIDM%1M").arg(number);
}

QString menuText(const QString& key, const QString& fallback) {
    if (!hasLocalizedString(key)) {
        // The fallback comes back untouched, so callers put the program's name into it themselves.
        return fallback;
    }
    return keyedText(key, programName());
}

QMenuBar* installMainMenu(QWidget* window, const std::function<void()>& quit,
                          const std::function<void()>& help) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName("oMainMenu");
    QMenu* appMenu = bar->addMenu(programName());
    appMenu->setObjectName("oApplicationMenu");
    QAction* quitItem =
        appMenu->addAction(menuText(menuItemKey(kApplicationMenuTag), "Quit " + programName()));
    quitItem->setObjectName("oQuitItem");
    quitItem->setShortcut(QKeySequence::Quit);
    // With `window` as the context object, the connection ends when the window is destroyed, and
    // `quit` is not called after that.
    QObject::connect(quitItem, &QAction::triggered, window, [quit] { quit(); });

    const QString helpKey = QString("WIDM%1M").arg(kHelpMenuTag);
    QMenu* helpMenu = bar->addMenu(menuText(helpKey, "Help"));
    helpMenu->setObjectName("oHelpMenu");
    QAction* helpItem =
        helpMenu->addAction(menuText(menuItemKey(kHelpMenuTag), programName() + " Help"));
    helpItem->setObjectName("oHelpItem");
    QObject::connect(helpItem, &QAction::triggered, window, [help] { help(); });
    if (window->layout()) {
        window->layout()->setMenuBar(bar);
    }
    return bar;
}

} // namespace orv::app
