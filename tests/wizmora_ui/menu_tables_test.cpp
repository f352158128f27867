// The wizard's pop-up tables filled with the built-in English texts: every
// row shown in id order, the default row selected, an unknown table empty.
#include "ac_localized.h"
#include "scripted_interaction.h"
#include "wizmora_ui/wz_menu_tables.h"

#include <gtest/gtest.h>

#include <QComboBox>

using namespace orv::wizard;

TEST(WizardMenuTables, FillSelectsTheDefaultRow) {
    orv::test::uiTestApplication();
    orv::app::installStringTable({}); // the built-in texts: every row must have one
    struct Case {
        int table;
        int count;
        int selectedId; // -1: nothing selected
        const char* selectedKey;
    };
    const Case cases[] = {
        {OUTPUT_TYPE_MENU, 3, 0, "WID329"},
        {CUT_TYPE_MENU, 3, 0, "WID206"},
        {INTENT_MENU, 4, 0, "WID257"},
        {LIGHT_SOURCE_MENU, 3, 0, "WID279"},
        {OBSERVER_ANGLE_MENU, 2, 0, "WID282"},
        {UV_CUT_MENU, 2, 1, "WID210"},
        {CALC_DELTA_E_MENU, 4, 2, "WID305"},
        {WIND_AMOUNT_MENU, 5, 1, "WID114"},
        {8, 0, -1, nullptr},
        {-1, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QComboBox popup;
        popup.addItems({"left", "over"}); // a refill starts from empty
        makeMenu(&popup, c.table);
        ASSERT_EQ(c.count, popup.count());
        const auto rows = popupMenuTable(c.table);
        for (int i = 0; i < popup.count(); ++i) {
            EXPECT_EQ(i, popup.itemData(i).toInt()) << "items in id order";
            EXPECT_TRUE(orv::app::hasLocalizedString(rows[size_t(i)].key)) << rows[size_t(i)].key;
            EXPECT_EQ(orv::app::localizedString(rows[size_t(i)].key), popup.itemText(i));
        }
        EXPECT_EQ(c.selectedId, orv::app::selectedMenuId(&popup));
        if (c.selectedKey) {
            EXPECT_EQ(orv::app::localizedString(c.selectedKey), popup.currentText());
        }
    }
}
