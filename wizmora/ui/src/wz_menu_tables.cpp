/*
 * Holds the fixed rows of the wizard's popup menus and fills a combo box from them. popupMenuTable
 * picks a table by id, and makeMenu passes it on with the rule that the flagged row becomes the
 * selected one. In each table the ids run from 0 in row order and exactly one row has 1 in its
 * third field.
 */
#include "wizmora_ui/wz_menu_tables.h"

namespace orv::wizard {
namespace {

constexpr app::PopupMenuRow kOutputType[] = {
    {0, "WID329", 1, 0}, {1, "WID330", 0, 0}, {2, "WID331", 0, 0}};
// The print configuration page stores this popup's index + 1 as the cut type, so moving a row
// changes what is stored: the last row, index 2, becomes 3.
constexpr app::PopupMenuRow kCutType[] = {
    {0, "WID206", 1, 0}, {1, "WID098", 0, 0}, {2, "WID207", 0, 0}};
constexpr app::PopupMenuRow kIntent[] = {
    {0, "WID257", 1, 0}, {1, "WID260", 0, 0}, {2, "WID258", 0, 0}, {3, "WID259", 0, 0}};
constexpr app::PopupMenuRow kLightSource[] = {
    {0, "WID279", 1, 0}, {1, "WID280", 0, 0}, {2, "WID281", 0, 0}};
constexpr app::PopupMenuRow kObserverAngle[] = {{0, "WID282", 1, 0}, {1, "WID283", 0, 0}};
constexpr app::PopupMenuRow kUvCut[] = {{0, "WID209", 0, 0}, {1, "WID210", 1, 0}};
constexpr app::PopupMenuRow kCalcDeltaE[] = {
    {0, "WID303", 0, 0}, {1, "WID304", 0, 0}, {2, "WID305", 1, 0}, {3, "WID306", 0, 0}};
constexpr app::PopupMenuRow kWindAmount[] = {{0, "WID272", 0, 0},
                                             {1, "WID114", 1, 0},
                                             {2, "WID273", 0, 0},
                                             {3, "WID274", 0, 0},
                                             {4, "WID275", 0, 0}};

} // namespace

app::PopupMenuTable popupMenuTable(int tableId) {
    switch (tableId) {
    case OUTPUT_TYPE_MENU:
        return kOutputType;
    case CUT_TYPE_MENU:
        return kCutType;
    case INTENT_MENU:
        return kIntent;
    case LIGHT_SOURCE_MENU:
        return kLightSource;
    case OBSERVER_ANGLE_MENU:
        return kObserverAngle;
    case UV_CUT_MENU:
        return kUvCut;
    case CALC_DELTA_E_MENU:
        return kCalcDeltaE;
    case WIND_AMOUNT_MENU:
        return kWindAmount;
    default:
        // An unknown id gives an empty table, not an error.
        return {};
    }
}

void makeMenu(QComboBox* popup, int tableId) {
    // The rows are in id order from 0, so each id once in table order is the
    // upward walk.
    app::makeMenu(popup, popupMenuTable(tableId), {{}, app::PopupFillRule::Selection::DefaultFlag});
}

} // namespace orv::wizard
