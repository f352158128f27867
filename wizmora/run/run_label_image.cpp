// The run's label from the task and layout state: its texts, its lengths
// from the Label settings, its logo from the wizard's resources.
#include "run_label_image.h"

#include "ac_app_context.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_string_utils.h"
#include "run_data_managers.h"
#include "run_image_manager.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <filesystem>

namespace orv::wizmora {

namespace {

// Guards g_measure, which setTextMeasure replaces and currentMeasure reads.
QMutex g_measureMutex;
LabelTextMeasure* g_measure = nullptr;

// Hands back a copy made under the lock, so a layout measures without holding the mutex and a
// later setTextMeasure can delete the stored function without disturbing it.
LabelTextMeasure currentMeasure() {
    QMutexLocker lock(&g_measureMutex);
    return g_measure ? *g_measure : labelFontMeasure();
}

// A key's text, or nothing where the table has none: a label shows no key.
QString labelText(const char* key) {
    const QString k = QString::fromLatin1(key);
    return app::hasLocalizedString(k) ? app::localizedString(k) : QString();
}

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void labelImageCreater::setTextMeasure(LabelTextMeasure measure) {
    QMutexLocker lock(&g_measureMutex);
    delete g_measure;
    // An empty function tests false and leaves a null pointer, which sends currentMeasure back to
    // the label font.
    g_measure = measure ? new LabelTextMeasure(std::move(measure)) : nullptr;
}

LabelMetrics labelImageCreater::getLabelSettingParam() {
    const app::ExternalParamManager params;
    LabelMetrics m;
    // The section width goes through a different converter from the other three lengths, so the
    // settings are not all in one unit.
    m.sectionWidth = ImageManager::x10mmToPixel(uint32_t(params.labelSectionWidth()));
    m.sectionHeight = ImageManager::x100PointToPixel(uint32_t(params.labelSectionHeight()));
    m.fontSize = ImageManager::x100PointToPixel(uint32_t(params.labelFontSize()));
    // A frame always shows, however low the resolution.
    m.lineWidth =
        std::max<uint32_t>(ImageManager::x100PointToPixel(uint32_t(params.labelLineWidth())), 1);
    return m;
}

// The order here is the order on the label, since layoutLabel places the texts one after another.
// The date is the moment of the call, so sizing a label and drawing it later can use different
// texts.
QStringList labelImageCreater::makeDrawItems() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    // Only the file name is shown: "/data/charts/a.tif" becomes "a.tif".
    const std::string chart = task.ChartPath().empty()
                                  ? std::string()
                                  : std::filesystem::path(task.ChartPath()).filename().string();
    return {
        labelText("WID624"),
        labelText("WID149") + app::ResultDateString(QDateTime::currentDateTime()),
        labelText("WID032") + fromStd(task.PrinterNameForUI()),
        labelText("WID033") + fromStd(task.PrinterModel()),
        labelText("WID201") + fromStd(chart),
        labelText("WID625") + QString::number(ImageDataManager::sharedDataManager().PatchCount()),
        labelText("WID143") + fromStd(task.MediaTypeStr()),
        labelText("WID203") + fromStd(task.OptimizeStr()),
        labelText("WID204") + fromStd(task.ResolutionStr()),
    };
}

QImage labelImageCreater::logoImage() {
    // With no path the image is null and measures 0 by 0; the layout still keeps the logo's two
    // columns free.
    const std::string path = app::wizardResourceFile(app::AppContext::current(), "LmxLogo.bmp");
    return path.empty() ? QImage() : QImage(QString::fromStdString(path), "BMP");
}

labelImageCreater labelImageCreater::chartLabelView(uint32_t width,
                                                    const std::array<uint32_t, 4>& margin,
                                                    LabelKind kind) {
    return create(width, margin, kind, true);
}

// labelImage() stays null in the result; only the sizes and the layout are filled in.
labelImageCreater labelImageCreater::calcLabelJobSize(uint32_t width,
                                                      const std::array<uint32_t, 4>& margin,
                                                      LabelKind kind) {
    return create(width, margin, kind, false);
}

// Gathers the run's state into a LabelLayoutInput, lays it out, and draws only on request. Sizing
// and drawing share this path so that equal inputs give equal sizes.
labelImageCreater labelImageCreater::create(uint32_t width, const std::array<uint32_t, 4>& margin,
                                            LabelKind kind, bool draw) {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    const QImage logo = logoImage();
    // The logo is drawn at its 300-dpi size scaled to the layout's resolution.
    const double scale = double(images.Resolution()) / 300.0;
    const PrinterMargin page = ImageManager::pixelMarginSize();

    LabelLayoutInput in;
    in.width = width;
    in.margin = margin;
    in.kind = kind;
    in.pageTop = page.top;
    in.pageBottom = page.bottom;
    in.minimumPage = uint32_t(ImageManager::pixel(images.MinimumPaperHeight()));
    // Rounded down to whole pixels: at 360 dpi the scale is 1.2, so a logo 101 pixels wide is laid
    // out at 121.
    in.logoSize = QSizeF(std::floor(logo.width() * scale), std::floor(logo.height() * scale));
    in.metrics = getLabelSettingParam();
    in.texts = makeDrawItems();

    labelImageCreater out;
    // The layout has to come first, because drawLabel takes the image size and the boxes from it.
    // The same metrics go to both, which keeps frames and font in step with the measured boxes.
    out.layout_ = layoutLabel(in, currentMeasure());
    if (draw) {
        out.labelImage_ = drawLabel(out.layout_, in.metrics, logo);
    }
    return out;
}

} // namespace orv::wizmora
