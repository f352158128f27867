// Pop-up menus filled from static tables. Each program keeps its tables of
// rows (id, text key, default flag, hidden flag) addressed by a table id and
// fills a pop-up button from one with the fill rule that table needs: which
// ids are asked for, in what order, and which item ends up selected. An item
// is added only for a visible row whose key has a text in the string table.
#pragma once

#include <QString>

#include <optional>
#include <span>
#include <vector>

class QComboBox;

namespace orv::app {

struct PopupMenuRow {
    int id;
    const char* key;
    int defaultFlag; // 1: the item a table selected by default flag starts on
    int hidden;      // 1: the row is never shown
};

using PopupMenuTable = std::span<const PopupMenuRow>;

// The key and default flag of the first row with `id` that is not hidden;
// nothing when no row matches. Only the table's own rows are searched.
struct PopupMenuLookup {
    QString key;
    bool isDefault = false;
};
std::optional<PopupMenuLookup> menuString(int id, PopupMenuTable table);

struct PopupFillRule {
    enum class Selection {
        FirstItem,   // the first item added
        DefaultFlag, // the first item whose row has the default flag, else the first
    };
    // The ids asked for, in order; empty: each id of the table once, in table order.
    std::vector<int> ids;
    Selection selection = Selection::FirstItem;
};

// Empties `popup` and adds, for each id of `rule`, the localised text of its
// row with the id as the item's data (Qt::UserRole); then selects the item
// the rule names (none when nothing was added).
void makeMenu(QComboBox* popup, PopupMenuTable table, const PopupFillRule& rule);

// The id of the selected item of a pop-up made by makeMenu; -1 when none.
int selectedMenuId(const QComboBox* popup);

} // namespace orv::app
