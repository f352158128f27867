#include "consolva_ui/cv_main_split_view.h"

#include "ac_param_manager.h"
#include "plist/pl_value.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>

namespace orv::consolva {
namespace {

// The divider: light grey, and every drag goes through the split view's
// constraint.
class Divider final : public QSplitterHandle {
public:
    Divider(MainSplitView* parent) : QSplitterHandle(Qt::Horizontal, parent), view_(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(Qt::lightGray));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            grabOffset_ = int(e->position().x());
            dragging_ = true;
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) {
            return;
        }
        const int proposed = mapToParent(e->position().toPoint()).x() - grabOffset_;
        view_->dragDividerTo(proposed);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            dragging_ = false;
        }
    }

private:
    MainSplitView* view_;
    int grabOffset_ = 0;
    bool dragging_ = false;
};

QString rectText(const QRect& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// "{{x, y}, {w, h}}"; nothing when the text is not a rectangle.
std::optional<QRect> parseRect(const std::string& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*\{\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*,\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*\}\s*$)"));
    const auto m = re.match(QString::fromStdString(text));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return QRect(int(m.captured(1).toDouble()), int(m.captured(2).toDouble()),
                 int(m.captured(3).toDouble()), int(m.captured(4).toDouble()));
}

} // namespace

MainSplitView::MainSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("oMainSplitView"));
    setHandleWidth(kDividerThickness);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* MainSplitView::createHandle() {
    return new Divider(this);
}

void MainSplitView::childEvent(QChildEvent* event) {
    QSplitter::childEvent(event);
    // The sides keep whatever width the rules give them: the splitter's own
    // minimum sizes would fight the resize rule.
    if (event->added() && event->child()->isWidgetType()) {
        auto* w = static_cast<QWidget*>(event->child());
        if (!qobject_cast<QSplitterHandle*>(w)) {
            w->setMinimumWidth(1);
        }
    }
}

int MainSplitView::constrainedDividerPosition(int proposed) const {
    const int maximum = width() - kDividerThickness - kRightMinimum;
    // The left minimum holds whatever is proposed, even when the window is
    // too narrow for both.
    return std::max(std::min(proposed, maximum), kLeftMinimum);
}

void MainSplitView::dragDividerTo(int proposed) {
    if (count() != 2) {
        return;
    }
    const int left = constrainedDividerPosition(proposed);
    setSizes({left, std::max(0, width() - left - kDividerThickness)});
    emit layoutChanged();
}

void MainSplitView::resizeEvent(QResizeEvent* event) {
    // Before the window shows, its size is not the real one yet: the rule
    // would squeeze the left side for good.
    if (count() != 2 || !isVisible()) {
        QSplitter::resizeEvent(event);
        return;
    }
    QFrame::resizeEvent(event);
    applyResizeRule();
}

void MainSplitView::applyResizeRule() {
    const QList<int> now = sizes();
    int left = now.value(0);
    if (width() - kRightMinimum < left) {
        left = std::max(0, width() - kRightMinimum - kDividerThickness);
    }
    setSizes({left, std::max(0, width() - left - kDividerThickness)});
    emit layoutChanged();
}

void MainSplitView::saveLayout(const app::ExternalParamManager& settings) const {
    auto list = pl::make<pl::Array>();
    for (int i = 0; i < count(); ++i) {
        const QWidget* side = widget(i);
        const bool collapsed = !side->isVisibleTo(this) || sizes().value(i) == 0;
        list->append(pl::str(rectText(collapsed ? QRect() : side->geometry()).toStdString()));
    }
    settings.setSplitViewLayout(*list);
}

void MainSplitView::loadLayout(const app::ExternalParamManager& settings) {
    const pl::Ref<pl::Object> stored = settings.splitViewLayout();
    const auto* list = pl::as<pl::Array>(stored.get());
    if (!list) {
        return;
    }
    QList<int> widths = sizes();
    const int n = std::min<int>(int(list->size()), count());
    for (int i = 0; i < n; ++i) {
        const auto* text = pl::as<pl::String>(list->at(size_t(i)));
        const std::optional<QRect> r = text ? parseRect(text->value()) : std::nullopt;
        if (!r) {
            continue; // not a rectangle: the side keeps its frame
        }
        widths[i] = r->isEmpty() ? 0 : r->width();
        // A side stored collapsed collapses again, though a drag cannot
        // collapse it.
        setCollapsible(i, r->isEmpty());
    }
    if (n < count()) {
        // The sides not stored keep their widths; the last one takes what
        // the stored ones leave, so the split view's width is kept.
        int others = 0;
        for (int i = 0; i + 1 < count(); ++i) {
            others += widths[i];
        }
        const int total = width() - handleWidth() * (count() - 1);
        widths.last() = std::max(0, total - others);
    }
    setSizes(widths);
}

} // namespace orv::consolva
