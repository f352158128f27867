// The print settings page: the measurement chart (a delivered one or the
// user's own CGATS file), the roll width, medium, print mode and method from
// the media information of the printer's model, paper cut, paper saving,
// maximum pass, highest quality and label, and the read of the roll and
// medium loaded in the printer.
#pragma once

#include "run_data_managers.h"
#include "wizmora_ui/wz_page_shell.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;

namespace orv::app {
class DVKOperator;
class PrinterConnectViewController;
} // namespace orv::app
namespace orv::mivo {
class MivoAccessor;
}
namespace orv::wizmora {
class ChartCreateManager;
}

namespace orv::wizard {

using app::PrinterConnectViewController;

class ConfigHostServices;

class PrintConfigViewController : public QObject, public WizardPage {
    Q_OBJECT
public:
    static constexpr const char* kHelpPage = "about/abt000098052.html";
    static constexpr uint16_t kRollTrayId = 512;

    PrintConfigViewController();
    ~PrintConfigViewController() override;

    // Lists the charts of `referenceFolder`; a missing folder shows "WID628",
    // keeps nothing and answers no (the wizard then quits).
    bool loadChartList(const QString& referenceFolder);

    QWidget* view() override { return view_; }
    void nextAction() override;
    void backAction() override;
    void helpAction() override;
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons) override;
    void setNextBtnResponder() override;

    void setMivoObject(mivo::MivoAccessor* mivo);
    void setDVKObject(app::DVKOperator* dvk) { dvk_ = dvk; }
    void setChartObject(wizmora::ChartCreateManager* chart) { chart_ = chart; }
    void setDelegate(ConfigHostServices* host) { host_ = host; }
    // The folder of the media definition lists, for the refill after a
    // loaded-media read.
    void setMediaListFolder(const QString& folder) { mediaListFolder_ = folder; }

    // Each time the page is shown: a stored task's chart that fails the
    // chart check is refused with the check's alert and not chosen.
    void initializeChartPopupIfNeed();
    void setAllResourceFromHistory(const QVariantMap& task);
    // Back to a blank task.
    void setInitializedResource();
    void changeSavePaperStatus();

    // Control actions.
    void selectChart(int item);
    void openChart();
    void selectRollWidth(bool rebuildPreview);
    void selectMediaType();
    void selectOptimizeMode();
    void selectResolution();
    void clickSavePaper();
    void clickPrintLabel();
    // Starts the loaded-media read on a worker thread.
    void collectMediaInfo();
    bool isReadingMedia() const { return reading_.load(); }
    // Waits for an earlier read's thread to end (the read itself never
    // waits for this).
    void joinMediaRead();

    // The chart's RGB patches when it passes the check; otherwise the alert
    // ("WID232" unreadable or without RGB, "WID455" too many patches) and
    // nothing.
    static std::optional<std::vector<wizmora::RgbPatch>> checkChart(const QString& path);

    const QStringList& chartPaths() const { return chartPathArray_; }
    const QString& loadMediaName() const { return loadMediaName_; }

    // Main-thread steps of the loaded-media read.
    Q_INVOKABLE void setResourceStatus(bool connecting);
    Q_INVOKABLE void changeAllMivoInfo(const QVariantList& mitMedia);
    Q_INVOKABLE void changeRollWidthAndMedia(int rollWidthHrmp, int mediaHrmp);
    Q_INVOKABLE void showErrFromTargetPrinter(bool noMedia);

private:
    void buildView();
    void changeTiffPreview(bool rebuild);
    // Chart item k (1..) selected and shown; 0 shows the title.
    void showChartItem(int item);
    int chartSelection() const;
    void clearChartSelection();
    void takeChart(const QString& path, const std::vector<wizmora::RgbPatch>& rgb);
    void setRollSize();
    void setMediaType();
    void setOptimizeMode();
    void setMediaResolution();
    void setMaxPassHighestAndIcc();
    void threadProc();

    QPointer<QWidget> view_;
    QComboBox* chartPopup_ = nullptr;
    QPushButton* chartRefBtn_ = nullptr;
    QComboBox* rollWidthPopup_ = nullptr;
    QPushButton* mediaInfoBtn_ = nullptr;
    QProgressBar* mediaInfoProgress_ = nullptr;
    QCheckBox* savePaperChk_ = nullptr;
    QComboBox* mediaTypePopup_ = nullptr;
    QComboBox* optimizePopup_ = nullptr;
    QComboBox* resolutionPopup_ = nullptr;
    QCheckBox* maxPassChk_ = nullptr;
    QCheckBox* highestChk_ = nullptr;
    QComboBox* stockPlacePopup_ = nullptr;
    QComboBox* paperCutPopup_ = nullptr;
    QCheckBox* printLabelChk_ = nullptr;
    std::unique_ptr<PrinterConnectViewController> connecting_;

    QStringList chartPathArray_;
    QVariantList rollWidthArray_;
    QVariantList mediaTypeArray_;
    QVariantList optimizeArray_;
    QVariantList resolutionArray_;
    QString loadMediaName_;
    QString tmpMediaName_;
    QString tmpOptMode_;
    QString mediaListFolder_;

    app::DVKOperator* dvk_ = nullptr;
    wizmora::ChartCreateManager* chart_ = nullptr;
    mivo::MivoAccessor* mivo_ = nullptr;
    ConfigHostServices* host_ = nullptr;
    QList<QAbstractButton*> mainWindowBtns_;
    std::thread reader_;
    std::atomic<bool> reading_{false};
};

} // namespace orv::wizard
