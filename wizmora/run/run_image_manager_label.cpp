// The label's part of the print composition: its width on the roll, its
// bitmap for the label job, its TIFF for the preview and its sizes for the
// layout. Every answer is empty when the task prints no label.
#include "run_image_manager.h"

#include "run_data_managers.h"
#include "run_label_image.h"
#include "run_path_string.h"

#include <QByteArray>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace orv::wizmora {

namespace {

bool printsLabel() {
    return TaskDataManager::sharedDataManager().PrintLabel();
}

void putLe(QByteArray& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
}

// The label bitmap as the label job reads it: 24 bits per pixel, blue
// first, rows stored top to bottom (a negative height), each padded to four
// bytes. The image library's own BMP writer stores rows bottom-up, which the
// label job refuses.
QByteArray topDownBmp(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const uint32_t width = uint32_t(image.width());
    const uint32_t height = uint32_t(image.height());
    const uint32_t rowSize = (width * 3 + 3) & ~3u;
    const uint32_t dataSize = rowSize * height;
    QByteArray out;
    out.reserve(int(54 + dataSize));
    out.append("BM");
    putLe(out, 54 + dataSize, 4);
    putLe(out, 0, 4);
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, width, 4);
    putLe(out, uint32_t(-int32_t(height)), 4);
    putLe(out, 1, 2);
    putLe(out, 24, 2);
    putLe(out, 0, 4); // no compression
    putLe(out, dataSize, 4);
    putLe(out, 2835, 4); // 72 dpi in pixels per metre
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    QByteArray row(int(rowSize), '\0');
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* rgb = image.constScanLine(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            row[int(3 * x)] = char(rgb[3 * x + 2]);
            row[int(3 * x + 1)] = char(rgb[3 * x + 1]);
            row[int(3 * x + 2)] = char(rgb[3 * x]);
        }
        out.append(row);
    }
    return out;
}

} // namespace

uint32_t ImageManager::labelWidth() const {
    const PrinterMargin m = pixelMarginSize();
    const float printable =
        pixel(ImageDataManager::sharedDataManager().RollWidth()) - float(m.left) - float(m.right);
    return uint32_t(std::max(0.0f, std::min(printable, pixel(uint32_t(labelWidthMm_)))));
}

bool ImageManager::labelImage() const {
    const std::string path = PathString::ljobImageFile();
    if (!printsLabel() || path.empty()) {
        return false;
    }
    const labelImageCreater label =
        labelImageCreater::chartLabelView(labelWidth(), {0, 0, 0, 0}, LabelKind::Job);
    if (label.labelImage().isNull()) {
        return false;
    }
    // Written whole or not at all: the label job reads it as it is.
    QSaveFile file(QString::fromStdString(path));
    const QByteArray bmp = topDownBmp(label.labelImage());
    if (!file.open(QIODevice::WriteOnly) || file.write(bmp) != bmp.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QSizeF ImageManager::labelImageSize() const {
    return labelImageSize(nullptr);
}

QSizeF ImageManager::labelImageSize(uint32_t* additional) const {
    if (additional) {
        *additional = 0;
    }
    if (!printsLabel()) {
        return {};
    }
    const labelImageCreater label =
        labelImageCreater::calcLabelJobSize(labelWidth(), {0, 0, 0, 0}, LabelKind::Job);
    if (label.labelSize().isEmpty()) {
        return {};
    }
    if (additional) {
        *additional = label.additionalPixelSize();
    }
    // The label job is as wide as the roll; the label sits at its left.
    return QSizeF(std::trunc(pixel(ImageDataManager::sharedDataManager().RollWidth())),
                  label.labelSize().height());
}

QSizeF ImageManager::previewLabelImage() const {
    const std::string path = PathString::ljobPreveiwFile();
    deleteLabelImageFile(path);
    if (!printsLabel() || path.empty()) {
        return {};
    }
    const PrinterMargin m = pixelMarginSize();
    const labelImageCreater label = labelImageCreater::chartLabelView(
        m.left + m.right + labelWidth(), {m.top, m.left, m.right, m.bottom}, LabelKind::Preview);
    if (!writeLabelTiff(label.labelImage(), path)) {
        return {};
    }
    return label.labelSize();
}

void ImageManager::deleteLabelImageFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) {
        std::filesystem::remove(path, ec);
    }
}

int ImageManager::LjobOffsetCorrectSize() const {
    return int(usePixcelValue(uint32_t(chartMargin_))) - int(pixelMarginSize().bottom);
}

} // namespace orv::wizmora
