// Feeds arbitrary bytes to the task store's XML readers: as a task file, as a
// task list file and as both index files of a store.
#include "ts_history_manager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Built once per process on the first call and reused for every later input; the process id in the
// path keeps fuzzers running in parallel out of each other's files.
const std::string& storeRoot() {
    static const std::string root = [] {
        // An empty TMPDIR counts as unset, so both cases fall back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string r = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-taskxml-" +
                        std::to_string(getpid()) + "/LmxQVCA";
        std::filesystem::create_directories(r + "/history/P");
        std::filesystem::create_directories(r + "/registerd");
        return r;
    }();
    return root;
}

// Mode "wb" truncates, so a short input leaves no tail of a longer earlier one, and size 0 gives
// an empty file.
void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv::taskstore;
    const std::string root = storeRoot();
    const std::string taskFile = root + "/history/P/task.xml";
    const std::string listFile = root + "/history/P/P.xml";
    // All four files must be rewritten before any load, or a reader would see the previous input's
    // bytes.
    writeBytes(taskFile, data, size);
    writeBytes(listFile, data, size);
    writeBytes(root + "/history/History.xml", data, size);
    writeBytes(root + "/registerd/Registered.xml", data, size);

    c_measure_task_operator record;
    record.setTaskFilePath(taskFile);
    record.load_xml();

    c_history_manager store(5);
    store.setPaths(root, root + "/history", root + "/registerd", root + "/history/History.xml",
                   root + "/registerd/Registered.xml");
    store.load_history();
    store.load_registered();
    const TaskVector* tasks = nullptr;
    // "P" matches the history/P directory and its P.xml, which hold this input.
    store.get_tasks("P", true, &tasks);
    std::string path;
    // The lookup runs whatever load_xml made of the record.
    store.is_exist_task(record, true, &path);
    return 0;
}
