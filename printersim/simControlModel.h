// The simulated printer's settings, controls, measurement mode and
// calibration runs, as state that the control model answers from and that
// tests may preset or inspect (through SimPrinter::withModel).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace printersim {

class PrinterModel;
struct DeviceFacts;

// Statuses this part answers with. Their meaning beyond "refused" is the
// simulator's own choice.
constexpr uint16_t kStatusBadValue = 11;      // malformed input or a value out of range
constexpr uint16_t kStatusNoSuchObject = 33;  // Set2 of an object the printer does not know
constexpr uint16_t kStatusNotSettable = 34;   // Set2 of an attribute that cannot be written
constexpr uint16_t kStatusWrongPassword = 30; // a file box's password did not match
constexpr uint16_t kStatusBusy = 9;           // a calibration is already running

// Calibration run statuses, as the printer reports them.
constexpr uint8_t kRunIdle = 0;
constexpr uint8_t kRunFinished = 1;
constexpr uint8_t kRunFailed = 2; // also: cancelled
constexpr uint8_t kRunRunning = 18;

// Execute types that are colour checks (the others are calibrations).
constexpr uint8_t kColorCheckNormal = 150;
constexpr uint8_t kColorCheckSafety = 151;

// One entry of the calibration list (method 16403).
struct SimCalibrationEntry {
    uint8_t listId = 0;
    uint8_t type = 0;
    uint16_t mediumType = 0;
    uint8_t calibrated = 0;
    uint32_t dateWord = 0; // packed date, two big-endian words
    uint32_t timeWord = 0;
    uint8_t mode = 0;
};

// The calibration and colour-check information (method 16439).
struct SimCalibrationInfo {
    uint16_t commonMedia = 1;
    uint8_t dotCountNotification = 0;
    uint16_t lcdNameCode = 3;
    // The panel name every medium is answered with; empty: each medium's
    // own name from the media-information table (a generic one for a medium
    // the table lacks).
    char lcdName[41] = "";
    uint8_t calibrationType = 0;
    uint32_t calibrationDate = 0;
    uint32_t calibrationTime = 0;
    uint8_t calibrationTemperature = 23;
    uint8_t calibrationHumidity = 45;
    uint8_t calibrationBacking = 1;
    uint8_t colorCheckType = 0;
    uint32_t colorCheckDate = 0;
    uint32_t colorCheckTime = 0;
    uint8_t colorCheckTemperature = 23;
    uint8_t colorCheckHumidity = 45;
    uint8_t colorCheckBacking = 1;
    uint8_t deltaEType = 1;
    uint16_t deltaEValue = 0x0120; // 1.20
    uint8_t execGuidance = 0;
    uint8_t colorCheckResult = 0;
    uint8_t dotCountState = 0;
};

// A test print, head cleaning or suspended-job mark the printer was asked
// for, in order.
struct SimControlRecord {
    uint16_t method = 0;
    uint32_t callerWord1 = 0;
    std::vector<uint8_t> input;
};

struct ControlModelState {
    // Media settings (methods 16400, 16420, 16422, 16423, 16421).
    uint8_t mediaListNumber = 0;
    uint16_t fixCustomMedia = 0;
    uint16_t appointMediaTypeEx = 0;
    uint8_t mediaType = 0;
    uint8_t trayAlias = 0;
    // medium -> item -> (automatic flag, value)
    std::map<uint16_t, std::map<uint8_t, std::pair<uint8_t, uint8_t>>> customMedia;
    std::vector<uint8_t> preInfo; // the 55 bytes last set
    // Calibration adjustment (16438), threshold (16440), schedule (16441).
    uint8_t calibrationAdjust = 0;
    uint8_t deltaEType = 1;
    uint16_t threshold = 0x0300; // 3.00
    uint8_t scheduleTiming = 1;
    uint32_t scheduleDate = 0;
    uint32_t scheduleTime = 0;
    uint8_t scheduleMode = 1;
    uint8_t scheduleAutoCalibration = 2;
    // Schedule writes refused (status kStatusBadValue), the stored schedule kept.
    bool refuseScheduleWrite = false;
    // Calibration list (16403) and information (16439).
    uint8_t calibrationListMode = 1;
    std::vector<SimCalibrationEntry> calibrations;
    SimCalibrationInfo info;
    // The calibration or colour check run (16419).
    uint8_t runKind = 0;
    uint8_t runStatus = kRunIdle;
    uint8_t runProgress = 0;
    uint8_t progressStep = 25; // per poll
    // The calibration or colour-check type a finished run leaves in the
    // record, by run kind; a kind not listed leaves the kind itself.
    std::map<uint8_t, uint8_t> recordedCalibrationTypes;
    uint8_t testPrint2Status = 0;
    uint32_t runsFinished = 0;
    // Measurement mode (16418).
    bool measurementMode = false;
    // The mode state byte a poll script imposes; 0: the mode's own (1 in
    // measurement mode, 2 not).
    uint8_t scriptedModeState = 0;
    // The result a mode switch answers when a poll script imposes one (the
    // switch is then not made); 0: the switch's own.
    uint8_t scriptedModeResult = 0;
    uint16_t modePort = 0;
    uint8_t usbJobChannel = 0x10;
    // Paused jobs and the state each had before.
    std::map<uint32_t, uint8_t> pausedJobs;
    // Test prints (103), head cleanings (104), suspended-job marks (16414).
    std::vector<SimControlRecord> records;

    // ---- How calibration runs behave beyond the straight run.
    // Execute types whose start the printer refuses (status kStatusBadValue).
    std::set<uint8_t> refusedKinds;
    // Polls a cancelled run still reports running (18) before it reports 2.
    uint8_t cancelRunningPolls = 0;
    uint8_t cancelPollsLeft = 0;
    // A run that reaches 100 % keeps reporting running at 100 %.
    bool holdAtFullProgress = false;
    // The printer's state while a run runs (5 or 6 idle, 8 waiting for the
    // user; 0 leaves the device state alone), and the state it returns to.
    uint8_t stateWhileRunning = 0;
    uint8_t stateBeforeRun = 0;
};

// Lays the device facts' state, reason and detail codes out again as the
// printer answers them (after a change while it runs).
struct ModelConfig;
void refreshDeviceState(ModelConfig& config);

// Sets the three flag bytes (32, 33, 34) of the media-information entry of
// `mediaType` in the printer's media table (list 13); false when the table
// has no such entry.
bool setMediaInfoFlags(DeviceFacts& device, uint32_t mediaType, uint8_t byte32, uint8_t byte33,
                       uint8_t byte34);

// The default state: the two media loaded in the default trays (types
// 0x0012 and 0x0013) in the calibration list, none calibrated yet.
ControlModelState defaultControlState();

// The model's control state (lives in its configuration).
ControlModelState& controlState(PrinterModel& model);

} // namespace printersim
