// A program's main menu (the wizard's and the runner's): the application menu (tag 100) whose first
// item quits, and the help menu (tag 500) whose item 502 opens the runner's help. Titles come from
// the "WIDM<number>M" texts: a submenu's number is its tag (the application menu keeps the
// program's name), an item's number is its menu's tag, 402 in menu 401 and 107 in the application
// menu; "%@" in a text stands for the program's name. A key without a text keeps the built-in
// title.
#pragma once

#include <QString>

#include <functional>

class QMenuBar;
class QWidget;

namespace orv::app {

inline constexpr int kApplicationMenuTag = 100;
inline constexpr int kHelpMenuTag = 500;
inline constexpr int kHelpItemTag = 502;

// The text key of an item of the menu tagged `menuTag`.
QString menuItemKey(int menuTag);
// The text of `key` with "%@" as the program's name; `fallback` without one.
QString menuText(const QString& key, const QString& fallback);

// Builds the menu bar into `window`'s layout (which must exist).
QMenuBar* installMainMenu(QWidget* window, const std::function<void()>& quit,
                          const std::function<void()>& help);

} // namespace orv::app
