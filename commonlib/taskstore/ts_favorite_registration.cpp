/*
 * Runs a chain of separate store requests and leaves at the first one that is not Done. The task
 * file is written first, then the name is looked up, and the answer picks one of two paths:
 * rewrite the match, or check the limit and add. Replacing returns before the limit is checked, so
 * a full list still accepts it.
 */
#include "ts_favorite_registration.h"

namespace orv::taskstore {

namespace {

// Meant for outcomes other than Done, which would come out as Failed here like everything except
// Busy.
FavoriteResult notStored(StoreOutcome outcome) {
    return {outcome == StoreOutcome::Busy ? FavoriteOutcome::Busy : FavoriteOutcome::Failed, {}};
}

} // namespace

FavoriteResult registerFavorite(const TaskDict& favorite, const FavoriteRegistration& how) {
    const StoreOutcome saved =
        how.store([&](HistoryManager& f) { return f.saveTaskXML(favorite); });
    if (saved != StoreOutcome::Done) {
        return notStored(saved);
    }
    std::string found;
    bool exists = false;
    const StoreOutcome looked =
        how.store([&](HistoryManager& f) { return f.findTask(favorite, false, &found, &exists); });
    if (looked != StoreOutcome::Done) {
        return notStored(looked);
    }
    if (exists) {
        if (!how.replace()) {
            return {FavoriteOutcome::Declined, {}};
        }
        // Without the file of the favourite there is nothing to rewrite.
        if (found.empty()) {
            return {FavoriteOutcome::Failed, {}};
        }
        TaskDict updated = favorite;
        // The caller's kT_LogPath names the file in the work folder, so a copy is pointed at the
        // stored favourite's file before the update.
        updated.insert(kT_LogPath, QString::fromStdString(found));
        const StoreOutcome rewritten =
            how.store([&](HistoryManager& f) { return f.updateTask(updated, false); });
        if (rewritten != StoreOutcome::Done) {
            return notStored(rewritten);
        }
        return {FavoriteOutcome::Replaced, found};
    }
    const std::optional<bool> full = how.isFull(how.store);
    if (!full) {
        return {FavoriteOutcome::Busy, {}};
    }
    if (*full) {
        return {FavoriteOutcome::AtLimit, {}};
    }
    const StoreOutcome added =
        how.store([&](HistoryManager& f) { return f.addTaskFromTemp(favorite, false, false); });
    if (added != StoreOutcome::Done) {
        return notStored(added);
    }
    how.store([](HistoryManager& f) { return f.saveRegisterd(); });
    return {FavoriteOutcome::Added, {}};
}

} // namespace orv::taskstore
