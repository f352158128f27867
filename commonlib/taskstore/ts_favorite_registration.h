// Registering a task as a favourite, as the wizard's summary page and the
// console's history sheet both do: the task file written to the work
// folder, a favourite of the same name offered for replacing, the model's
// limit of favourites, then the favourite added and the favourite index
// written. The programs differ only in how they ask, how they count towards
// the limit and how they wait for a busy store, so those come in as
// callbacks.
#pragma once

#include "ts_history_accessor.h"
#include "ts_store_retry.h"

#include <functional>
#include <optional>
#include <string>

namespace orv::taskstore {

// Runs one request on the store, retried and told to the user as the
// calling program does it.
using StoreStep = std::function<StoreOutcome(const std::function<int(HistoryManager&)>&)>;

enum class FavoriteOutcome {
    Added,    // a new favourite, and the favourite index written
    Replaced, // the favourite of that name rewritten (see replacedPath)
    Declined, // the user kept the favourite of that name; nothing stored
    AtLimit,  // the model has as many favourites as it may; nothing stored
    Busy,     // the store stayed held by someone else; nothing stored
    Failed,   // a request was refused or failed; nothing stored
};

struct FavoriteResult {
    FavoriteOutcome outcome = FavoriteOutcome::Failed;
    // The task file of the favourite that was replaced.
    std::string replacedPath;
};

struct FavoriteRegistration {
    StoreStep store;
    // Asked when the favourites hold a task of the same name: whether to
    // replace it.
    std::function<bool()> replace;
    // The limit rule: whether the model's favourites are full, counted
    // through `store`; nothing when the store could not be asked. A model
    // without favourites has no list yet, which counts as empty.
    std::function<std::optional<bool>(const StoreStep& store)> isFull;
};

// Registers `favorite`, whose kT_LogPath is the task file in the caller's
// work folder. Nothing is looked up or added once the task file could not be
// written, nor when the store could not say whether the name is taken: a
// favourite is never added from a stale file or twice under one name.
FavoriteResult registerFavorite(const TaskDict& favorite, const FavoriteRegistration& how);

} // namespace orv::taskstore
