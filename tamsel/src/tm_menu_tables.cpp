/*
 * Maps a menu id to a fixed table of rows and fills a combo box from it, starting on the first
 * item. An id without a table gives an empty one. CALIBRATION_TYPE2 offers just the first row of
 * CALIBRATION_TYPE.
 */
#include "tamsel/tm_menu_tables.h"

namespace orv::tamsel {
namespace {

constexpr app::PopupMenuRow kPatternSize[] = {{0, "WID114", 1, 0}, {1, "WID115", 0, 0}};
constexpr app::PopupMenuRow kCalibrationType[] = {{0, "WID145", 1, 0}, {1, "WID146", 0, 0}};
constexpr app::PopupMenuRow kCalibrationType2[] = {{0, "WID145", 1, 0}};

} // namespace

app::PopupMenuTable popupMenuTable(int tableId) {
    switch (tableId) {
    case PATTERN_SIZE_MENU:
        return kPatternSize;
    case CALIBRATION_TYPE:
        return kCalibrationType;
    case CALIBRATION_TYPE2:
        return kCalibrationType2;
    default:
        return {};
    }
}

void makeMenu(QComboBox* popup, int tableId) {
    app::makeMenu(popup, popupMenuTable(tableId),
                  {{0, 1}, app::PopupFillRule::Selection::FirstItem});
}

} // namespace orv::tamsel
