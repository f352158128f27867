// Poll-by-poll scripts of the simulated printer.

#include "simPollScript.h"

#include "simModel.h"

#include <algorithm>

namespace printersim {

// Applies scripted changes to the model's configuration and moves a script from step to step.
// Starting, counting state reads and advancing by hand all end in this function, which copies just
// the values a step sets, so the rest carry over from earlier steps. Position and counters live in
// the model's PollScript.
void applyPollStep(PrinterModel& model, const PollStep& step) {
    ModelConfig& c = model.config();
    DeviceFacts& f = c.device;
    if (step.state) {
        f.state = *step.state;
    }
    if (step.reason) {
        f.reason = *step.reason;
    }
    if (step.detailCodes) {
        f.detailCodes = *step.detailCodes;
        // A primary code left from an earlier step must not outlive its list; this comes before
        // the step's own primary code, which therefore survives.
        f.primaryCode.reset();
    }
    if (step.primaryCode) {
        f.primaryCode = *step.primaryCode;
    }
    if (step.inkLevels) {
        const auto& levels = *step.inkLevels;
        f.inks.resize(levels.size());
        for (size_t i = 0; i < levels.size(); ++i) {
            // Inks added by the resize have kind 0 and are numbered by position, so a new third
            // ink gets kind 3; existing kinds stay.
            if (f.inks[i].kind == 0) {
                f.inks[i].kind = uint8_t(i + 1);
            }
            f.inks[i].level = levels[i];
        }
    }
    if (step.spectrophotometerState) {
        f.spectrophotometerState = *step.spectrophotometerState;
    }
    if (step.loadStatus) {
        for (auto& t : f.trays) {
            t.loaded = *step.loadStatus;
        }
    }
    if (step.modeState) {
        c.control.scriptedModeState = *step.modeState;
    }
    if (step.modeChangeResult) {
        c.control.scriptedModeResult = *step.modeChangeResult;
    }
    JobModelState& jobs = c.jobs;
    if (step.jobs) {
        // Jobs with a nonzero fileBox are the stored files, which stay ahead of the new jobs.
        jobs.jobs.erase(std::remove_if(jobs.jobs.begin(), jobs.jobs.end(),
                                       [](const SimJob& j) { return j.fileBox == 0; }),
                        jobs.jobs.end());
        jobs.jobs.insert(jobs.jobs.end(), step.jobs->begin(), step.jobs->end());
        publishJobState(model);
    }
    if (step.completion) {
        jobs.completion = *step.completion;
    }
    if (step.remainTime) {
        jobs.remain.currentPageTime = *step.remainTime;
    }
    publishDeviceState(model);
}

// Values set by earlier steps are not rolled back, and statePolls keeps counting.
void startPollScript(PrinterModel& model) {
    PollScript& s = model.config().polls;
    s.current = 0;
    s.pollsInCurrent = 0;
    if (!s.steps.empty()) {
        applyPollStep(model, s.steps.front());
    }
}

void notePollScriptStateRead(PrinterModel& model) {
    PollScript& s = model.config().polls;
    if (s.steps.empty()) {
        return;
    }
    ++s.statePolls;
    if (s.advance != PollScript::Advance::OnStateRead) {
        return;
    }
    // With polls = 2, reads one and two stay in the step; the third moves on and counts as the new
    // step's first. A polls of 0 acts as 1.
    if (s.pollsInCurrent >= std::max<uint32_t>(1, s.steps[s.current].polls) &&
        s.current + 1 < s.steps.size()) {
        ++s.current;
        s.pollsInCurrent = 0;
        applyPollStep(model, s.steps[s.current]);
    }
    ++s.pollsInCurrent;
}

bool advancePollScript(PrinterModel& model) {
    PollScript& s = model.config().polls;
    // Adding to current, rather than subtracting from size(), also makes an empty script return
    // false.
    if (s.current + 1 >= s.steps.size()) {
        return false;
    }
    ++s.current;
    s.pollsInCurrent = 0;
    applyPollStep(model, s.steps[s.current]);
    return true;
}

} // namespace printersim
