// The task dictionary of the current run, as the wizard hands it to the
// task store.
#pragma once

#include "ts_history_facade.h"

#include <string>

namespace orv::wizmora {

// A task dictionary filled from the wizard's task and layout state: texts
// and dates only when set, numbers always; no task identifier, no preview
// image, execution mode 0.
taskstore::TaskDict DataDictFromTaskData();

// True when the destination profile `dstProfilePath` is the file the media
// data names for the chosen media (`autoIccFile`): its last path component
// equals it. Never for an empty one: a new task has neither, and two empty
// names must not make every stored task "Auto".
bool isAutoProfile(const std::string& dstProfilePath, const std::string& autoIccFile);

} // namespace orv::wizmora
