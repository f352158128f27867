// The measurement label: its grid (logo, text spans, fillers, cuts), its
// height with and without the page margins, its drawing and its TIFF.
#include "run_label_image.h"
#include "test_support.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace orv::wizmora;

namespace {

// Fonts need a GUI application; the offscreen platform is enough.
class GuiEnvironment : public ::testing::Environment {
public:
    // Qt picks its platform plugin while the application object is built, so the variable has to
    // be set first.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps referring to argc and argv for its whole life, so these are static
        // and not locals that end with SetUp.
        static int argc = 1;
        static char name[] = "label_image_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application while main is still running, ahead of the destruction of static
    // objects.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// The initializer does the work: it registers the environment before main starts. GoogleTest owns
// the object from then on, so nothing here deletes it.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Every character 10 pixels wide, every text 20 high: spans follow the
// text lengths on any machine.
QSizeF fixedMeasure(const QString& text, uint32_t) {
    return QSizeF(10.0 * text.size(), 20);
}

// The 300-dpi defaults: sections 413 x 66, font 33, line 3.
constexpr LabelMetrics k300{413, 66, 33, 3};

QStringList textsOfLengths(std::initializer_list<int> lengths) {
    QStringList out;
    for (int n : lengths) {
        out << QString(n, QLatin1Char('x'));
    }
    return out;
}

// A width of 2834 holds six whole sections of 413. The logo of 560 x 120 reaches into two columns
// (826) and two rows (132), so on rows 0 and 1 the texts start at column 2. Kind, margins and
// shortest page keep their defaults.
LabelLayoutInput input(QStringList texts) {
    LabelLayoutInput in;
    in.width = 2834;
    in.metrics = k300;
    in.logoSize = QSizeF(560, 120);
    in.texts = std::move(texts);
    return in;
}

// An item as the grid sees it: its kind, row, column and span.
struct Cell {
    LabelItem::Kind kind;
    int row, column, span;
};

// A text needs its width plus an inset of 23 on both sides, rounded up to whole sections: 120
// characters are 1246 pixels, just over three sections (1239), so they take four; 200 are 2046 and
// take five. When fewer columns are left, a filler closes the row and the text moves down. 300
// characters need eight, more than a row has, so the span is cut to what its row offers: four
// beside the logo, six below it.
TEST(LabelGrid, SpansFillersAndCuts) {
    using K = LabelItem::Kind;
    // Texts of up to 36 characters take one section ((46 + 10 n) / 413).
    const struct {
        const char* name;
        std::initializer_list<int> lengths;
        std::vector<Cell> cells; // after the logo
    } cases[] = {
        {"four short texts beside the logo on each of its rows",
         {5, 10, 20, 30, 5, 10, 20, 30, 5},
         {{K::Text, 0, 2, 1},
          {K::Text, 0, 3, 1},
          {K::Text, 0, 4, 1},
          {K::Text, 0, 5, 1},
          {K::Text, 1, 2, 1},
          {K::Text, 1, 3, 1},
          {K::Text, 1, 4, 1},
          {K::Text, 1, 5, 1},
          {K::Text, 2, 0, 1}}},
        {"a text too long for the rest of its row gets a filler and the next row",
         {5, 120, 5, 5, 5, 5, 5, 5, 5},
         {{K::Text, 0, 2, 1},
          {K::Filler, 0, 3, 3},
          {K::Text, 1, 2, 4},
          {K::Text, 2, 0, 1},
          {K::Text, 2, 1, 1},
          {K::Text, 2, 2, 1},
          {K::Text, 2, 3, 1},
          {K::Text, 2, 4, 1},
          {K::Text, 2, 5, 1},
          {K::Text, 3, 0, 1}}},
        {"a text longer than a row is cut to the row beside the logo",
         {300, 5, 5, 5, 5, 5, 5, 5, 5},
         {{K::Text, 0, 2, 4},
          {K::Text, 1, 2, 1},
          {K::Text, 1, 3, 1},
          {K::Text, 1, 4, 1},
          {K::Text, 1, 5, 1},
          {K::Text, 2, 0, 1},
          {K::Text, 2, 1, 1},
          {K::Text, 2, 2, 1},
          {K::Text, 2, 3, 1}}},
        {"from the fourth row a long text is cut to the whole row",
         {5, 5, 5, 5, 5, 5, 5, 200, 300},
         {{K::Text, 0, 2, 1},
          {K::Text, 0, 3, 1},
          {K::Text, 0, 4, 1},
          {K::Text, 0, 5, 1},
          {K::Text, 1, 2, 1},
          {K::Text, 1, 3, 1},
          {K::Text, 1, 4, 1},
          {K::Filler, 1, 5, 1},
          {K::Text, 2, 0, 5},
          {K::Filler, 2, 5, 1},
          {K::Text, 3, 0, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LabelLayout layout = layoutLabel(input(textsOfLengths(c.lengths)), fixedMeasure);
        EXPECT_EQ(layout.columns, 6u);
        EXPECT_EQ(layout.textInset, 23u) << "half of 66 - 20";
        // The logo comes first in the list, so a cell's item sits one further on. The check is
        // fatal because the loop below indexes by the table's size.
        ASSERT_EQ(layout.items.size(), c.cells.size() + 1);
        EXPECT_EQ(layout.items[0].kind, K::Logo);
        EXPECT_EQ(layout.items[0].rect, QRectF(0, 3, 560, 120));
        for (size_t i = 0; i < c.cells.size(); ++i) {
            SCOPED_TRACE(i);
            const Cell& cell = c.cells[i];
            EXPECT_EQ(layout.items[i + 1].kind, cell.kind);
            EXPECT_EQ(layout.items[i + 1].rect,
                      QRectF(cell.column * 413.0, cell.row * 66.0 + 3, cell.span * 413.0, 66));
        }
    }
}

// A label job adds the page margins to its content: 40 + 201 + 30 = 271. Against a shortest page
// of 500 that falls 229 short, which is reported as additional and gives an image of 201 + 229 =
// 430. A preview counts its own top margin into the content's bottom, 40 + 201 = 241, and ignores
// the shortest page.
TEST(LabelGrid, HeightByKindMarginsAndShortestPage) {
    // Nine short texts end on row 2: the content's bottom is 3 x 66 + 3.
    const struct {
        const char* name;
        LabelKind kind;
        std::array<uint32_t, 4> margin; // top, left, right, bottom
        uint32_t pageTop, pageBottom, minimumPage;
        double height;
        uint32_t additional;
    } cases[] = {
        {"label job: content and page margins", LabelKind::Job, {0, 0, 0, 0}, 40, 30, 0, 271, 0},
        {"label job shorter than the shortest page",
         LabelKind::Job,
         {0, 0, 0, 0},
         40,
         30,
         500,
         201 + 229,
         229},
        {"label job with no bottom page margin keeps its padding",
         LabelKind::Job,
         {0, 0, 0, 0},
         40,
         0,
         500,
         201 + 259,
         259},
        {"preview: its own margins inside",
         LabelKind::Preview,
         {40, 20, 20, 30},
         40,
         30,
         500,
         241 + 30,
         0},
        {"preview with no bottom margin", LabelKind::Preview, {40, 20, 20, 0}, 40, 0, 500, 241, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelLayoutInput in = input(textsOfLengths({5, 5, 5, 5, 5, 5, 5, 5, 5}));
        in.kind = c.kind;
        in.margin = c.margin;
        in.pageTop = c.pageTop;
        in.pageBottom = c.pageBottom;
        in.minimumPage = c.minimumPage;
        const LabelLayout layout = layoutLabel(in, fixedMeasure);
        EXPECT_EQ(layout.imageSize, QSizeF(2834, c.height));
        EXPECT_EQ(layout.additional, c.additional);
        EXPECT_EQ(layout.items[0].rect.topLeft(), QPointF(c.margin[1], c.margin[0] + 3));
    }
}

// A section width of 0 gives an empty layout, as no column count can be divided out of it; a page
// too narrow for one section still yields its items, with zero width.
TEST(LabelGrid, NoSectionsLayNothingOut) {
    LabelLayoutInput in = input(textsOfLengths({5}));
    in.metrics.sectionWidth = 0;
    EXPECT_TRUE(layoutLabel(in, fixedMeasure).items.empty());
    in = input(textsOfLengths({5}));
    in.width = 10; // narrower than a section: no columns, texts cut to nothing
    const LabelLayout narrow = layoutLabel(in, fixedMeasure);
    EXPECT_EQ(narrow.columns, 0u);
    EXPECT_EQ(narrow.items.back().rect.width(), 0);
}

TEST(LabelDrawing, WhiteWithBlueFramesTheLogoAndTextsCutAtTheTail) {
    const QImage logo(QStringLiteral(ORVANE_TEST_LOGO), "BMP");
    ASSERT_FALSE(logo.isNull()) << "the logo ships in the wizard's resources";
    LabelLayoutInput in =
        input({"Measurement Wizard", "Date: 2026/12/17 18:00", "Printer: T7200", "Model: Lmx T7200",
               "Chart: chart.txt", "Patches: 60", "Media: Premium Glossy", "Print mode: Normal",
               QString(200, QLatin1Char('Q'))});
    // The real logo's size replaces the 560 x 120 of input(), so that layout and drawing agree on
    // it.
    in.logoSize = logo.size();
    const LabelLayout layout = layoutLabel(in, labelFontMeasure());
    const QImage image = drawLabel(layout, k300, logo);
    ASSERT_EQ(image.size(), layout.imageSize.toSize());
    // Kept for a look by eye; the test does not depend on the save.
    image.save(QString::fromStdString(orv::test::makeTempDir("label") + "/label.png"));

    // Six sections end at 2478, so the bottom right corner at 2833 lies outside the grid and shows
    // the bare background.
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::white));
    // The logo's mark sits left, centred over the first two rows.
    const double down = (2 * 66.0 - logo.height()) / 2;
    // The drawn logo starts below the 3-pixel line and the centring offset, so its pixel (10, 10)
    // is looked up that much lower, at the same x.
    EXPECT_EQ(image.pixelColor(10, int(3 + down + 10)), logo.pixelColor(10, 10));
    // Every box has its blue frame along its left side.
    for (const LabelItem& item : layout.items) {
        if (item.kind == LabelItem::Logo) {
            continue;
        }
        // Samples the middle of the 3-pixel frame line, half way down the box and so away from the
        // corners.
        const QPoint frame(int(item.rect.x() + 1.5), int(item.rect.center().y()));
        EXPECT_EQ(image.pixelColor(frame), QColor(Qt::blue)) << item.text.toStdString();
    }
    // The long last text is cut to its row: nothing is drawn past the frame.
    const QRectF last = layout.items.back().rect;
    EXPECT_LE(last.right(), 2834);
    EXPECT_TRUE(drawLabel(LabelLayout{}, k300, logo).isNull());
}

TEST(LabelFile, TiffWrittenWholeOrNotAtAll) {
    const std::string dir = orv::test::makeTempDir("label-tiff");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 200));
    // A single different pixel in the far corner shows up rows written in the wrong order, which
    // an even fill would hide.
    image.setPixelColor(39, 29, QColor(250, 0, 5));
    const std::string path = dir + "/labeljob.tif";
    ASSERT_TRUE(writeLabelTiff(image, path));

    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tif);
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 30u);
    std::vector<uint32_t> raster(w * h);
    // libtiff's plain RGBA read puts the bottom row first; asking for top left makes front() and
    // back() the image's first and last pixels.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(tif);
    auto rgb = [](uint32_t p) {
        return QColor(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
    };
    EXPECT_EQ(rgb(raster.front()), QColor(10, 20, 200));
    EXPECT_EQ(rgb(raster.back()), QColor(250, 0, 5));

    EXPECT_FALSE(writeLabelTiff(image, dir + "/missing/labeljob.tif"));
    EXPECT_FALSE(writeLabelTiff(QImage(), dir + "/empty.tif"));
    EXPECT_FALSE(fs::exists(dir + "/empty.tif"));
    // The failed writes, into a missing folder and from a null image, must leave nothing behind,
    // so labeljob.tif is the one entry.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

} // namespace
