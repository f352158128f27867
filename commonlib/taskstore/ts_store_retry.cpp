/*
 * Repeats a store request for as long as it answers busy, then reduces the final status to one of
 * three outcomes. The outcome is fixed before the set-aside lists are told, so a warning neither
 * changes it nor uses up retry time.
 */
#include "ts_store_retry.h"

#include "ts_xml.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"

namespace orv::taskstore {

namespace {

StoreOutcome retried(HistoryAccessor& accessor, const std::function<int(HistoryManager&)>& request,
                     const StoreRetryPolicy& policy) {
    app::SleepClock& clock = policy.clock ? *policy.clock : app::systemSleepClock();
    const auto start = clock.now();
    for (;;) {
        const int status = request(accessor.facade());
        if (status == xml::kDone) {
            return StoreOutcome::Done;
        }
        if (status != xml::kBusy) {
            return StoreOutcome::Failed;
        }
        const auto used =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
        // Checked after a try, so the request runs at least once, even with a zero total or pause.
        // With the defaults, a busy answer at 9.8 s sleeps only the remaining 200 ms, and one more
        // try follows at about 10 s.
        if (used >= policy.total || policy.pause.count() <= 0) {
            return StoreOutcome::Busy;
        }
        // The last pause never runs past the total.
        clock.sleepFor(std::min(policy.pause, policy.total - used));
    }
}

} // namespace

StoreOutcome storeWithRetry(HistoryAccessor& accessor,
                            const std::function<int(HistoryManager&)>& request,
                            const StoreRetryPolicy& policy) {
    const StoreOutcome outcome = retried(accessor, request, policy);
    // Told after the request, outside the store lock: an alert waiting for
    // the user must not hold the store from the other programs.
    tellSetAsideLists(accessor.facade());
    return outcome;
}

// Taking the lists also empties the facade's record of them, so a second call does not repeat a
// warning.
void tellSetAsideLists(HistoryManager& facade) {
    for (const SetAsideList& list : facade.takeSetAsideLists()) {
        const QString text =
            app::localizedString(list.isHistory ? QStringLiteral("TSHistorySetAside")
                                                : QStringLiteral("TSFavouritesSetAside"))
                .arg(QString::fromStdString(list.name), QString::fromStdString(list.keptAs));
        app::ErrorMessageDialog::displayErrorMessage(text, app::kDialogWarning);
    }
}

const char* storeOutcomeName(StoreOutcome outcome) {
    switch (outcome) {
    case StoreOutcome::Done:
        return "Done";
    case StoreOutcome::Busy:
        return "Busy";
    case StoreOutcome::Failed:
        return "Failed";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

} // namespace orv::taskstore
