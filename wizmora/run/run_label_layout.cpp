// The label's grid layout, its drawing and its TIFF file: no task or layout
// state, so that tests can hold them to exact rectangles.
#include "run_label_image.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace orv::wizmora {

namespace {

// The label font: the sans-serif system font at `pixelSize`.
QFont labelFont(uint32_t pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Qt accepts only pixel sizes above zero, so 0 is raised to 1.
    font.setPixelSize(int(std::max<uint32_t>(pixelSize, 1)));
    return font;
}

// Columns 0 and 1 of the first two rows belong to the logo.
uint32_t rowStart(uint32_t row) {
    return row < 2 ? 2 : 0;
}

} // namespace

// Uses the same labelFont as drawLabel, so a box sized by this measure suits the text later drawn
// in it.
LabelTextMeasure labelFontMeasure() {
    return [](const QString& text, uint32_t pixelSize) {
        return QFontMetricsF(labelFont(pixelSize)).size(Qt::TextSingleLine, text);
    };
}

// Walks the items with a row and column cursor, giving each a whole number of sections, then
// derives the image height from the lowest box placed. The measure is called once for each text.
LabelLayout layoutLabel(const LabelLayoutInput& in, const LabelTextMeasure& measure) {
    LabelLayout out;
    const LabelMetrics& m = in.metrics;
    const uint32_t left = in.margin[1], right = in.margin[2];
    // Margins as wide as the image give 0 here, where the unsigned subtraction would wrap.
    const uint32_t usable = in.width > left + right ? in.width - left - right : 0;
    const uint32_t sw = m.sectionWidth, sh = m.sectionHeight;
    // Also keeps the divisions by sw below valid. The returned size is empty, so drawLabel makes a
    // null image from it.
    if (sw == 0 || sh == 0) {
        return out; // nothing can be laid out on a grid without sections
    }
    const uint32_t n = usable / sw;
    out.columns = n;
    // Counted in 64 bits so that a large span times the section width cannot wrap.
    auto fits = [&](uint64_t sections) { return sections * sw <= usable; };
    auto point = [&](uint32_t row, uint32_t column) {
        return QPointF(double(column) * sw + left, double(row) * sh + in.margin[0] + m.lineWidth);
    };

    uint32_t row = 0, c = 0;
    const int count = 1 + int(in.texts.size()); // the logo, then the texts
    for (int i = 0; i < count; ++i) {
        // Not even one more section fits, so the row is full: with 4 columns this happens at c =
        // 4.
        if (i > 0 && !fits(uint64_t(c) + 1)) {
            ++row;
            c = rowStart(row);
        }
        uint32_t span = 2;
        QSizeF size = in.logoSize;
        if (i > 0) {
            const QSizeF text = measure(in.texts[i - 1], m.fontSize);
            const double textWidth = std::ceil(text.width());
            const double textHeight = std::ceil(text.height());
            // A text taller than its row gets no inset rather than a wrapped one.
            const uint32_t d = textHeight < sh ? uint32_t(uint16_t(sh - uint32_t(textHeight))) : 0;
            // The spare height d also serves as the box's spare width, half of it becoming the
            // inset. With sections 100 by 40 and a text 150 by 24, d is 16, the span is ceil(166 /
            // 100) = 2 and the inset is 8. The inset is one value for the whole label; the last
            // text sets it.
            span = uint32_t(std::ceil((d + textWidth) / sw));
            out.textInset = d / 2;
            // Moving down helps only a text that is not already at its row's start. With 5
            // columns, a span of 2 at column 4 of row 0 leaves a one-section filler there and
            // starts at column 2 of row 1.
            if (i >= 2 && c != rowStart(row) && !fits(uint64_t(c) + span)) {
                if (n > c) {
                    out.items.push_back({LabelItem::Filler, QString(),
                                         QRectF(point(row, c), QSizeF(double(n - c) * sw, sh))});
                }
                ++row;
                c = rowStart(row);
            }
            if (!fits(uint64_t(c) + span)) {
                span = row >= 3 ? n : (n >= 2 ? n - 2 : 0);
            }
            size = QSizeF(double(span) * sw, sh);
        }
        out.items.push_back({i == 0 ? LabelItem::Logo : LabelItem::Text,
                             i == 0 ? QString() : in.texts[i - 1], QRectF(point(row, c), size)});
        c += span;
    }

    double bottom = 0;
    // Boxes of no width or height are passed over, so they do not add to the label's height.
    for (auto it = out.items.rbegin(); it != out.items.rend(); ++it) {
        if (!it->rect.isEmpty()) {
            bottom = it->rect.bottom();
            break;
        }
    }
    double height;
    if (in.kind == LabelKind::Preview) {
        height = bottom + in.margin[3];
    } else {
        height = bottom + in.pageTop + in.pageBottom;
        // With the boxes ending at 500, page margins of 50 and 50 and a shortest page of 1000, the
        // sum 600 falls 400 short: additional becomes 400 and the image is 900 high, the margins
        // no longer counted in it.
        if (double(in.minimumPage) > height) {
            out.additional = uint32_t(double(in.minimumPage) - height);
            height = bottom + out.additional;
        }
    }
    out.imageSize = QSizeF(in.width, height);
    return out;
}

QImage drawLabel(const LabelLayout& layout, const LabelMetrics& metrics, const QImage& logo) {
    // Fractions of a pixel are cut off; a layout without a usable size ends as a null image.
    const QSize size(int(layout.imageSize.width()), int(layout.imageSize.height()));
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double line = metrics.lineWidth;
    const double inset = layout.textInset;
    const QFont font = labelFont(metrics.fontSize);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    for (const LabelItem& item : layout.items) {
        const QRectF r = item.rect;
        // With 40-pixel sections a 60-pixel logo moves down by (80 - 60) / 2 = 10.
        if (item.kind == LabelItem::Logo) {
            // Centred over the two rows it stands beside.
            const double down = (2.0 * metrics.sectionHeight - r.height()) / 2;
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(QRectF(r.x(), r.y() + down, r.width(), r.height()), logo);
            continue;
        }
        QPen pen(Qt::blue);
        pen.setWidthF(line);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r.x() + line / 2, r.y() + line / 2, r.width(), r.height()));
        if (!item.text.isEmpty()) {
            // The width loses the inset too, so elidedText shortens a text that was cut to its row
            // before it reaches the frame.
            const QRectF textRect(r.x() + inset, r.y() + inset, r.width() - inset, r.height());
            painter.setPen(Qt::black);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             fm.elidedText(item.text, Qt::ElideRight, textRect.width()));
        }
    }
    return image;
}

bool writeLabelTiff(const QImage& image, const std::string& path) {
    if (image.isNull() || path.empty()) {
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path target(path);
    // In the target's own folder, so the final rename stays within one file system. mkstemp needs
    // the six trailing X characters and overwrites them in place.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    // Gives three bytes a pixel in R, G, B order, matching the sample tags below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    bool ok = false;
    if (TIFF* tif = TIFFOpen(temp.c_str(), "w")) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height()));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // The default strip size is worked out from the row size, so width, samples and bits must
        // be set before this.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        ok = true;
        for (int y = 0; ok && y < rgb.height(); ++y) {
            // libtiff takes a writable row though it only reads it.
            ok = TIFFWriteScanline(tif, const_cast<uchar*>(rgb.constScanLine(y)), uint32_t(y), 0) >=
                 0;
        }
        // Closing writes out the remaining data and the TIFF directory, so it must come before the
        // rename.
        TIFFClose(tif);
    }
    std::error_code ec;
    if (ok) {
        // Replaces an existing target in one step; until then the old file is untouched.
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
    }
    return ok;
}

} // namespace orv::wizmora
