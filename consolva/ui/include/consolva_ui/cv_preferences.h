// The console's preferences panel: the unit of lengths, the completion
// sounds the companions play when a run ends, and the longest fan drying
// time the wizard offers. The values live in the defaults domain the three
// programs share, so the wizard and the runner see them at their next read;
// the controls hold a working copy that is stored when the panel closes.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace orv::app {
class NumberStepper;
class OnlyNumberTextField;
} // namespace orv::app

namespace orv::consolva {

class PreferenceViewController : public QDialog {
    Q_OBJECT
public:
    // Rows of the notify tab, by tag.
    enum NotifyRow { kColorCheckRow = 0, kCalibrationRow = 1, kMeasureRow = 2, kVerifyRow = 3 };

    explicit PreferenceViewController(QWidget* parent = nullptr);

    // Told when the panel has closed with its values stored; without one the
    // panel closes without storing anything.
    void setDelegate(std::function<void()> closePrefViewPanel) {
        delegate_ = std::move(closePrefViewPanel);
    }

    // Fills the controls from the settings and brings the panel to the front.
    void showPrefPanel();
    // True when the panel is visible (and then brings it to the front).
    bool isPrefPanelShown();
    // Validates and stores, then tells the delegate; false keeps it open.
    bool closePanel();

    // The standard buttons: the defaults into their tab's controls.
    void setStandardForUnit();
    void setStandardForNotify();
    void setStandardForMeasure();
    // Notify-row actions by tag (0 to 3; other tags do nothing).
    void openSoundFile(int tag);
    void playTestSound(int tag);
    void setIsSound(int tag);

    // The sound path a row holds (its working copy).
    QString soundPath(int tag) const;

    // Escape closes the panel like its close box.
    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Row {
        QCheckBox* check = nullptr;
        QLineEdit* name = nullptr;
        QPushButton* browse = nullptr;
        QPushButton* test = nullptr;
    };
    QWidget* makeUnitTab();
    QWidget* makeNotifyTab();
    QWidget* makeMeasureTab();
    void setResourceFromPlist();
    // Sound paths and check boxes from the getters (`defaults` skips the
    // user's values).
    void fillNotify(bool defaults);
    void showSoundPath(int tag, const QString& path);
    bool setAllPreferences();
    void focusTab(int index);

    QTabWidget* tabs_;
    QRadioButton* mmRadio_ = nullptr;
    QRadioButton* inchRadio_ = nullptr;
    std::array<Row, 4> rows_{};
    std::array<QString, 4> soundPathArray_{};
    app::OnlyNumberTextField* dryingField_ = nullptr;
    app::NumberStepper* dryingStepper_ = nullptr;
    int dryingMin_ = 0;
    int dryingMax_ = 120;
    std::function<void()> delegate_;
};

} // namespace orv::consolva
