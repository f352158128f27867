// The console's main split view: the printer outline on the left, the view
// area on the right. The divider is 2 pixels wide and kept at least 255 from
// the left edge and 703 from the right; when the window shrinks, the left
// side gives up width before the right side goes under 703.
#pragma once

#include <QSplitter>

namespace orv::app {
class ExternalParamManager;
}

namespace orv::consolva {

class MainSplitView : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kDividerThickness = 2;
    static constexpr int kLeftMinimum = 255;
    static constexpr int kRightMinimum = 703;

    explicit MainSplitView(QWidget* parent = nullptr);

    // Where the divider may go when it is dragged to `proposed` (the left
    // side's width).
    int constrainedDividerPosition(int proposed) const;
    // Moves the divider as a drag to `proposed` would.
    void dragDividerTo(int proposed);

    // Stores each side's rectangle (an empty one for a collapsed side) as
    // the user default "SplitViewLayout".
    void saveLayout(const app::ExternalParamManager& settings) const;
    // Applies the stored rectangles to the first sides (as many as both
    // have); an empty rectangle collapses its side. Nothing without one.
    void loadLayout(const app::ExternalParamManager& settings);

signals:
    // The split view was laid out anew (the mode control recentres on it).
    void layoutChanged();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    // The resize rule: the left side keeps its width unless the right side
    // would get less than 703.
    void applyResizeRule();
};

} // namespace orv::consolva
