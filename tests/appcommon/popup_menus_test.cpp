// Pop-ups filled from menu tables: hidden rows, rows whose key has no text,
// the order the rule asks for and the item it selects; the runner's tables.
#include "ac_localized.h"
#include "ac_popup_menus.h"
#include "tamsel/tm_menu_tables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

using namespace orv::app;

namespace {

// Built on first use and never deleted, so no QApplication destructor runs at exit. argc and argv
// are static because QApplication keeps references to them for as long as it lives.
QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "popup_menus_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Each test starts with a fresh key table, so a test may install another one without affecting the
// next.
struct PopupMenus : ::testing::Test {
    void SetUp() override {
        qtApp();
        // Every key but K9 has a text, the key itself.
        QHash<QString, QString> table;
        // K9 is left out on purpose: its row exists in kTable, but a menu has no text to show for
        // it.
        for (const char* key : {"K1", "K2", "K3", "K4", "WID114", "WID115", "WID145", "WID146"}) {
            table.insert(key, key);
        }
        installStringTable(table);
    }
    // An empty table brings the built-in texts back, so these made-up keys do not reach tests that
    // run later.
    void TearDown() override { installStringTable({}); }

    // Flattens the box to "id=text" strings, so one list comparison checks ids, texts and order
    // together.
    static QStringList items(const QComboBox& box) {
        QStringList out;
        for (int i = 0; i < box.count(); ++i) {
            out << QString("%1=%2").arg(box.itemData(i).toInt()).arg(box.itemText(i));
        }
        return out;
    }
};

// The third field is the default flag and the fourth hides the row. Id 1 appears twice, first
// hidden and then visible, so both lookup and filling must pass over K2 and reach K3.
constexpr PopupMenuRow kTable[] = {
    {0, "K1", 0, 0}, {1, "K2", 1, 1}, {1, "K3", 0, 0}, {2, "K9", 1, 0}, {3, "K4", 1, 0},
};

} // namespace

TEST_F(PopupMenus, LookupTakesTheFirstVisibleRow) {
    const struct {
        int id;
        const char* key; // nullptr: no row
        bool isDefault;
    } cases[] = {
        {0, "K1", false}, {1, "K3", false}, {2, "K9", true}, {3, "K4", true}, {7, nullptr, false}};
    for (const auto& c : cases) {
        // Lookup does not ask whether the key has a text: id 2 yields K9 here, while filling a
        // menu leaves that row out.
        const auto row = menuString(c.id, kTable);
        ASSERT_EQ(row.has_value(), c.key != nullptr) << c.id;
        if (row) {
            EXPECT_EQ(row->key, c.key);
            EXPECT_EQ(row->isDefault, c.isDefault);
        }
    }
    EXPECT_FALSE(menuString(0, {})) << "a missing table";
    // Cutting the table to four rows drops id 3, so a lookup that ran past the end of the span
    // would still find K4.
    EXPECT_FALSE(menuString(3, PopupMenuTable(kTable).first(4))) << "only the table's own rows";
}

TEST_F(PopupMenus, FillRules) {
    using S = PopupFillRule::Selection;
    // `selected` is a position in the box, not an id: with the default flag on K4 (id 3) the
    // answer is 2. An id without a row (8, 9) or without a text (2) is skipped. When no listed row
    // is flagged, the first item is selected, and an empty menu gives -1.
    const struct {
        const char* why;
        PopupFillRule rule;
        QStringList items;
        int selected;
    } cases[] = {
        {"every row, first", {{}, S::FirstItem}, {"0=K1", "1=K3", "3=K4"}, 0},
        {"every row, default flag", {{}, S::DefaultFlag}, {"0=K1", "1=K3", "3=K4"}, 2},
        {"ids in the rule's order", {{3, 0, 8}, S::FirstItem}, {"3=K4", "0=K1"}, 0},
        {"no default among them", {{1, 0}, S::DefaultFlag}, {"1=K3", "0=K1"}, 0},
        {"nothing to show", {{2, 9}, S::DefaultFlag}, {}, -1},
    };
    for (const auto& c : cases) {
        QComboBox box;
        // Leftover content must be gone after filling, even when the rule leaves nothing to show.
        box.addItem("stale");
        makeMenu(&box, kTable, c.rule);
        EXPECT_EQ(items(box), c.items) << c.why;
        EXPECT_EQ(box.currentIndex(), c.selected) << c.why;
        EXPECT_EQ(selectedMenuId(&box), c.selected < 0 ? -1 : box.itemData(c.selected).toInt())
            << c.why;
    }
}

TEST_F(PopupMenus, RunnerTables) {
    // Table 7 does not exist; it gives an empty box with no selection.
    const struct {
        int table;
        QStringList items;
    } cases[] = {{orv::tamsel::PATTERN_SIZE_MENU, {"0=WID114", "1=WID115"}},
                 {orv::tamsel::CALIBRATION_TYPE, {"0=WID145", "1=WID146"}},
                 {orv::tamsel::CALIBRATION_TYPE2, {"0=WID145"}},
                 {7, {}}};
    for (const auto& c : cases) {
        QComboBox box;
        orv::tamsel::makeMenu(&box, c.table);
        EXPECT_EQ(items(box), c.items) << c.table;
        EXPECT_EQ(box.currentIndex(), c.items.isEmpty() ? -1 : 0) << c.table;
    }
}

TEST_F(PopupMenus, BuiltInTableHasTheRunnersTexts) {
    // Replaces the fixture's table, in which WID145 is its own text and the last check would fail.
    installStringTable({});
    QComboBox box;
    orv::tamsel::makeMenu(&box, orv::tamsel::CALIBRATION_TYPE);
    ASSERT_EQ(box.count(), 2) << "every key of the runner's tables has a shipped text";
    EXPECT_NE(box.itemText(0), "WID145");
}
