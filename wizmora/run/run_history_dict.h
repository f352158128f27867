// The task dictionary of the current run, as the wizard hands it to the
// task store.
#pragma once

#include "ts_history_facade.h"

namespace orv::wizmora {

// A task dictionary filled from the wizard's task and layout state: texts
// and dates only when set, numbers always; no task identifier, no preview
// image, execution mode 0.
taskstore::TaskDict DataDictFromTaskData();

} // namespace orv::wizmora
