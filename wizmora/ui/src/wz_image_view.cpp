#include "wizmora_ui/wz_image_view.h"

#include "run_path_string.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace orv::wizard {

namespace {

constexpr double kStepRatios[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};

bool strictlyBetween(double v, double a, double b) {
    return (a < v && v < b) || (b < v && v < a);
}

} // namespace

double PreviewZoom::stepRatio(int step) {
    if (step < kMinStep || step > kMaxStep) {
        return 1.0;
    }
    return kStepRatios[step - kMinStep];
}

bool PreviewZoom::zoom(bool in, double fit) {
    if (fit_ != kNoFit) {
        // Leaving the fit: the next step is the first one beyond the old
        // fit ratio, unless the scroll area's new fit lies before it.
        const double old = fit_;
        fit_ = kNoFit;
        int next = 0;
        bool found = false;
        if (in) {
            for (int s = kMinStep; s <= kMaxStep && !found; ++s) {
                if (stepRatio(s) > old) {
                    next = s;
                    found = true;
                }
            }
        } else {
            for (int s = kMaxStep; s >= kMinStep && !found; --s) {
                if (stepRatio(s) < old) {
                    next = s;
                    found = true;
                }
            }
        }
        if (strictlyBetween(fit, old, stepRatio(next))) {
            fit_ = fit;
        } else {
            step_ = next;
        }
    } else {
        const int next = std::clamp(step_ + (in ? 1 : -1), kMinStep, kMaxStep);
        // The fit width is a stop between two steps.
        if (strictlyBetween(fit, stepRatio(step_), stepRatio(next))) {
            fit_ = fit;
        } else {
            step_ = next;
        }
    }
    const bool atEnd = fit_ == kNoFit && (step_ == kMinStep || step_ == kMaxStep);
    return !atEnd;
}

ImageView::ImageView(QScrollArea* scroll) : scroll_(scroll) {
    setObjectName("oImageView");
    scroll_->setWidget(this);
    scroll_->setWidgetResizable(false);
    resize(scroll_->viewport()->size());
    // The page renders its first preview before it is laid out; the fit
    // follows the scroll area as it takes its size.
    scroll_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
}

bool ImageView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == scroll_) {
            scrollAreaResized();
        } else if (watched == scroll_->viewport()) {
            keepCoveringViewport();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ImageView::scrollAreaResized() {
    if (originalSize_.isEmpty() || zoom_.fitRatio() == PreviewZoom::kNoFit) {
        return;
    }
    zoom_.startFitted(currentFitRatio());
    resizeAndRender();
    update();
}

void ImageView::keepCoveringViewport() {
    // The grey ground fills the scroll area whatever the image's size.
    const QSize area = scroll_->viewport()->size();
    resize(std::max(image_.width(), area.width()), std::max(image_.height(), area.height()));
}

void ImageView::setImageRects(std::vector<QRectF> rects, QRectF labelRect, QSizeF totalSize) {
    rects_ = std::move(rects);
    labelRect_ = labelRect;
    originalSize_ = totalSize;
}

double ImageView::currentFitRatio() const {
    if (originalSize_.width() <= 0) {
        return 1.0;
    }
    // The scroll area's inner width less a vertical scroll bar's: the same
    // whether the bar shows or not, so fitting never makes the bar come and
    // go and the fit with it.
    const int width = std::max(1, scroll_->contentsRect().width() -
                                      scroll_->verticalScrollBar()->sizeHint().width());
    return double(width) / originalSize_.width();
}

void ImageView::draw() {
    needScroll_ = true;
    if (!originalSize_.isEmpty()) {
        if (firstPreview_) {
            zoom_.startFitted(currentFitRatio());
        }
        resizeAndRender();
    }
    update();
}

void ImageView::cleanUpPreview() {
    firstPreview_ = image_.isNull();
    image_ = QImage();
    rects_.clear();
    labelRect_ = QRectF();
    originalSize_ = QSizeF();
    needScroll_ = false;
    keepCoveringViewport();
    update();
}

bool ImageView::zoomIn() {
    return changeZoomValue(true);
}

bool ImageView::zoomOut() {
    return changeZoomValue(false);
}

bool ImageView::changeZoomValue(bool in) {
    const bool further = zoom_.zoom(in, currentFitRatio());
    if (!originalSize_.isEmpty()) {
        resizeAndRender();
    }
    update();
    return further;
}

void ImageView::resizeAndRender() {
    image_ = previewImage();
    keepCoveringViewport();
}

QImage ImageView::previewImage() const {
    const double r = zoom_.ratio();
    const QSize size(int(std::floor(originalSize_.width() * r)),
                     int(std::floor(originalSize_.height() * r)));
    if (size.isEmpty()) {
        return {};
    }
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto scaled = [r](const QRectF& rect) {
        return QRectF(rect.x() * r, rect.y() * r, rect.width() * r, rect.height() * r);
    };
    // The layout's rects are top-down as printed, which is how Qt draws.
    if (!labelRect_.isEmpty()) {
        const QImage label(QString::fromStdString(wizmora::PathString::ljobPreveiwFile()));
        if (!label.isNull()) {
            p.drawImage(scaled(labelRect_), label);
        }
    }
    const QString chartDir = QString::fromStdString(wizmora::PathString::chartDirectory());
    for (size_t i = 0; i < rects_.size(); ++i) {
        const QImage chart(chartDir + "/tmp" + QString::number(i) + ".tif");
        if (!chart.isNull()) {
            p.drawImage(scaled(rects_[i]), chart);
        }
    }
    return out;
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::gray);
    if (!image_.isNull()) {
        const int x = width() > image_.width() ? (width() - image_.width()) / 2 : 0;
        const int y = height() > image_.height() ? (height() - image_.height()) / 2 : 0;
        p.drawImage(QPoint(x, y), image_);
    }
    if (needScroll_) {
        needScroll_ = false;
        scroll_->verticalScrollBar()->setValue(0);
    }
}

bool ImageView::writeImageFile() const {
    return writeImageFile(QString::fromStdString(wizmora::PathString::previewFile()));
}

bool ImageView::writeImageFile(const QString& path) const {
    if (image_.isNull() || path.isEmpty()) {
        return false;
    }
    // Written whole or not at all: the run's record takes the file as is.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image_.save(&file, "TIFF")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace orv::wizard
