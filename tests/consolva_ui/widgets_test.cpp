// The console's small widgets: the split view's divider limits, resize rule
// and stored layout, the outline's arrow keys over spacer rows, and the About
// panel's texts and window.
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "consolva_ui/cv_about.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_outline_view.h"
#include "plist/pl_codec.h"
#include "plist/pl_value.h"
#include "scripted_interaction.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QTest>

#include <filesystem>
#include <map>
#include <vector>

using namespace orv::consolva;

namespace {

// A shown window with a two-sided split view, laid out at 1200 wide and then resized to the width
// under test. The split view is a child of window, which deletes it.
struct SplitWindow {
    QWidget window;
    MainSplitView* split;
    SplitWindow(int width, int left) {
        split = new MainSplitView(&window);
        split->addWidget(new QWidget);
        split->addWidget(new QWidget);
        window.resize(1200, 600);
        split->setGeometry(0, 0, 1200, 600);
        window.show();
        // The sizes are set after show(), when the layout is live, and leave 2 pixels for the
        // divider: a left side of 300 gives 300 + 2 + 898 = 1200.
        split->setSizes({left, 1200 - left - 2});
        // Comes after setSizes so that the resize rule works from a known divider position. With a
        // width of 1200 nothing changes.
        split->resize(width, 600);
    }
    int left() const { return split->widget(0)->geometry().width(); }
    int rightX() const { return split->widget(1)->geometry().x(); }
};

// Drags the divider to toX, given in the split view's coordinates. The handle is grabbed at its
// left edge, x = 0, so the left side ends up exactly toX wide unless a limit stops it. sendEvent
// delivers at once, so the new layout can be read on return.
void drag(QSplitterHandle* handle, int toX) {
    const QPoint grab(0, 5);
    QMouseEvent press(QEvent::MouseButtonPress, grab, handle->mapToGlobal(grab), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // Mouse events carry positions relative to the handle, whose parent is the split view, so the
    // target has to be translated.
    const QPoint to = handle->mapFromParent(QPoint(toX, 5));
    // A move has no button of its own; the left button appears only among those held down. Without
    // it the handle would not take the move as a drag.
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

} // namespace

TEST(MainSplitView, DividerLimitsAndResizeRule) {
    orv::test::uiTestApplication();
    struct Case {
        const char* what;
        int width;
        int startLeft;
        int dragTo; // -1: no drag
        int left;
        int rightX;
    };
    // The right side starts 2 pixels after the left one ends, so 255 gives 257. The right side
    // keeps at least 703: at 1200 the left can reach 1200 - 2 - 703 = 495. At 800 it gets 95, so
    // on a shrink the right side's 703 wins over the left side's 255. At 1100 the right side still
    // has 798, and the left stays at 300.
    const Case cases[] = {
        {"drag far left stops at 255", 1200, 300, 100, 255, 257},
        {"drag inside the limits", 1200, 300, 400, 400, 402},
        {"drag far right leaves 703", 1200, 300, 1100, 495, 497},
        {"window shrunk to 800", 800, 300, -1, 95, 97},
        {"window shrunk, left fits", 1100, 300, -1, 300, 302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitWindow w(c.width, c.startLeft);
        if (c.dragTo >= 0) {
            // Handle 1 is the divider between the two sides; QSplitter keeps handle 0 hidden at
            // the left edge.
            drag(w.split->handle(1), c.dragTo);
        }
        EXPECT_EQ(c.left, w.left());
        EXPECT_EQ(c.rightX, w.rightX());
        // The right side must reach the edge of the split view, with no gap or overflow after the
        // resize.
        EXPECT_EQ(c.width - c.rightX, w.split->widget(1)->width());
    }
}

TEST(MainSplitView, StoredLayoutAppliesToTheFirstSides) {
    orv::test::uiTestApplication();
    orv::app::ExternalParamManager settings;
    // Writes the rectangles as strings, one for each side in order, in place of the layout stored
    // by the case before.
    auto store = [&settings](const std::vector<const char*>& rects) {
        auto list = orv::pl::make<orv::pl::Array>();
        for (const char* r : rects) {
            list->append(orv::pl::str(r));
        }
        settings.setSplitViewLayout(*list);
    };
    struct Case {
        const char* what;
        std::vector<const char*> stored;
        int left;
        int right;
    };
    // The widths set the layout: 320 + 2 + 878 = 1200. With one rectangle the second side takes
    // what is left, 1200 - 350 - 2 = 848. Text that is no rectangle leaves the 300 the window was
    // built with, and the side after it is still read.
    const Case cases[] = {
        {"two rectangles", {"{{0, 0}, {320, 600}}", "{{322, 0}, {878, 600}}"}, 320, 878},
        {"one rectangle sets only the first side", {"{{0, 0}, {350, 600}}"}, 350, 848},
        {"an empty rectangle collapses its side",
         {"{{0, 0}, {0, 0}}", "{{2, 0}, {1198, 600}}"},
         0,
         1198},
        {"not a rectangle leaves the side", {"left", "{{302, 0}, {898, 600}}"}, 300, 898},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.stored);
        SplitWindow w(1200, 300);
        w.split->loadLayout(settings);
        // sizes() reports 0 for a collapsed side, while the geometry of a hidden widget can still
        // be the old one. value() gives 0 for a missing entry instead of failing on the index.
        const QList<int> sizes = w.split->sizes();
        EXPECT_EQ(c.left, sizes.value(0));
        EXPECT_EQ(c.right, sizes.value(1));
    }
    // What is saved reads back as the same layout.
    SplitWindow saved(1200, 410);
    saved.split->saveLayout(settings);
    // Built at 300, so a left side of 410 can have come only from the stored layout.
    SplitWindow loaded(1200, 300);
    loaded.split->loadLayout(settings);
    EXPECT_EQ(410, loaded.left());
}

TEST(CustomOutlineView, ArrowKeysStepOverSpacers) {
    orv::test::uiTestApplication();
    // Rows as shown: 0 group A, 1 printer a1, 2 printer a2, 3 spacer,
    // 4 group B, 5 printer b1, 6 spacer, 7 printer c (top level).
    QStandardItemModel model;
    // A row is a spacer when the map under kOutlineItemRole has the key "space"; its empty text
    // plays no part. Ordinary rows carry an empty map.
    auto item = [](const char* text, bool spacer) {
        auto* it = new QStandardItem(QString::fromLatin1(text));
        QVariantMap outline;
        if (spacer) {
            outline.insert("space", "space");
        }
        it->setData(outline, kOutlineItemRole);
        return it;
    };
    auto* groupA = item("A", false);
    groupA->appendRow(item("a1", false));
    groupA->appendRow(item("a2", false));
    auto* groupB = item("B", false);
    groupB->appendRow(item("b1", false));
    model.appendRow(groupA);
    model.appendRow(item("", true));
    model.appendRow(groupB);
    model.appendRow(item("", true));
    model.appendRow(item("c", false));
    CustomOutlineView view;
    view.setModel(&model);
    // Rows are counted as shown, so the groups must be open for their printers to have numbers: 5
    // top-level rows and 3 children make the 8 asserted below. The table is meaningless with any
    // other count.
    view.expandAll();
    view.show();
    ASSERT_EQ(8, view.numberOfRows());

    struct Case {
        int selected;
        Qt::Key key;
        // The row that the view asks for through changeRowInOutline. Down from 2 passes over
        // spacer 3 to 4, and Up from 7 passes over 6 to 5. Left goes to the parent, 5 to 4, and is
        // not handled on a top-level row, even on an open group. Up on the first row and Down on
        // the last have nowhere to go.
        int asked; // -1: not handled
    };
    const Case cases[] = {
        {2, Qt::Key_Down, 4}, {4, Qt::Key_Up, 2},    {5, Qt::Key_Down, 7},  {7, Qt::Key_Up, 5},
        {1, Qt::Key_Down, 2}, {0, Qt::Key_Up, -1},   {7, Qt::Key_Down, -1}, {5, Qt::Key_Left, 4},
        {2, Qt::Key_Left, 0}, {4, Qt::Key_Left, -1}, {7, Qt::Key_Left, -1},
    };
    QSignalSpy asked(&view, &CustomOutlineView::changeRowInOutline);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.selected << " key " << c.key);
        view.setCurrentIndex(view.indexForRow(c.selected));
        // Cleared after the row is selected, so that a signal from the selection itself is not
        // counted as the answer to the key.
        asked.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        if (c.asked < 0) {
            EXPECT_TRUE(asked.isEmpty());
            // A new key event starts out accepted, so this shows that the view ignored it on
            // purpose and leaves it to a parent widget.
            EXPECT_FALSE(press.isAccepted());
        } else {
            ASSERT_EQ(1, asked.size());
            EXPECT_EQ(c.asked, asked.front().front().toInt());
        }
        // The view never moves the selection itself: the console does.
        EXPECT_EQ(c.selected, view.rowForIndex(view.selectedIndex()));
    }
}

// A program bundle whose information dictionary holds `info`.
std::string writeBundle(const std::map<std::string, std::string>& info) {
    const std::string bundle = orv::test::makeTempDir("about") + "/Consolva.app";
    std::filesystem::create_directories(bundle + "/Contents/MacOS");
    auto dict = orv::pl::make<orv::pl::Dictionary>();
    dict->set("CFBundleIdentifier", orv::pl::str("com.orvane.Consolva"));
    for (const auto& [key, value] : info) {
        dict->set(key, orv::pl::str(value));
    }
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(orv::pl::writeFile(bundle + "/Contents/Info.plist", *dict, orv::pl::Format::Xml));
    return bundle;
}

// The About panel names the program, its build and short versions through
// the localised "VersionString" format, and its notice, all from the bundle's
// information; a bundle without a notice leaves that line empty.
TEST(AboutPanel, TextsComeFromTheBundle) {
    orv::test::uiTestApplication();
    struct Case {
        const char* what;
        std::map<std::string, std::string> info;
        QHash<QString, QString> texts; // the string table; empty: the shipped one
        const char* name;
        const char* version;
        const char* notice;
    };
    const Case cases[] = {
        {"shipped texts",
         {{"CFBundleName", "Consolva"},
          {"CFBundleVersion", "3.2.1.40"},
          {"CFBundleShortVersionString", "3.2"},
          {"NSHumanReadableCopyright", "Notice of the maker"}},
         {},
         "Consolva",
         "Version 3.2.1.40 (3.2)",
         "Notice of the maker"},
        {"localised, no notice",
         {{"CFBundleName", "Consolva"},
          {"CFBundleVersion", "7"},
          {"CFBundleShortVersionString", "2.1"}},
         {{"VersionString", "v%@ [%@]"}, {"Consolva", "Console"}},
         "Console",
         "v7 [2.1]",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bundle = writeBundle(c.info);
        // The table has to be in place while the panel is built, as the texts are fetched then. It
        // is put back straight after, before any check, so a failed check cannot leave it to other
        // tests.
        orv::app::installStringTable(c.texts);
        AboutViewController about(nullptr, QString::fromStdString(bundle));
        orv::app::installStringTable({});
        EXPECT_EQ("oAboutPanel", about.objectName());
        EXPECT_EQ(c.name, about.findChild<QLabel*>("oApplicationNameLabel")->text());
        EXPECT_EQ(c.version, about.findChild<QLabel*>("oApplicationVersionLabel")->text());
        EXPECT_EQ(c.notice, about.findChild<QLabel*>("oCopyrightLabel")->text());
        EXPECT_EQ(QSize(64, 64), about.findChild<QLabel*>("oIconImageView")->pixmap().size())
            << "the console's icon";
    }
}

// Asked while it is up, the panel only comes to the front (the console keeps
// it); its close box closes it, and the next ask finds it gone.
TEST(AboutPanel, ShownOnceClosedByItsWindow) {
    orv::test::uiTestApplication();
    QWidget window;
    window.resize(900, 600);
    window.show();
    // Declared after window and so destroyed before it. The other way round, the parent would try
    // to delete a child that lives on the stack.
    AboutViewController about(
        &window, QString::fromStdString(
                     writeBundle({{"CFBundleName", "Consolva"},
                                  {"CFBundleVersion", "1.0.0"},
                                  {"CFBundleShortVersionString", "1.0.0"},
                                  {"NSHumanReadableCopyright", "Copyright 2026 Orvane"}})));
    EXPECT_FALSE(about.isAboutPanelShown());
    EXPECT_FALSE(about.isVisible()) << "asking does not show it";
    about.showAbout();
    // The platform places the window some time after it is shown, so the frame positions compared
    // below are of use only once it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_TRUE(about.isAboutPanelShown());
    EXPECT_TRUE(about.isVisible());
    EXPECT_TRUE(about.isWindow()) << "a panel of its own, not a part of the window";
    const QPoint offCentre = about.frameGeometry().center() - window.frameGeometry().center();
    // The distance is the sum of both axes: 2 pixels off each way passes, 3 and 2 does not. The
    // slack takes up rounding of the two centres.
    EXPECT_LE(offCentre.manhattanLength(), 4) << "centred over the console's window";
    const QString pictures = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
    // save() does not create folders, so the path is made first.
    QDir().mkpath(pictures);
    EXPECT_TRUE(about.grab().save(pictures + "/about_panel.png"));
    EXPECT_TRUE(about.close()) << "the close box closes it";
    EXPECT_FALSE(about.isVisible());
    // Closing hides the panel but does not destroy the object, so its state can still be asked
    // here, and it must no longer count as shown.
    EXPECT_FALSE(about.isAboutPanelShown());
}
