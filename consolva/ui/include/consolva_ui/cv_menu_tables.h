// The console's pop-up tables and their fill rule: every id from 0 upward
// (ids may skip), the item of the row with the default flag selected.
#pragma once

#include "ac_popup_menus.h"

class QComboBox;

namespace orv::consolva {

enum MenuTableId {
    OUTPUT_TYPE_MENU = 0,      // measured-data file type of the measurement view
    ONE_WEEK_DAY_MENU = 1,     // weekday of the colour-check schedule
    PATTERN_SIZE_MENU = 2,     // colour-check pattern size
    PAPERLIST_FILTER_MENU = 3, // paper-list filter of the management view
    SEARCH_RANGE_MENU = 4,     // range of a printer search
};

// The rows of a table; empty for an id outside 0-4.
app::PopupMenuTable popupMenuTable(int tableId);

// Empties `popup` and fills it from table `tableId`; an unknown table leaves
// it empty.
void makeMenu(QComboBox* popup, int tableId);

} // namespace orv::consolva
