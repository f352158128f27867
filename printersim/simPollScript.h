// Poll-by-poll scripts: what the simulated printer reports changes from one
// poll to the next, the way a real printer's state moves while a job prints.
// A step names the values it changes (everything else stays as it was); the
// script holds the steps in order and the last one stays in force.
//
// When does the printer move on? Two ways:
//   - Advance::OnStateRead (the default, and what a scenario file gets): a
//     poll is a read of the printer's state (attribute 282 of the printer
//     object); a step answers `polls` of them, and the next step comes into
//     force at the first state read after that, so every other value read
//     between two state reads belongs to the same step.
//   - Advance::Manual: the step changes only when someone calls
//     advancePollScript (a test, from the pause between two of its client's
//     polls, through SimPrinter::withModel).
//
// Scenario files (see simScenario.h) set a script under "Polls".
#pragma once

#include "simJobModel.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace printersim {

class PrinterModel;
struct InkLevel;

// One step of the script.
struct PollStep {
    uint32_t polls = 1; // state reads this step answers (OnStateRead only)
    // The printer's state and its reason (attribute 282's first two bytes).
    std::optional<uint8_t> state;
    std::optional<uint8_t> reason;
    // The detail-code list, and the primary code among them (absent: the
    // first of the list, as a printer with one condition reports it).
    std::optional<std::vector<uint32_t>> detailCodes;
    std::optional<uint32_t> primaryCode;
    // Ink levels in percent, in place of the printer's inks' own.
    std::optional<std::vector<uint8_t>> inkLevels;
    // The spectrophotometer's unit state.
    std::optional<uint8_t> spectrophotometerState;
    // The measurement-mode state byte answered to a mode read (1 in the
    // mode, 2 not); 0 lets the mode switch decide again.
    std::optional<uint8_t> modeState;
    // The result of a mode switch (1 done; anything else refuses it and
    // leaves the mode as it is); 0 lets the switch answer for itself.
    std::optional<uint8_t> modeChangeResult;
    // Load status of every tray (1 loaded).
    std::optional<uint8_t> loadStatus;
    // The print queue: these jobs replace the jobs being printed (stored
    // files stay).
    std::optional<std::vector<SimJob>> jobs;
    // The last completed job and the remaining time of the current page.
    std::optional<SimJobCompletion> completion;
    std::optional<uint32_t> remainTime;
};

struct PollScript {
    enum class Advance { OnStateRead, Manual };
    Advance advance = Advance::OnStateRead;
    std::vector<PollStep> steps;
    // Where the script stands (read by tests, moved by the model).
    size_t current = 0;
    uint32_t pollsInCurrent = 0;
    // State reads answered while a script was set.
    uint64_t statePolls = 0;
};

// Puts the script's first step in force (called when the model starts; again
// by a test that replaced the script while the printer runs).
void startPollScript(PrinterModel& model);
// A state read is being answered: counts it, moving on first when the step
// in force has answered all its polls (OnStateRead).
void notePollScriptStateRead(PrinterModel& model);
// Moves to the next step at once (the last step stays); false when already
// at the last.
bool advancePollScript(PrinterModel& model);
// Puts one step's values into the model and rewrites the attributes they
// show in.
void applyPollStep(PrinterModel& model, const PollStep& step);

} // namespace printersim
