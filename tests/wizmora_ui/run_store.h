// A task store of the test's own with one run work folder in it, set up as
// the wizard sets them up at launch, and the history a run leaves there.
#pragma once

#include "test_support.h"
#include "ts_history_accessor.h"

#include <memory>
#include <string>

namespace orv::test {

struct RunStore {
    std::unique_ptr<taskstore::HistoryAccessor> accessor;
    std::string work; // empty when the store could not be set up

    // The history entries stored for `printer` (none without a history index).
    QList<taskstore::TaskDict> history(const std::string& printer) {
        QList<taskstore::TaskDict> tasks;
        accessor->loadHistory();
        accessor->reloadPrinter(printer, true);
        accessor->Tasks(&printer, 0, true, &tasks);
        return tasks;
    }
};

inline RunStore makeRunStore() {
    RunStore s;
    s.accessor =
        std::make_unique<taskstore::HistoryAccessor>(makeTempDir("store") + "/LmxQVCA", 100);
    const auto workRoot = s.accessor->createWorkRootDirectory("/work");
    std::string work;
    if (workRoot && s.accessor->WorkDirectory(*workRoot, &work) &&
        s.accessor->createTmpWorkDirectory(work, true)) {
        s.work = work;
    }
    return s;
}

} // namespace orv::test
