// The runner's main menu is the programs' shared one (ac_main_menu.h): the
// application menu (tag 100) whose first item quits, and the help menu (tag
// 500) whose item 502 opens the runner's help.
#pragma once

#include "ac_main_menu.h"

namespace orv::tamsel {

using app::installMainMenu;
using app::kApplicationMenuTag;
using app::kHelpItemTag;
using app::kHelpMenuTag;
using app::menuItemKey;
using app::menuText;

} // namespace orv::tamsel
