/*
 * Fills a combo box from a table of rows, storing each id as item data so that the selection is
 * read back by id, not position.
 */
#include "ac_popup_menus.h"

#include "ac_localized.h"

#include <QComboBox>

#include <algorithm>

namespace orv::app {

std::optional<PopupMenuLookup> menuString(int id, PopupMenuTable table) {
    // A hidden or keyless row does not end the search; a later row with the same id can still
    // match.
    for (const PopupMenuRow& row : table) {
        if (row.id == id && row.hidden == 0 && row.key) {
            return PopupMenuLookup{QString::fromLatin1(row.key), row.defaultFlag != 0};
        }
    }
    return std::nullopt;
}

void makeMenu(QComboBox* popup, PopupMenuTable table, const PopupFillRule& rule) {
    popup->clear();
    std::vector<int> ids = rule.ids;
    if (ids.empty()) {
        for (const PopupMenuRow& row : table) {
            if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) {
                ids.push_back(row.id);
            }
        }
    }
    int selected = -1;
    for (int id : ids) {
        const auto row = menuString(id, table);
        if (!row || !hasLocalizedString(row->key)) {
            continue;
        }
        popup->addItem(localizedString(row->key), id);
        if (selected < 0 && rule.selection == PopupFillRule::Selection::DefaultFlag &&
            row->isDefault) {
            // Skipped ids shift positions: with ids 5, 7, 9 and no text for 5, id 7 gets index 0.
            selected = popup->count() - 1;
        }
    }
    if (popup->count() > 0) {
        popup->setCurrentIndex(selected < 0 ? 0 : selected);
    }
}

int selectedMenuId(const QComboBox* popup) {
    // With no current item, toInt() alone would give 0, which could be an id.
    const QVariant data = popup->currentData();
    return data.isValid() ? data.toInt() : -1;
}

} // namespace orv::app
