/*
 * Builds one group box per SummaryBox, with its rows taken from summaryFields(), and places the
 * boxes by hand instead of through an outer layout. The constructor measures the filled boxes once
 * and stores their frames as texts in boxDicts_; setDefaultBox later works from those stored
 * frames and not from the current geometry, so switching between kinds does not shift anything.
 * Values arrive as pairs of label key and text and find their field through values_. Fields that a
 * new task does not mention keep the previous task's text unless setInitializedResource is called
 * in between.
 */
#include "tsm_summary_boxes.h"

#include "ac_localized.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

namespace orv::tasksummary {
namespace {

constexpr int kBoxWidth = 320;
// The second column therefore starts at x = 320 + 8 = 328.
constexpr int kColumnGap = 8;
// Boxes stacked in a column stand this far apart.
constexpr int kBoxGap = 4;

// The constructor pairs this array with its list of frames by index, so both must keep the same
// order.
constexpr SummaryBox kBoxes[] = {SummaryBox::Print, SummaryBox::Image, SummaryBox::Convert,
                                 SummaryBox::Measure, SummaryBox::Verify};

// Indexed by the enumerator's value without a range check, so a new SummaryBox needs its name
// added here at the same position.
const char* boxObjectName(SummaryBox box) {
    static const char* const names[] = {"oPrintBox", "oImageBox", "oConvertBox", "oMeasureBox",
                                        "oVerifyBox"};
    return names[int(box)];
}

// `box` moved to stand kBoxGap below `above`, keeping its x and size.
QRect below(const QRect& box, const QRect& above) {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A box at y = 0 with
    // height 100 has bottom 99, and the next one starts at 99 + 1 + 4 = 104.
    return QRect(box.x(), above.bottom() + 1 + kBoxGap, box.width(), box.height());
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Together with the zero minimum width this keeps a long text, such as a file path, from
    // widening the box.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

// Shortens the text at each paint to the width of that moment, so a resize needs no extra work.
// QLabel's own painting is not called, so markup in the text would be drawn as plain characters.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.drawText(area, int(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

// The order matters: the rows must exist before a box's size hint is asked for, and the frames
// must be stored before setDefaultBox reads them.
TaskSummaryBoxes::TaskSummaryBoxes(QWidget* parent) : QWidget(parent) {
    for (SummaryBox which : kBoxes) {
        auto* box = new QGroupBox(app::localizedString(summaryBoxTitleKey(which)), this);
        box->setObjectName(QLatin1String(boxObjectName(which)));
        auto* form = new QFormLayout(box);
        // Gives the value fields the width left beside the labels, which they need because their
        // own size policy ignores the text's width.
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (const SummaryField& f : summaryFields()) {
            if (f.box != which) {
                continue;
            }
            const QString key = QLatin1String(f.labelKey);
            auto* label = new QLabel(app::localizedString(key), box);
            label->setObjectName(QStringLiteral("oLabel") + key);
            auto* value = new ElidedLabel(box);
            value->setObjectName(QStringLiteral("oValue") + key);
            form->addRow(label, value);
            // Keyed by label key alone, not by box, so a label key may occur only once in
            // summaryFields().
            values_.insert(key, value);
        }
        boxes_.insert(int(which), box);
    }
    // The frames at load: print and measurement in the first column, image,
    // conversion and verification in the second, each box as tall as its
    // fields need.
    auto height = [&](SummaryBox b) { return box(b)->sizeHint().height(); };
    const QRect print(0, 0, kBoxWidth, height(SummaryBox::Print));
    // The y of 0 is a placeholder; below() keeps x and size and replaces y.
    const QRect measure = below(QRect(0, 0, kBoxWidth, height(SummaryBox::Measure)), print);
    const QRect image(kBoxWidth + kColumnGap, 0, kBoxWidth, height(SummaryBox::Image));
    const QRect convert = below(QRect(image.x(), 0, kBoxWidth, height(SummaryBox::Convert)), image);
    const QRect verify = below(QRect(image.x(), 0, kBoxWidth, height(SummaryBox::Verify)), convert);
    // In the order of kBoxes, not in the order the boxes stand in the columns.
    const QRect frames[] = {print, image, convert, measure, verify};
    for (size_t i = 0; i < std::size(kBoxes); ++i) {
        boxDicts_.insert(summaryBoxFrameKey(kBoxes[i]), rectString(frames[i]));
    }
    setInitializedResource();
    setDefaultBox(kChartMeasurement);
}

QRect TaskSummaryBoxes::frameAtLoad(SummaryBox which) const {
    return rectFromString(boxDicts_.value(summaryBoxFrameKey(which)).toString());
}

void TaskSummaryBoxes::setResourceForSelectedTask(const TaskDict& task) {
    for (const auto& [key, text] : summaryValues(task)) {
        // A key without a field here is skipped. The tool tip carries the whole text, since the
        // field may show it cut.
        if (ElidedLabel* field = values_.value(key)) {
            field->setText(text);
            field->setToolTip(text);
        }
    }
}

void TaskSummaryBoxes::setInitializedResource() {
    for (ElidedLabel* field : std::as_const(values_)) {
        field->setText(QString::fromLatin1(kNoValue));
        field->setToolTip(QString());
    }
}

void TaskSummaryBoxes::setDefaultBox(int kind) {
    // Grows to the rectangle around the visible boxes; hidden ones get their frame too but do not
    // count towards the size.
    QRect used;
    for (SummaryBox which : kBoxes) {
        QRect frame = frameAtLoad(which);
        bool hidden = false;
        if (kind == kChartMeasurement) {
            if (which == SummaryBox::Measure) {
                frame = below(frame, frameAtLoad(SummaryBox::Print));
            } else {
                hidden = which != SummaryBox::Print;
            }
        }
        box(which)->setGeometry(frame);
        box(which)->setHidden(hidden);
        if (!hidden) {
            used |= frame;
        }
    }
    // right() and bottom() are the last pixel inside, hence the + 1. With both columns shown,
    // right() is 328 + 320 - 1 = 647 and the width 648; with the print and measurement boxes alone
    // it is 320.
    arranged_ = QSize(used.right() + 1, used.bottom() + 1);
    setMinimumSize(arranged_);
    // Tells a surrounding layout that sizeHint() has changed.
    updateGeometry();
}

QGroupBox* TaskSummaryBoxes::box(SummaryBox which) const {
    return boxes_.value(int(which));
}

ElidedLabel* TaskSummaryBoxes::valueField(const QString& labelKey) const {
    return values_.value(labelKey);
}

// Reads the stored text, not the shortened one on screen.
QString TaskSummaryBoxes::valueText(const QString& labelKey) const {
    const ElidedLabel* field = values_.value(labelKey);
    return field ? field->text() : QString();
}

QSize TaskSummaryBoxes::sizeHint() const {
    return arranged_;
}

QString rectString(const QRect& rect) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The text must match as a whole: positions may be negative, sizes may not, and fractions are
// refused. "{{328, 0}, {320, 90}}" gives x 328, y 0, width 320 and height 90, while "{{0, 0},
// {1.5, 2}}" gives an empty rectangle.
QRect rectFromString(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\{\{\s*(-?\d+)\s*,\s*(-?\d+)\s*\}\s*,\s*\{\s*(\d+)\s*,\s*(\d+)\s*\}\}$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) {
        return {};
    }
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).toInt());
}

} // namespace orv::tasksummary
