// The runner's engine: checks the printer, tray, ink, unit and medium before
// a run, chooses the kind of calibration, starts the printer's calibration or
// colour check, polls it to its end, lets the user stop it and reads the
// result back into the 388-byte record. Every printer call goes through the
// device operator; failures inside are named (tm_calib_codes.h) and come out
// of the public operations as codes, never as exceptions.
//
// The engine runs on one worker thread at a time. What must happen on the
// main thread (alerts, the retry question, the completion timer, progress)
// goes through its host, which performs it and waits; the pauses between
// polls go through the shared sleep clock.
#pragma once

#include "ac_sleep_clock.h"
#include "tamsel/tm_execute_choice.h"
#include "tamsel/tm_task_data.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orv::app {
class DVKOperator;
}

namespace orv::tamsel {

class CalibrationHost {
public:
    virtual ~CalibrationHost() = default;
    // The alert of text key `key` of dialog `type`, shown until the user
    // closes it.
    virtual void alert(const QString& key, int type) = 0;
    // The question of `key` and `type`; 1000 for the first button.
    virtual int64_t question(const QString& key, int type) = 0;
    // Plays the sound file at `path` (it exists).
    virtual void playSound(const QString& path) = 0;
    // "CalibrationProgressNotification" with "progress" (0-99).
    virtual void progress(int percent) = 0;
    // Starts (once) or stops the completion timer of `seconds`; when it
    // fires the host calls setTimeOutFlag() of the engine.
    virtual void setCompletionTimer(bool on, int seconds) = 0;
};

// What the engine reads from the settings.
struct CalibrationSettings {
    int completionTimeoutSeconds = 90;
    SizeMinima minima;
    bool calibrationSound = false;
    QString calibrationSoundPath;
    bool colorCheckSound = false;
    QString colorCheckSoundPath;

    // The running program's settings for printer model `paramKey`.
    static CalibrationSettings fromSettings(const std::string& paramKey);
};

class Calibration {
public:
    static constexpr std::chrono::milliseconds kPollInterval{5000};
    static constexpr std::chrono::milliseconds kAbortPollInterval{1000};
    // Interface type of a USB printer: its calls open and close their own session.
    static constexpr int32_t kInterfaceUSB = 1;

    Calibration(app::DVKOperator& dvk, TaskDataManager& task, CalibrationHost& host,
                app::SleepClock& clock = app::systemSleepClock(),
                CalibrationSettings settings = {});

    // Pre-check thread.
    int checkPrinterStatus();
    int checkExecuteType();
    int checkCalibrationAdjust();
    // Run thread.
    int checkExecute();
    int execute();
    // Either thread: closes the engine's session.
    int finalizeCalibration();

    // Main thread: the user is answering the stop question.
    void setWaitAbort(bool wait) { waitAbort_ = wait; }
    // Main thread (the completion timer).
    void setTimeOutFlag() { isCalibTimeOut_ = true; }
    bool isCalibTimeOut() const { return isCalibTimeOut_; }

    void setSettings(const CalibrationSettings& settings) { settings_ = settings; }
    const CalibrationSettings& settings() const { return settings_; }

private:
    [[noreturn]] void raise(const char* name);
    void checkPrnErr(int32_t rc);
    void checkAbort();
    void openPort();
    void closePort();
    bool checkUnitAvailable();
    void checkTray();
    void checkInk();
    void printerModelAndState();
    void calibrationInfoFromPrinter(int32_t mediaType, int32_t loadedMediaType, bool setName);
    int32_t checkStatus(bool readOnly);
    void checkIdle();
    void waitCalibrationComplete();
    bool abortCalibration();
    void waitCancelComplete();
    void calibrationResultFromPrinter();
    void stopCompletionTimer();
    void displayErrorMessage(int code);
    void playCompletionSound();
    template <class F>
    int guarded(F&& body);

    app::DVKOperator& dvk_;
    TaskDataManager& task_;
    CalibrationHost& host_;
    app::SleepClock& clock_;
    CalibrationSettings settings_;

    bool openFlag_ = false;
    bool portOpened_ = false;
    bool calibStarted_ = false;
    bool execStarted_ = false;
    bool timerStarted_ = false;
    std::atomic<bool> waitAbort_{false};
    std::atomic<bool> isCalibTimeOut_{false};
};

} // namespace orv::tamsel
