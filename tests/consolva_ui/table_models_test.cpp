// The console's table models read as a person reads them (the built-in
// English texts): each row's cells, the header, and the order a header click
// gives through the sort proxy, with ties, missing values and a sort that
// follows another.
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "consolva_ui/cv_calibration_table.h"
#include "consolva_ui/cv_task_tables.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_keys.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QDateTime>
#include <QIcon>

#include <vector>

// Texts in failure messages as they read.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace orv::consolva;

namespace {

// Gives each model test the same starting point, an application object and an empty string table,
// so that the texts compared below do not depend on what an earlier test installed. The plain
// RowSort test at the end compares bare values and does without it.
class TableModels : public ::testing::Test {
protected:
    void SetUp() override {
        orv::test::uiTestApplication();
        orv::app::installStringTable({}); // the shipped English texts
    }
};

QStringList headerTitles(const QAbstractItemModel& model) {
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c) {
        titles << model.headerData(c, Qt::Horizontal).toString();
    }
    return titles;
}

// Asks the same header sections as headerTitles, but for the user role, where the models keep a
// column id, such as "papertype" under the title "Media type".
QStringList headerIds(const QAbstractItemModel& model) {
    QStringList ids;
    for (int c = 0; c < model.columnCount(); ++c) {
        ids << model.headerData(c, Qt::Horizontal, Qt::UserRole).toString();
    }
    return ids;
}

// Reads the display role, which data() takes by default. A cell without a value turns into "", so
// a missing value and an empty text look the same here; only the sort checks tell them apart.
QStringList rowCells(const QAbstractItemModel& model, int row) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) {
        cells << model.index(row, c).data().toString();
    }
    return cells;
}

// The rows' "id" values in the proxy's order.
QString shownOrder(const RowSortProxy& proxy) {
    // The ids in these tests are single characters, so a place in the joined text is a row:
    // "CEDAB" has C on top and B in the last row.
    QString order;
    for (const QVariantMap& row : proxy.rowsShown()) {
        order += row.value("id").toString();
    }
    return order;
}

struct SortCase {
    std::vector<int> columns; // sorted in turn, from the model's own order
    Qt::SortOrder order;      // of the last one (the others ascending)
    const char* shown;
};

// Runs the cases one after another on the same proxy. Several columns stand for clicks on one
// header after the other: the last column decides, and the earlier ones order its ties.
void expectSorts(RowSortProxy& proxy, const std::vector<SortCase>& cases) {
    for (const SortCase& c : cases) {
        // Column -1 puts the rows back in the model's own order. Without it the ties of a case
        // would come out in the order the case before had left.
        proxy.sort(-1);
        // back() below needs at least one column. A failure here leaves only this helper; the
        // calling test goes on.
        ASSERT_FALSE(c.columns.empty());
        // Comparing i + 1 keeps the last column out of the loop: {4, 1} sorts by 4 here and by 1
        // below, while a single column skips the loop.
        for (size_t i = 0; i + 1 < c.columns.size(); ++i) {
            proxy.sort(c.columns[i], Qt::AscendingOrder);
        }
        proxy.sort(c.columns.back(), c.order);
        std::string what;
        for (int column : c.columns) {
            what += std::to_string(column) + " ";
        }
        EXPECT_EQ(c.shown, shownOrder(proxy))
            << "columns " << what << (c.order == Qt::AscendingOrder ? "ascending" : "descending");
    }
}

const QDateTime kMorning(QDate(2026, 3, 4), QTime(9, 5));
const QDateTime kEarlier(QDate(2026, 3, 2), QTime(8, 0));

TEST_F(TableModels, HistoryRowsAndTheirSort) {
    const QVariantMap a{{"id", "A"},
                        {"kT_PaperTypeId", 42u},
                        {"kT_PaperTypeStr", "Matte"},
                        {"kT_RollWidthStr", "24 in"},
                        {"kT_TestResult", 0u},
                        {"kT_TaskStartDate", kMorning},
                        {"kT_SpendingTime", "00:10:00"},
                        {"kT_TaskName", "Daily"}};
    // The loaded type is compared in 16 bits, as the printer reports it.
    const QVariantMap b{{"id", "B"},
                        {"kT_PaperTypeId", 42u + 65536u},
                        {"kT_PaperTypeStr", "Glossy"},
                        {"kT_RollWidthStr", "17 in"},
                        {"kT_TestResult", 1u},
                        {"kT_ErrorCode", 8u},
                        {"kT_TaskStartDate", kEarlier},
                        {"kT_SpendingTime", "00:12:30"},
                        {"kT_TaskName", "Check"}};
    // C has no paper id and no start date, so it cannot be marked as loaded and goes first when
    // either of those columns sorts upwards.
    const QVariantMap c{
        {"id", "C"},           {"kT_PaperTypeStr", "Matte"},    {"kT_RollWidthStr", "24 in"},
        {"kT_TestResult", 2u}, {"kT_SpendingTime", "00:01:00"}, {"kT_TaskName", "Daily"}};
    // D's paper name is there but empty, while E below has none. Both cells read "", yet the sort
    // by name puts E before D. D also failed without an error code, which leaves its tool tip at
    // the bare "Failed".
    const QVariantMap d{{"id", "D"},
                        {"kT_PaperTypeId", 7u},
                        {"kT_PaperTypeStr", ""},
                        {"kT_TestResult", 1u},
                        {"kT_TaskStartDate", kMorning}};
    // Result 9 is none of 0, 1 and 2, which the other runs use; such a run reads "OK".
    const QVariantMap e{{"id", "E"}, {"kT_TestResult", 9u}};
    HistoryTableModel model;
    model.setLoadedPaperType(42);
    model.setRows({a, b, c, d, e});

    EXPECT_EQ(
        (QStringList{"", "Media type", "Roll width", "Result", "Started", "Duration", "Task name"}),
        headerTitles(model));
    // The sorts below name columns by their place in this list, from 0 for "loadpaper" to 6 for
    // "taskname". A column added or moved changes the numbers in the cases too.
    EXPECT_EQ((QStringList{"loadpaper", "papertype", "paperwidth", "status", "startingtime",
                           "spendingtime", "taskname"}),
              headerIds(model));

    const struct {
        bool marked;
        QStringList cells;
        QString why; // the result's tool tip
    } rows[] = {
        {true,
         {"", "Matte", "24 in", "Completed", orv::app::ResultDateString(kMorning), "00:10:00",
          "Daily"},
         ""},
        {true,
         {"", "Glossy", "17 in", "Failed", orv::app::ResultDateString(kEarlier), "00:12:30",
          "Check"},
         "Failed: The printer reports an error or is busy. Check the printer."},
        {false, {"", "Matte", "24 in", "Cancel", "", "00:01:00", "Daily"}, ""},
        {false, {"", "", "", "Failed", orv::app::ResultDateString(kMorning), "", ""}, "Failed"},
        {false, {"", "", "", "OK", "", "", ""}, ""},
    };
    // Stops the test on a wrong row count, because the loop uses the model's row number as an
    // index into the array.
    ASSERT_EQ(int(std::size(rows)), model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].cells, rowCells(model, r));
        EXPECT_EQ(
            rows[r].why,
            model.index(r, HistoryTableModel::kStatusColumn).data(Qt::ToolTipRole).toString());
        // The mark shows in two ways, the model's own role and an icon, and both must agree. B is
        // marked as well: 42 + 65536 is 65578, whose low 16 bits are 42 again.
        const QModelIndex mark = model.index(r, HistoryTableModel::kLoadPaperColumn);
        EXPECT_EQ(rows[r].marked, mark.data(kCurrentPaperRole).toBool());
        EXPECT_EQ(rows[r].marked, !mark.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_FALSE(model.flags(mark) & Qt::ItemIsEditable);
    }
    // Another paper loaded moves the mark.
    model.setLoadedPaperType(7);
    // Row 3 is D with type 7 and row 0 is A with type 42. The rows are not set again, so the mark
    // must follow the loaded type alone.
    EXPECT_TRUE(model.index(3, 0).data(kCurrentPaperRole).toBool());
    EXPECT_FALSE(model.index(0, 0).data(kCurrentPaperRole).toBool());

    // A run without the column's value comes first going up, last going down;
    // equal runs keep the order they were shown in.
    RowSortProxy proxy(&model);
    // Column 0 sorts by the whole paper id, not by the mark: C and E have none, then D (7), A (42)
    // and B (65578). In {4, 1} the start gives C, E, B, A, D first; by paper E has none, D is
    // empty, B is Glossy, and the two Matte runs stay C before A, where {1} alone gives A before
    // C.
    expectSorts(proxy, {
                           {{0}, Qt::AscendingOrder, "CEDAB"},
                           {{0}, Qt::DescendingOrder, "BADCE"},
                           {{1}, Qt::AscendingOrder, "EDBAC"},
                           {{1}, Qt::DescendingOrder, "ACBDE"},
                           {{2}, Qt::AscendingOrder, "DEBAC"},
                           {{3}, Qt::AscendingOrder, "ABDCE"},
                           {{4}, Qt::AscendingOrder, "CEBAD"},
                           {{4}, Qt::DescendingOrder, "ADBCE"},
                           {{5}, Qt::AscendingOrder, "DECAB"},
                           {{6}, Qt::AscendingOrder, "DEBAC"},
                           // By start, then paper: the same papers stay in start order.
                           {{4, 1}, Qt::AscendingOrder, "EDBCA"},
                       });
}

TEST_F(TableModels, CalibrationRowsAndTheirSort) {
    const auto medium = [](const char* id, int type, const char* name, int status) {
        return QVariantMap{{"id", id},
                           {kPM_CiMediaTypeKey, type},
                           {kPM_CiPaperKindKey, name},
                           {kPM_CiTblStatusSortKey, status}};
    };
    const QDateTime calibrated(QDate(2026, 2, 1), QTime(10, 30));
    // Type 18 is the loaded one, and the mark goes by that type. The registry's flag, 0 here and 1
    // for the next two media, only shows in the sort of column 0.
    QVariantMap m1 = medium("1", 18, "Photo Glossy", 8);
    m1.insert({{kPM_CiIsCalibratedKey, true},
               {kPM_CiCalibDateKey, calibrated},
               {kPM_CiCalibDateSortKey, 20260201},
               {kPM_CiIsLoadedKey, 0}}); // the registry flags the loaded one 0
    QVariantMap m2 = medium("2", 19, "Photo Matte", 6);
    // The common type 1 is looked up in the names given to the model, which yields "Proofing". The
    // date cell stays empty because the medium is not calibrated itself, although a date is
    // present. The sort value 20250101 differs from that date on purpose: column 3 orders by it.
    m2.insert({{kPM_CiCommonMediaTypeKey, 1},
               {kPM_CiIsCalibratedKey, false},
               {kPM_CiCalibDateKey, calibrated},
               {kPM_CiCalibDateSortKey, 20250101},
               {kPM_CiIsLoadedKey, 1}});
    // Shares a calibration of a medium without a name: the sentence that
    // would name it is left out. Calibrated without a date: no date made up.
    QVariantMap m3 = medium("3", 20, "Canvas", 7);
    m3.insert(
        {{kPM_CiCommonMediaTypeKey, 5}, {kPM_CiIsCalibratedKey, true}, {kPM_CiIsLoadedKey, 1}});
    const QVariantMap m4 = medium("4", 21, "Photo Matte", 0);

    CalibrationTableModel model;
    model.setLoadedMediaType(18);
    model.setCommonMediaNames({{1, "Proofing"}});
    model.setRows({m1, m2, m3, m4});

    EXPECT_EQ((QStringList{"", "Media type", "Status", "Calibration date"}), headerTitles(model));
    EXPECT_EQ((QStringList{"loadpaper", "paperkind", "status", "calibrationdate"}),
              headerIds(model));
    const struct {
        bool marked;
        QStringList cells;
    } rows[] = {
        {true, {"", "Photo Glossy", "Calibrated", dateText(calibrated)}},
        {false, {"", "Photo Matte", "Shares the calibration of Proofing", ""}},
        {false, {"", "Canvas", "", ""}},
        {false, {"", "Photo Matte", "Not calibrated", ""}},
    };
    ASSERT_EQ(int(std::size(rows)), model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].cells, rowCells(model, r));
        EXPECT_EQ(rows[r].marked, model.index(r, 0).data(kCurrentPaperRole).toBool());
        EXPECT_EQ(rows[r].marked,
                  !model.index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    RowSortProxy proxy(&model);
    // A missing value leads here too: medium 4 has no loaded flag, so column 0 gives 4, then 1
    // (0), then 2 and 3 (both 1). In {1, 0} the names first give 3, 1, 2, 4, so the tie of 2 and 3
    // then comes out as 3 before 2.
    expectSorts(proxy, {
                           {{0}, Qt::AscendingOrder, "4123"},
                           {{1}, Qt::AscendingOrder, "3124"},
                           {{1}, Qt::DescendingOrder, "2413"},
                           {{2}, Qt::AscendingOrder, "4231"},
                           {{3}, Qt::AscendingOrder, "3421"},
                           // The view's own order: the loaded medium first,
                           // the others by name.
                           {{1, 0}, Qt::AscendingOrder, "4132"},
                       });
}

TEST_F(TableModels, FavoriteRowsAndTheirSort) {
    FavoriteTableModel model;
    // Rows 2 and 3 both read "(no name)", but one has an empty name and the other has none. The
    // sort uses the stored value and not the shown text, so 3 comes before 2.
    model.setRows({{{"id", "1"}, {"kT_TaskName", "B"}},
                   {{"id", "2"}, {"kT_TaskName", ""}},
                   {{"id", "3"}},
                   {{"id", "4"}, {"kT_TaskName", "a"}},
                   {{"id", "5"}, {"kT_TaskName", "A"}},
                   {{"id", "6"}, {"kT_TaskName", "B"}}});
    EXPECT_EQ(QStringList{"Task name"}, headerTitles(model));
    EXPECT_EQ(QStringList{"taskname"}, headerIds(model));
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) {
        names << rowCells(model, r);
    }
    EXPECT_EQ((QStringList{"B", "(no name)", "(no name)", "a", "A", "B"}), names);

    RowSortProxy proxy(&model);
    // Capitals sort before small letters, which puts "a" after both "B" rows. Those two tie and
    // stay 1 before 6 in either direction.
    expectSorts(proxy, {
                           {{0}, Qt::AscendingOrder, "325164"},
                           {{0}, Qt::DescendingOrder, "416523"},
                       });
}

// The order is strict over values of every kind a row may hold, a missing
// one among them: no two values are each before the other, and the order
// carries over (what a stable sort needs to place every row).
TEST(RowSort, MissingValuesFirstAndAStrictOrder) {
    EXPECT_TRUE(sortsBefore(QVariant(), 0));
    EXPECT_FALSE(sortsBefore(0, QVariant()));
    EXPECT_FALSE(sortsBefore(QVariant(), QVariant()));
    // As texts "10" would come before "2"; numbers must compare by value, also when one is
    // unsigned and the other a double.
    EXPECT_TRUE(sortsBefore(2, 10));
    EXPECT_TRUE(sortsBefore(2u, 2.5));
    EXPECT_TRUE(sortsBefore(QString("B"), QString("a")));
    EXPECT_TRUE(sortsBefore(kEarlier, kMorning));
    EXPECT_TRUE(sortsBefore(false, true));
    EXPECT_TRUE(sortsBefore(10, QString("9"))) << "numbers before texts";
    EXPECT_FALSE(sortsBefore(QString("9"), 10));
    // The list mixes pairs that a careless comparison could confuse: two separate missing values,
    // an empty text, 10 beside "10", and a bool among numbers. The loops try each pair and each
    // triple of them.
    const QVariant values[] = {QVariant(),    QVariant(),   0,        10,   2.5,         QString(),
                               QString("10"), QString("9"), kEarlier, true, QString("a")};
    for (const QVariant& x : values) {
        EXPECT_FALSE(sortsBefore(x, x)) << x.toString().toStdString();
        for (const QVariant& y : values) {
            EXPECT_FALSE(sortsBefore(x, y) && sortsBefore(y, x))
                << x.toString().toStdString() << " / " << y.toString().toStdString();
            for (const QVariant& z : values) {
                if (sortsBefore(x, y) && sortsBefore(y, z)) {
                    EXPECT_TRUE(sortsBefore(x, z))
                        << x.toString().toStdString() << " < " << y.toString().toStdString()
                        << " < " << z.toString().toStdString();
                }
            }
        }
    }
}

} // namespace
