// The measurement settings page: how the printed charts dry before they are
// measured (the printer's standard drying, or custom values set in a sheet),
// the measurement conditions and the colour values of the result, with an
// estimate of the total drying time.
#pragma once

#include "wizmora_ui/wz_page_shell.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orv::app {
class NumberStepper;
class OnlyNumberTextField;
} // namespace orv::app
namespace orv::wizmora {
class ChartCreateManager;
}

namespace orv::wizard {

class ConfigHostServices;

// One set of drying values.
struct DryOption {
    int32_t patchType = 0;     // 0 normal, 1 large
    uint8_t fanMode = 0;       // 1 fan, 0 natural
    uint32_t fanTime = 0;      // seconds
    uint32_t fanTotalTime = 0; // cap per chart page, seconds; 0 none
    uint8_t fanDuty = 0;       // index in the wind amount menu
    uint8_t fanDryPos = 0;     // 0 or 1
    uint32_t naturalTime = 0;  // seconds
    bool dryPerChart = false;
    bool operator==(const DryOption&) const = default;
};

// The printer's standard drying for the settings key `printerKey`.
DryOption standardDryOption(const std::string& printerKey);

// What the drying estimate is computed from.
struct DryingEstimateInput {
    std::vector<uint32_t> rowsPerPage; // patch rows of each chart page
    uint16_t jobCount = 0;
    bool largePatch = false;
    bool fan = true;
    uint32_t fanTime = 0;     // seconds
    bool shorten = false;     // cap each page's fan time
    uint32_t capSeconds = 0;  // the cap when shortened
    uint32_t naturalTime = 0; // seconds
    bool perChart = false;
    int32_t blockNormal = 6; // rows dried together, normal patches
    int32_t blockLarge = 2;  // the same, large patches
};
// Total drying seconds; a block of 0 or less counts as its built-in value.
uint64_t dryingSeconds(const DryingEstimateInput& in);
// "HH:MM:SS".
QString dryingTimeText(uint64_t seconds);

class MeasureConfigViewController : public QObject, public WizardPage {
    Q_OBJECT
public:
    static constexpr const char* kHelpPage = "about/abt000098055.html";
    static constexpr const char* kSheetHelpPage = "about/abt000098056.html";

    MeasureConfigViewController();
    ~MeasureConfigViewController() override;

    QWidget* view() override { return view_; }
    void nextAction() override;
    void backAction() override;
    void helpAction() override;
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons) override;
    void setNextBtnResponder() override;

    void setChartObject(wizmora::ChartCreateManager* chart) { chart_ = chart; }
    void setDelegate(ConfigHostServices* host) { host_ = host; }

    // The printer's standard drying, read again (the task's printer changed).
    void setDryOptionDefault();
    void setDefaultValuesAndResource();
    void changeTotalTimeFromHistory();
    void setAllResourceFromHistory(const QVariantMap& task);
    void setInitializedResource();

    // Page actions.
    void selectDryMode(int tag);
    void showCustomPanel();
    void setShortenDrytime();
    // Sheet actions.
    void selectPatchType();
    void selectFan();
    void selectNaturalDry();
    void changeShortTime();
    void changeFanTime();
    void setSavingPaper();
    // OK of the sheet; `fromSheet` is false for a restore. No when a value
    // is refused.
    bool setCustomMode(bool fromSheet);
    void cancelCustomMode();
    void backToStandard();
    void controlTextDidChange();

    // The drying estimate of the current values.
    QString TotalTimeStr();
    // Patch rows of each chart page; the job count to `jobCount`.
    std::vector<uint32_t> SplittedHNumArray(uint16_t* jobCount);

    QDialog* customPanel() const { return sheet_; }
    const DryOption& standardOption() const { return dryoption_; }
    const std::optional<DryOption>& customOption() const { return customDryOpt_; }

private:
    void buildView();
    void buildSheet();
    void setDryResourceEnable(bool fan);
    void changeFanType();
    void refreshSheetTotal();
    void changeSavePaper();
    void showSheetValues(const DryOption& o, bool shorten, bool perChart);
    int dryModeTag() const;
    std::string printerKey() const;

    QPointer<QWidget> view_;
    QButtonGroup* dryModeGroup_ = nullptr;
    QPushButton* customConfigBtn_ = nullptr;
    QLineEdit* totalDryTimeField_ = nullptr;
    QCheckBox* shortenChk_ = nullptr;
    QComboBox* lightSourcePopup_ = nullptr;
    QComboBox* observerPopup_ = nullptr;
    QComboBox* uvCutPopup_ = nullptr;
    QCheckBox* labChk_ = nullptr;
    QCheckBox* xyzChk_ = nullptr;

    QDialog* sheet_ = nullptr;
    QButtonGroup* patchSizeGroup_ = nullptr;
    QLabel* expPatternsLabel_ = nullptr;
    QRadioButton* fanRadio_ = nullptr;
    QRadioButton* naturalRadio_ = nullptr;
    app::OnlyNumberTextField* fanTimeField_ = nullptr;
    app::NumberStepper* fanTimeStepper_ = nullptr;
    QCheckBox* sheetShortenChk_ = nullptr;
    QComboBox* windPopup_ = nullptr;
    app::OnlyNumberTextField* hourField_ = nullptr;
    app::OnlyNumberTextField* minField_ = nullptr;
    QCheckBox* perChartChk_ = nullptr;
    QButtonGroup* dryPosGroup_ = nullptr;
    QLineEdit* sheetTotalField_ = nullptr;

    DryOption dryoption_;
    std::optional<DryOption> customDryOpt_;
    struct Snapshot {
        DryOption option;
        bool shorten = false;
        bool perChart = false;
        bool savePaper = false;
    } beginning_;
    bool isChange_ = false;
    bool isCustomMode_ = false;
    bool isHistory_ = false;
    bool isMeasureChanged_ = false;

    wizmora::ChartCreateManager* chart_ = nullptr;
    ConfigHostServices* host_ = nullptr;
    QList<QAbstractButton*> mainWindowBtns_;
};

} // namespace orv::wizard
