// The console's pop-up tables with the built-in English texts: items in
// ascending value order (values may skip), the default row selected, an
// unknown table empty.
#include "ac_localized.h"
#include "consolva_ui/cv_menu_tables.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <vector>

using namespace orv::consolva;

TEST(ConsoleMenuTables, ItemsInValueOrderWithTheDefaultSelected) {
    orv::test::uiTestApplication();
    orv::app::installStringTable({}); // the built-in texts: every row must have one
    struct Case {
        int table;
        std::vector<int> tags;
        const char* selectedKey; // nullptr: nothing selected
    };
    const Case cases[] = {
        {OUTPUT_TYPE_MENU, {0, 1, 2}, "WID329"},
        {ONE_WEEK_DAY_MENU, {0, 1, 2, 3, 4, 5, 6}, "WID122"},
        {PATTERN_SIZE_MENU, {0, 1}, "WID131"},
        {PAPERLIST_FILTER_MENU, {0, 1, 2}, "WID676"},
        {SEARCH_RANGE_MENU, {0, 1, 2, 5, 6, 7}, "WID710"},
        {5, {}, nullptr},
        {-1, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QComboBox popup;
        popup.addItems({"left", "over"}); // a refill starts from empty
        makeMenu(&popup, c.table);
        std::vector<int> tags;
        for (int i = 0; i < popup.count(); ++i) {
            tags.push_back(popup.itemData(i).toInt());
            const auto row = orv::app::menuString(tags.back(), popupMenuTable(c.table));
            ASSERT_TRUE(row);
            EXPECT_TRUE(orv::app::hasLocalizedString(row->key)) << row->key.toStdString();
            EXPECT_EQ(orv::app::localizedString(row->key), popup.itemText(i));
        }
        EXPECT_EQ(c.tags, tags);
        if (c.selectedKey) {
            EXPECT_EQ(0, popup.currentIndex());
            EXPECT_EQ(orv::app::localizedString(c.selectedKey), popup.currentText());
        } else {
            EXPECT_EQ(-1, orv::app::selectedMenuId(&popup));
        }
    }
}
