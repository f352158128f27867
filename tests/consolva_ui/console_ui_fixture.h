// The console views' tests: a registry with its own folders (the registry
// tests' fixture), the process's offscreen application with a string table
// that maps every text key of these windows to itself, and the scripted
// alert seam.
#pragma once

#include "registry_fixture.h"
#include "scripted_interaction.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <string>

namespace orv::consolva::test {

// Every key the console's pop-up tables and these windows show.
inline QStringList consoleKeys() {
    QStringList keys;
    for (int n = 1; n <= 800; ++n) {
        keys << QStringLiteral("WID%1").arg(n, 3, 10, QLatin1Char('0'));
    }
    return keys;
}

class ConsoleUiTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        orv::test::uiTestApplication(consoleKeys());
    }
    void TearDown() override { RegistryTest::TearDown(); }

    // Keeps a picture of `w` among the build's artefacts for a look.
    static void keepPicture(QWidget* w, const QString& name) {
        const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png")) << name.toStdString();
    }
};

// The child of `parent` named `name`, failing the test when there is none.
template <class T>
T* child(QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// What the cell at `row`, `column` of `table` holds under `role`, read
// through the table's model as the view shows it (display order).
inline QVariant cellData(const QAbstractItemView* table, int row, int column,
                         int role = Qt::DisplayRole) {
    return table->model()->index(row, column).data(role);
}
inline QString cellText(const QAbstractItemView* table, int row, int column) {
    return cellData(table, row, column).toString();
}
// The texts of `column` from the top row down.
inline QStringList columnTexts(const QAbstractItemView* table, int column) {
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        texts << cellText(table, r, column);
    }
    return texts;
}
// The rows selected in `table`, top down.
inline QList<int> selectedRowsOf(const QAbstractItemView* table) {
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
// A click on the header of `column`, as a user sorts.
inline void clickHeader(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
               header->height() / 2));
}

} // namespace orv::consolva::test
