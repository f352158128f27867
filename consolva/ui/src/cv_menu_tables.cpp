/*
 * Holds the fixed rows of the console's pop-up menus and fills combo boxes from them.
 * popupMenuTable picks the rows for a table id, and makeMenu turns them into a fill rule that
 * app::makeMenu carries out.
 */
#include "consolva_ui/cv_menu_tables.h"

#include <algorithm>

namespace orv::consolva {
namespace {

constexpr app::PopupMenuRow kOutputType[] = {
    {0, "WID329", 1, 0}, {1, "WID330", 0, 0}, {2, "WID331", 0, 0}};
constexpr app::PopupMenuRow kOneWeekDay[] = {
    {0, "WID122", 1, 0}, {1, "WID123", 0, 0}, {2, "WID124", 0, 0}, {3, "WID125", 0, 0},
    {4, "WID126", 0, 0}, {5, "WID127", 0, 0}, {6, "WID128", 0, 0}};
constexpr app::PopupMenuRow kPatternSize[] = {{0, "WID131", 1, 0}, {1, "WID115", 0, 0}};
constexpr app::PopupMenuRow kPaperListFilter[] = {
    {0, "WID676", 1, 0}, {1, "WID677", 0, 0}, {2, "WID678", 0, 0}};
// The values skip 3 and 4. makeMenu still asks for 0 to 7, and those two simply add no entry.
constexpr app::PopupMenuRow kSearchRange[] = {{0, "WID710", 1, 0}, {1, "WID711", 0, 0},
                                              {2, "WID712", 0, 0}, {5, "WID715", 0, 0},
                                              {6, "WID716", 0, 0}, {7, "WID717", 0, 0}};

} // namespace

app::PopupMenuTable popupMenuTable(int tableId) {
    switch (tableId) {
    case OUTPUT_TYPE_MENU:
        return kOutputType;
    case ONE_WEEK_DAY_MENU:
        return kOneWeekDay;
    case PATTERN_SIZE_MENU:
        return kPatternSize;
    case PAPERLIST_FILTER_MENU:
        return kPaperListFilter;
    case SEARCH_RANGE_MENU:
        return kSearchRange;
    // An unknown id gives an empty table. In makeMenu the highest value then stays -1 and the rule
    // lists no values.
    default:
        return {};
    }
}

void makeMenu(QComboBox* popup, int tableId) {
    const app::PopupMenuTable table = popupMenuTable(tableId);
    // Every value from 0 up to the highest one of the table, in ascending
    // order: values may skip, and the ones without a row add nothing.
    int highest = -1;
    for (const app::PopupMenuRow& row : table) {
        highest = std::max(highest, row.id);
    }
    app::PopupFillRule rule;
    rule.selection = app::PopupFillRule::Selection::DefaultFlag;
    for (int id = 0; id <= highest; ++id) {
        // For kOutputType the highest value is 2, so the rule asks for 0, 1 and 2.
        rule.ids.push_back(id);
    }
    app::makeMenu(popup, table, rule);
}

} // namespace orv::consolva
