// The task store in memory: the printers' history lists and the models'
// favourite lists under one root, the two index files naming them
// ("History.xml", "Registered.xml"), searches and the run work folders.
#pragma once

#include "ts_task_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::taskstore {

// A list name made safe as one folder name: "%", "/", NUL and a leading "."
// are percent-encoded, so no name can leave its family folder.
std::string safeFolderName(const std::string& name);

class c_history_manager {
public:
    explicit c_history_manager(uint32_t historyLimit) : historyLimit_(historyLimit) {}
    ~c_history_manager();

    void setPaths(std::string root, std::string historyDir, std::string registeredDir,
                  std::string historyIndex, std::string registeredIndex);

    virtual void clear_history();
    virtual void clear_registered();
    // The list `name` of one family, created (not loaded) when new.
    virtual c_task_list* get_printer(const std::string& name, bool isHistory);
    // The held record that matches `record`: in a history the first equal in
    // all parameters; among favourites the last with the same task name.
    virtual c_measure_task_operator* search_task(const c_measure_task& record, bool isHistory);
    virtual int load_history();
    // Lists whose file cannot be read are set aside and left out: one
    // damaged list must not keep every later run out of the index.
    virtual int save_history();
    virtual int load_registered();
    virtual int save_registered();
    virtual int get_tasks(const std::string& name, bool isHistory, const TaskVector** out);
    virtual int reload_printer(const std::string& name, bool isHistory);
    virtual int get_task_count_by_execution_mode(const std::string& name, uint16_t mode,
                                                 bool isHistory, uint32_t* count);
    virtual int add_task_from_temp(const c_measure_task_operator& record, bool isHistory,
                                   bool copiedJob);
    virtual bool is_exist_task(const c_measure_task& record, bool isHistory, std::string* path);
    virtual int remove_task(const c_measure_task& record, bool isHistory);
    // Rewrites the record's own task file and refreshes the held copy.
    virtual int update_task(const c_measure_task_operator& record, bool isHistory);

    // Creates a new run work folder below `base`, named by eight hex
    // digits, and gives its path; the folder is this caller's alone. 4 (and
    // `out` untouched) when `base` is missing or not writable, or no free
    // name turns up. The folder is the user's alone and holds the owner file
    // that says whose it is (see ts_work_folders.h).
    static int get_work_directory(const std::string& base, std::string* out);
    // Folder operations: 0 or -1. Folders made are the user's alone.
    static int create_directory(const std::string& path);
    static int create_directory_with_file_spec(const std::string& filePath);
    static std::string path_remove_file_spec(const std::string& path);

    const std::string& rootFolder() const { return root_; }

    // The lists set aside because they could not be read (when storing into
    // one, or saving the history index), since the last call; each once.
    std::vector<SetAsideList> take_set_aside_lists() {
        std::vector<SetAsideList> out;
        out.swap(setAside_);
        return out;
    }

private:
    std::vector<std::unique_ptr<c_task_list>>& family(bool isHistory) {
        return isHistory ? history_ : registered_;
    }
    c_task_list* findList(const std::string& name, bool isHistory);
    c_task_list* addList(const std::string& name, const std::string& listFile, bool isHistory);
    int loadIndex(bool isHistory);

    uint32_t historyLimit_;
    std::vector<std::unique_ptr<c_task_list>> history_;
    std::vector<std::unique_ptr<c_task_list>> registered_;
    std::vector<SetAsideList> setAside_;
    std::string root_, historyDir_, registeredDir_, historyIndex_, registeredIndex_;
};

} // namespace orv::taskstore
