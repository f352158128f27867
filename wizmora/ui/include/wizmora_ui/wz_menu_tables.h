// The wizard's pop-up tables and their fill rule: every id of the table from
// 0 upward, the item of the row with the default flag selected.
#pragma once

#include "ac_popup_menus.h"

class QComboBox;

namespace orv::wizard {

enum MenuTableId {
    OUTPUT_TYPE_MENU = 0,    // measured-data file type
    CUT_TYPE_MENU = 1,       // paper cut
    INTENT_MENU = 2,         // rendering intent
    LIGHT_SOURCE_MENU = 3,   // illuminant (stored as id + 1)
    OBSERVER_ANGLE_MENU = 4, // standard observer
    UV_CUT_MENU = 5,         // UV-cut filter
    CALC_DELTA_E_MENU = 6,   // delta E formula
    WIND_AMOUNT_MENU = 7,    // drying fan strength
};

// The rows of a table; empty for an id outside 0-7.
app::PopupMenuTable popupMenuTable(int tableId);

// Empties `popup` and fills it from table `tableId` with the wizard's rule;
// an unknown table leaves it empty.
void makeMenu(QComboBox* popup, int tableId);

} // namespace orv::wizard
