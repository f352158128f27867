// The console's pop-up tables with the built-in English texts: items in
// ascending value order (values may skip), the default row selected, an
// unknown table empty; and the calibration and measurement views, their
// sheets and the measured-data panel show no text key for want of a text,
// nor a made-up date for a missing one.
#include "ac_localized.h"
#include "consolva_ui/cv_calibration_detail_sheet.h"
#include "consolva_ui/cv_history_export.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_menu_tables.h"
#include "consolva_ui/cv_schedule_sheet.h"
#include "registry/rg_keys.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <utility>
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

// The texts a window shows: its title, labels, fields, buttons, boxes,
// table headers and pop-up items.
static QStringList shownTexts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (auto* w : window->findChildren<QLabel*>()) {
        texts << w->text();
    }
    for (auto* w : window->findChildren<QLineEdit*>()) {
        texts << w->text();
    }
    for (auto* w : window->findChildren<QAbstractButton*>()) {
        texts << w->text();
    }
    for (auto* w : window->findChildren<QGroupBox*>()) {
        texts << w->title();
    }
    for (auto* w : window->findChildren<QTableView*>()) {
        for (int c = 0; c < w->model()->columnCount(); ++c) {
            texts << w->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    for (auto* w : window->findChildren<QComboBox*>()) {
        for (int i = 0; i < w->count(); ++i) {
            texts << w->itemText(i);
        }
    }
    return texts;
}

TEST(ConsoleViewTexts, EveryTextShownHasItsEnglishText) {
    orv::test::uiTestApplication();
    orv::app::installStringTable({}); // the built-in texts
    const ConsoleViewContext context;
    ManagementViewController management(context);
    MeasurementViewController measurement(context);
    // A medium calibrated and checked, its record without dates.
    CalibrationDetailViewController detail(context);
    detail.setViewItems({{kPM_CiPaperKindKey, "Glossy"},
                         {kPM_CiCalibTypeKey, 1},
                         {kPM_CiCchkTypeKey, 1},
                         {kPM_CiCchkResultKey, 0}},
                        QString());
    ScheduleViewController schedule(context);
    schedule.setViewItems({{kPM_CcshTimingKey, 3}});
    MeasureDataPanel panel;
    const QRegularExpression wrong(QStringLiteral("\\bWID\\d{3}\\b|-1"));
    for (QWidget* window :
         std::initializer_list<QWidget*>{&management, &measurement, &detail, &schedule, &panel}) {
        SCOPED_TRACE(window->metaObject()->className());
        for (const QString& text : shownTexts(window)) {
            EXPECT_FALSE(wrong.match(text).hasMatch()) << text.toStdString();
        }
    }

    // The management view's titles of the schedule settings: each under its
    // own name; without a printer's schedule they have no values and are
    // not shown (with one, the sheets test reads them).
    management.resize(760, 420);
    management.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&management));
    const QString pictures = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
    QDir().mkpath(pictures);
    EXPECT_TRUE(management.grab().save(pictures + "/management_view_texts.png"));
    for (const auto& [outlet, key] :
         {std::pair{"oScheduleDateLabel", "WID097"}, std::pair{"oAutoCalibrationLabel", "WID076"},
          std::pair{"oPatchSizeLabel", "WID130"}}) {
        SCOPED_TRACE(outlet);
        auto* label = management.findChild<QLabel*>(QString::fromLatin1(outlet));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().startsWith(orv::app::localizedString(QString::fromLatin1(key))));
        EXPECT_FALSE(label->isVisible());
    }
}
