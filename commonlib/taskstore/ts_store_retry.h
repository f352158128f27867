// A store request retried while another program holds the store. The facade
// waits for its lock once and then answers busy; a finished run or a
// favourite must not be dropped because of one such moment, nor reported
// stored when it was not. The caller learns which of the three it was.
#pragma once

#include "ac_sleep_clock.h"
#include "ts_history_accessor.h"

#include <chrono>
#include <functional>

namespace orv::taskstore {

enum class StoreOutcome {
    Done,   // the request was done
    Busy,   // the store stayed held by someone else for the whole retry time
    Failed, // the request was refused or failed for any other reason
};

struct StoreRetryPolicy {
    // How long busy answers are retried in all, counted on `clock`.
    std::chrono::milliseconds total{std::chrono::seconds(10)};
    // The pause between two tries.
    std::chrono::milliseconds pause{500};
    // Null for the real clock.
    app::SleepClock* clock = nullptr;
};

// Runs `request` on the accessor's facade; while it answers busy and the
// retry time is not used up, pauses and runs it again. Any other answer
// ends at once. A list the request had to set aside because it could not
// be read is then told to the user (tellSetAsideLists).
StoreOutcome storeWithRetry(HistoryAccessor& accessor,
                            const std::function<int(HistoryManager&)>& request,
                            const StoreRetryPolicy& policy = {});

const char* storeOutcomeName(StoreOutcome outcome);

// One warning per list the facade set aside since it was last asked: which
// printer's history or model's favourites, and where the unreadable file
// was kept, so the user can look at it or restore it.
void tellSetAsideLists(HistoryManager& facade);

} // namespace orv::taskstore
