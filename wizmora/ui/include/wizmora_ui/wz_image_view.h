// The preview of the print layout on the configuration pages: the charts as
// the roll jobs place them, with the label at the end, rendered at the
// preview resolution and zoomed in steps or to the width of the scroll area.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace orv::wizard {

// The zoom state: a step from -4 to 4 or, between two steps, the ratio that
// fits the layout to the scroll area's width. Apart from the widget so the
// stops can be tested directly.
class PreviewZoom {
public:
    static constexpr int kMinStep = -4;
    static constexpr int kMaxStep = 4;
    static constexpr double kNoFit = -1;

    // 0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2 for -4..4; 1 outside.
    static double stepRatio(int step);

    int step() const { return step_; }
    // The fit ratio in force, or kNoFit while a step is.
    double fitRatio() const { return fit_; }
    double ratio() const { return fit_ != kNoFit ? fit_ : stepRatio(step_); }

    // The first preview opens fitted to the width.
    void startFitted(double fit) { fit_ = fit; }
    // One step in (or out); `fit` is the fit ratio for the scroll area as it
    // is now. Answers whether a further step that way is possible.
    bool zoom(bool in, double fit);
    // Puts a step in force directly (restoring a user's zoom).
    void setStep(int step) {
        step_ = step;
        fit_ = kNoFit;
    }

private:
    int step_ = 0;
    double fit_ = kNoFit;
};

class ImageView : public QWidget {
    Q_OBJECT
public:
    // `scroll` shows the view (it becomes the scroll area's widget).
    explicit ImageView(QScrollArea* scroll);

    // The layout in pixels at the preview resolution.
    void setImageRects(std::vector<QRectF> rects, QRectF labelRect, QSizeF totalSize);
    // Renders the layout (fitted to the width on a first preview) and marks
    // the view for display; nothing is rendered for an empty layout.
    void draw();
    // Drops the image and the layout; the zoom stays.
    void cleanUpPreview();
    // One zoom step; whether a further step that way is possible.
    bool zoomIn();
    bool zoomOut();
    // Writes the rendered image as TIFF to the run's preview file; no when
    // there is no image or it cannot be written.
    bool writeImageFile() const;
    // The same to `path`.
    bool writeImageFile(const QString& path) const;

    const PreviewZoom& zoom() const { return zoom_; }
    const QImage& renderedImage() const { return image_; }
    // The fit-to-width ratio for the scroll area as it is now (its inner
    // width less a vertical scroll bar's).
    double currentFitRatio() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool changeZoomValue(bool in);
    // A fit in force is fitted again to the scroll area's new width.
    void scrollAreaResized();
    // The view is at least as large as the scroll area's viewport.
    void keepCoveringViewport();
    void resizeAndRender();
    QImage previewImage() const;

    QScrollArea* scroll_;
    std::vector<QRectF> rects_;
    QRectF labelRect_;
    QSizeF originalSize_;
    QImage image_;
    PreviewZoom zoom_;
    bool needScroll_ = false;
    bool firstPreview_ = false;
};

} // namespace orv::wizard
