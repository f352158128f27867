// The label's part of the print composition: its width on the roll, its
// bitmap for the label job, its TIFF for the preview and its sizes for the
// layout. Every answer is empty when the task prints no label.
#include "run_image_manager.h"

#include "run_data_managers.h"
#include "run_label_image.h"
#include "run_path_string.h"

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
    if (!file.open(QIODevice::WriteOnly) || !label.labelImage().save(&file, "BMP")) {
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
