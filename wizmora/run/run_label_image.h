// The label printed after a run's last chart: the product logo and framed
// boxes naming the application, date, printer, model, chart file, patch
// count, media, print mode and quality, laid out in a grid of sections and
// drawn white on blue frames. The label job prints it as a bitmap, the
// preview shows it from a TIFF.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::wizmora {

// Which label is made: the label job's own image, or the preview's, which
// sits on the page and so keeps the page margins inside it. Said outright
// rather than guessed from the margins, which coincide when the printer has
// no bottom margin.
enum class LabelKind { Job, Preview };

// Measures `text` in the label font of `pixelSize`, in pixels. The font's
// metrics differ between machines, so tests put a fixed measure in.
using LabelTextMeasure = std::function<QSizeF(const QString& text, uint32_t pixelSize)>;

// The label font's own metrics.
LabelTextMeasure labelFontMeasure();

// The label's lengths in pixels at the layout's resolution.
struct LabelMetrics {
    uint32_t sectionWidth = 0;
    uint32_t sectionHeight = 0;
    uint32_t fontSize = 0;
    uint32_t lineWidth = 0; // at least 1
};

// Everything the grid layout needs, in pixels.
struct LabelLayoutInput {
    uint32_t width = 0;                   // label image width
    std::array<uint32_t, 4> margin{};     // inside the image: top, left, right, bottom
    LabelKind kind = LabelKind::Job;      //
    uint32_t pageTop = 0, pageBottom = 0; // the page margins
    uint32_t minimumPage = 0;             // shortest page the printer takes
    QSizeF logoSize;                      // drawn size of the logo
    LabelMetrics metrics;                 //
    QStringList texts;                    // the text items after the logo
};

// One laid-out item: the logo, a text box, or an empty framed filler.
struct LabelItem {
    enum Kind { Logo, Text, Filler } kind = Text;
    QString text;
    QRectF rect; // pixels, y down from the top of the label
};

struct LabelLayout {
    std::vector<LabelItem> items;
    uint32_t columns = 0;    // sections per row
    uint32_t textInset = 0;  // text inset inside its box
    QSizeF imageSize;        // label image size
    uint32_t additional = 0; // padding up to the shortest page (label job only)
};

// The grid layout: the logo over two sections of the first two rows, each
// text over as many sections as it needs, a row's rest filled with an empty
// box when the next text does not fit in it, and a text longer than a row
// cut to the row.
LabelLayout layoutLabel(const LabelLayoutInput& in, const LabelTextMeasure& measure);

// Draws a laid-out label: white, blue frames, texts cut at their tail.
QImage drawLabel(const LabelLayout& layout, const LabelMetrics& metrics, const QImage& logo);

// The label of the current run at the layout's current resolution.
class labelImageCreater {
public:
    // Drawn label of `width` pixels with `margin` (top, left, right, bottom).
    static labelImageCreater chartLabelView(uint32_t width, const std::array<uint32_t, 4>& margin,
                                            LabelKind kind);
    // The same label's sizes, nothing drawn.
    static labelImageCreater calcLabelJobSize(uint32_t width, const std::array<uint32_t, 4>& margin,
                                              LabelKind kind);

    const QImage& labelImage() const { return labelImage_; }
    QSizeF labelSize() const { return layout_.imageSize; }
    uint32_t additionalPixelSize() const { return layout_.additional; }
    const LabelLayout& layout() const { return layout_; }

    // The label's lengths from the Label settings at the current resolution.
    static LabelMetrics getLabelSettingParam();
    // The texts after the logo: application, date, printer, model, chart
    // file, patch count, media, print mode and quality.
    static QStringList makeDrawItems();
    // The logo bitmap of the wizard's resources; empty when it is missing.
    static QImage logoImage();
    // Replaces the text measure (tests); an empty one restores the font's.
    static void setTextMeasure(LabelTextMeasure measure);

private:
    static labelImageCreater create(uint32_t width, const std::array<uint32_t, 4>& margin,
                                    LabelKind kind, bool draw);

    QImage labelImage_;
    LabelLayout layout_;
};

// Writes `image` as an 8-bit RGB TIFF at `path` through a temporary file in
// its folder; false, and nothing left, when it cannot be written.
bool writeLabelTiff(const QImage& image, const std::string& path);

} // namespace orv::wizmora
