// The console's panels and sheets as a person sees them, in English: each is
// shown, kept as a picture, and must show its values once each, with no
// control drawn over another and no text cut off.
#include "console_ui_fixture.h"
#include "window_look.h"

#include "ac_localized.h"
#include "ac_param_manager.h"
#include "consolva_ui/cv_history_export.h"
#include "consolva_ui/cv_preferences.h"
#include "consolva_ui/cv_schedule_sheet.h"
#include "registry/rg_keys.h"

#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace orv::consolva::test {
namespace {

// Builds the preferences tabs, the schedule sheet and the export panel with fixed values and
// checks how each one looks on screen. Each table row pairs a picture name and the expected texts
// with a function that makes the window. A single loop calls that function, waits for the window,
// keeps its picture, asks for look faults and counts the controls showing each text. The English
// texts are installed after the base set-up and before the table is built, so the looked-up labels
// and the windows use the same strings.
class PanelsLook : public ConsoleUiTest {
protected:
    void SetUp() override {
        ConsoleUiTest::SetUp();
        app::installStringTable({}); // the built-in English texts
    }
    orv::test::ScriptedInteraction ui_;
};

TEST_F(PanelsLook, ValuesShownOnceAndNothingCutOrOverlapping) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString exportPath = documents + "/Measured data 2026-12-18 0800.txt";
    // Gives back a maker instead of a panel, so the parameters are stored only when the loop
    // reaches that row. The tab is captured by value because this outer call has long returned by
    // then.
    auto preferences = [](int tab) {
        return [tab]() -> std::unique_ptr<QWidget> {
            const app::ExternalParamManager p;
            p.setDryingFunMaxTime(45);
            p.setIsCompleateNotifyForCalibration(true);
            p.setWavFilePathForColorCheck("/usr/share/sounds/Orvane/Colour check finished.wav");
            p.setWavFilePathForCalibration("/usr/share/sounds/Orvane/Calibration finished.wav");
            p.setWavFilePathForMeasure("/usr/share/sounds/Orvane/Measurement finished.wav");
            auto panel = std::make_unique<PreferenceViewController>();
            // Showing is what loads the stored parameters into the controls, so it has to follow
            // the setters above.
            panel->showPrefPanel();
            panel->findChild<QTabWidget*>("oPrefTabView")->setCurrentIndex(tab);
            return panel;
        };
    };
    const struct {
        const char* picture;
        std::function<std::unique_ptr<QWidget>()> make;
        QStringList values; // each shown by exactly one control
    } cases[] = {
        {"preferences_unit",
         preferences(0),
         {app::localizedString("WID071"), app::localizedString("WID072")}},
        {"preferences_sounds",
         preferences(1),
         {"Colour check finished.wav", "Calibration finished.wav", "Measurement finished.wav"}},
        {"preferences_measurement", preferences(2), {"45"}},
        {"schedule_sheet",
         [] {
             auto sheet = std::make_unique<ScheduleViewController>(ConsoleViewContext{});
             // Only the hour and minute can be looked for as text; the timing and mode values just
             // put the other controls in a definite state.
             sheet->setViewItems({{kPM_CcshTimingKey, 3},
                                  {kPM_CcshHourKey, 7},
                                  {kPM_CcshMinuteKey, 35},
                                  {kPM_CcshModeKey, 1}});
             sheet->show();
             // The explicit conversion makes the lambda return the base pointer that the table's
             // function type expects, and hands ownership to the loop.
             return std::unique_ptr<QWidget>(std::move(sheet));
         },
         {"7", "35"}},
        {"measured_data_export_panel",
         [&] {
             auto panel = std::make_unique<MeasureDataPanel>();
             // The answer is queued first because the next call asks for the output file.
             ui_.answerPanels({{QDialog::Accepted, exportPath}});
             panel->saveRefOutputfile();
             panel->show();
             return std::unique_ptr<QWidget>(std::move(panel));
         },
         {exportPath}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::unique_ptr<QWidget> window = c.make();
        // An assertion, since a window that never appears has no layout worth judging.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_FALSE(
            orv::test::keepWindowPicture(window.get(), "consolva_ui", c.picture).isEmpty());
        // Comparing the joined faults with an empty text prints each fault when the check fails.
        EXPECT_EQ("", orv::test::lookFaults(window.get()).join("\n").toStdString());
        for (const QString& value : c.values) {
            // A count of 0 means the value is missing, 2 that it is shown twice.
            EXPECT_EQ(1, orv::test::controlsShowing(window.get(), value).size())
                << value.toStdString() << " shown by: "
                << orv::test::controlsShowing(window.get(), value).join(", ").toStdString();
        }
        // Hiding sends no close event, so the preferences panel does not run its closing check
        // here.
        window->hide();
    }
}

} // namespace
} // namespace orv::consolva::test
