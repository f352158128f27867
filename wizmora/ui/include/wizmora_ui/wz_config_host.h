// The configuration host: the page area that shows the print settings, the
// measurement settings and the summary page one at a time, the preview of
// the print layout with its zoom buttons, and the width and length of the
// print in millimetres or inches.
#pragma once

#include "wizmora_ui/wz_page_shell.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QProgressBar>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace orv::app {
class DVKOperator;
}
namespace orv::mivo {
class MivoAccessor;
}
namespace orv::taskstore {
class HistoryAccessor;
}
namespace orv::wizmora {
class ChartCreateManager;
}

namespace orv::wizard {

class ConfigCheckMainViewController;
class ImageView;
class MeasureConfigViewController;
class PrintConfigViewController;

// What the configuration pages ask of their host.
class ConfigHostServices {
public:
    virtual ~ConfigHostServices() = default;
    // Redraws the preview; with `rebuild` the chart images are made first.
    virtual void changePreview(bool rebuild) = 0;
    // Recomputes the width and length texts.
    virtual void updatePrintSize() = 0;
    // The print settings page takes the task's paper-saving state.
    virtual void changeSavePaperStatus() = 0;
};

// The width and length texts of a print, numbers always with ".".
struct PrintSizeTexts {
    QString width;
    QString length;
};
// `rollWidth` in 0.1 mm, `printJobHeight` in pixels at `resolution` dpi;
// the length reads 0 without a chart.
PrintSizeTexts printSizeTexts(uint32_t rollWidth, uint32_t printJobHeight, uint16_t resolution,
                              bool isMilli, bool hasChart);
// `value` with `decimals` places and "." whatever the process locale.
QString fixedNumber(double value, int decimals);

class SwitchConfigViewController : public QObject, public WizardPage, public ConfigHostServices {
    Q_OBJECT
public:
    enum SubPage { kPrintSettings = 0, kMeasureSettings = 1, kSummary = 2 };
    // Makes chart images of a chart file into a folder, as the run does:
    // (chart file, folder, file prefix, for print, chart object).
    using ChartImageMaker =
        std::function<bool(const std::string&, const std::string&, const std::string&, bool,
                           wizmora::ChartCreateManager*)>;

    // `referenceFolder` is the wizard's "ReferenceFiles" folder of charts;
    // when it is missing the alert "WID628" is shown and chartsListed() is
    // no: the wizard then quits.
    explicit SwitchConfigViewController(const QString& referenceFolder, QObject* parent = nullptr);
    ~SwitchConfigViewController() override;
    bool chartsListed() const { return chartsListed_; }

    QWidget* view() override;
    void nextAction() override;
    void backAction() override;
    void helpAction() override;
    void favoriteAction() override;
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons) override;
    void selectSubPage(int subPage) override { selectViewController(subPage); }

    // Shows page `index` (0-2) in the page area; any other index does
    // nothing.
    void selectViewController(int index);
    void releaseView();
    // The main window's Cancel: closes the window.
    void cancelAction();
    int currentSubPage() const { return current_; }

    // The shared objects (not owned).
    void setMivoObject(mivo::MivoAccessor* mivo);
    void setDVKObject(app::DVKOperator* dvk);
    void setHistoryObject(taskstore::HistoryAccessor* history);
    void setChartObject(wizmora::ChartCreateManager* chart);
    void setChartImageMaker(ChartImageMaker maker) { makeChartImages_ = std::move(maker); }
    // The main window's busy indicator of the preview (not owned).
    void setPrevProgressObj(QProgressBar* progress) override { prevProgress_ = progress; }
    QProgressBar* prevProgressObj() const { return prevProgress_; }
    // The summary page's OK starts the run through this.
    void setRunStarter(std::function<void()> start);

    // Restores the pages from a stored task and redraws the preview.
    void setAllResourceFromHistory(const QVariantMap& task);

    void changePreview(bool rebuild) override;
    void updatePrintSize() override;
    void changeSavePaperStatus() override;
    // The chart images of the task's chart at 60 dpi, not for print.
    bool createImage(wizmora::ChartCreateManager* chart);
    // Lays the charts out for the screen and draws them.
    void preview();
    // Shows the preview's busy indicator (`busy`) or hides it.
    void setStatusImageProgress(bool busy);
    // The zoom buttons.
    void zoomInPreview();
    void zoomOutPreview();
    // Writes the preview image of the run (the progress window asks when a
    // run starts).
    bool createPreviewTiff();

    PrintConfigViewController* printPage() const { return print_.get(); }
    MeasureConfigViewController* measurePage() const { return measure_.get(); }
    ConfigCheckMainViewController* checkPage() const { return check_.get(); }
    ImageView* imageView() const { return imageView_; }

private:
    void buildView();

    QPointer<QWidget> view_;
    QStackedWidget* subBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ImageView* imageView_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    QPushButton* zoomInBtn_ = nullptr;
    QPushButton* zoomOutBtn_ = nullptr;
    QPointer<QProgressBar> prevProgress_;
    std::unique_ptr<PrintConfigViewController> print_;
    std::unique_ptr<MeasureConfigViewController> measure_;
    std::unique_ptr<ConfigCheckMainViewController> check_;
    WizardPage* subViewController_ = nullptr;
    QPointer<QWidget> subCurrentView_;
    int current_ = -1;
    bool chartsListed_ = false;
    wizmora::ChartCreateManager* chart_ = nullptr;
    ChartImageMaker makeChartImages_;
};

} // namespace orv::wizard
