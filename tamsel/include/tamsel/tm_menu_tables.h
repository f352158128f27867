// The runner's pop-up tables and their fill rule: ids 0 and 1, the first
// item added selected.
#pragma once

#include "ac_popup_menus.h"

class QComboBox;

namespace orv::tamsel {

enum MenuTableId {
    PATTERN_SIZE_MENU = 0,
    CALIBRATION_TYPE = 1,
    CALIBRATION_TYPE2 = 2, // spectrophotometer only
};

// The rows of a table; empty for an unknown id.
app::PopupMenuTable popupMenuTable(int tableId);

// Fills `popup` from table `tableId` with the runner's rule.
void makeMenu(QComboBox* popup, int tableId);

} // namespace orv::tamsel
