// One task list: a printer's history or a printer model's favourites. The
// list folder holds the list file (<name>.xml, root "printer") naming the
// tasks, and one task folder per task with its task file and the run's files.
#pragma once

#include "ts_task_file.h"

#include <QDomElement>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::taskstore {

using TaskVector = std::vector<std::unique_ptr<c_measure_task_operator>>;

// A list file that could not be read, renamed so that a new list could start
// without destroying what it held; the user is told where it went.
struct SetAsideList {
    std::string name; // printer identifier or model name
    bool isHistory = true;
    std::string keptAs; // the path it was renamed to
};

// True when `path`, resolved, lies inside the folder `root` (resolved).
bool isInsideFolder(const std::string& root, const std::string& path);

class c_task_list {
public:
    c_task_list(bool isHistory, uint32_t maxCount) : isHistory_(isHistory), maxCount_(maxCount) {}
    virtual ~c_task_list();

    // Destroys all held records; the list is not loaded afterwards.
    virtual void clear_tasks();
    // Builds the held tasks from "measure_task" nodes of a list file.
    virtual void load_tasks(const std::vector<QDomElement>& nodes);
    // Trims a history list to its maximum count (the oldest go).
    virtual void adjust_task_list();
    // (Re)reads the list file and the task files it names: 0, 3 missing,
    // 6 not parsable (the held tasks stay as they were).
    virtual int load_xml();
    // The list as it is on disk now, for a change about to be made under
    // the store lock: another program may have changed the file since it was
    // read. A missing file is an empty list (0); an unparsable one gives 6
    // and the held tasks stay.
    int reread();
    // How many tasks the list file names now, without reading their task
    // files: 0, 3 missing (`out` 0) or 6 not parsable.
    int listed_count(size_t* out) const;
    // Renames the unreadable list file to "<list file>.bad" (".bad.1" and on
    // when taken) and holds an empty list; the new name is logged. False when
    // it could not be renamed: then nothing may be written in its place.
    bool set_aside_broken_list();
    // Where set-aside lists are logged (owned by the store; may be null).
    void setSetAsideLog(std::vector<SetAsideList>* log) { setAsideLog_ = log; }
    // Writes the list file (creating its folder): 0, 4, 5 or 8.
    virtual int save_xml();
    // A task identifier used neither by a held task nor by a folder on disk;
    // false when the day's 1000 identifiers are all taken.
    virtual bool get_new_task_id(std::string* out);
    // Takes `record` into the list as it is on disk now, inserts it in
    // order, trims and saves the list; when the save fails the held tasks
    // are those on disk again.
    virtual int add_task(std::unique_ptr<c_measure_task_operator> record);
    // Stores a copy of a run (`record`'s task file lies in the run folder)
    // as a new task with its own folder and copies of the run's files.
    virtual int add_task_from_temp(const c_measure_task_operator& record);
    // Removes the held record `record` (by identity) and saves the list.
    virtual int remove_task(const c_measure_task_operator* record);
    // The held tasks, loading the list file first when needed.
    virtual int get_tasks(const TaskVector** out);

    bool isHistory() const { return isHistory_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& listFilePath() const { return listFilePath_; }
    void setListFilePath(std::string p) { listFilePath_ = std::move(p); }
    // Folder every path read back from the list file must stay inside.
    void setStoreRoot(std::string root) { storeRoot_ = std::move(root); }
    void setCopiedJob(bool v) { copiedJob_ = v; }
    bool isLoaded() const { return tasks_.has_value(); }

private:
    // Reads the list file: kDone with its "measure_task" nodes, else kMissing
    // or kNotParsable.
    int readEntries(QDomDocument* doc, std::vector<QDomElement>* nodes) const;
    // The task file path of an entry; nothing when it names none, an empty
    // path when it names one outside the store (such an entry is dropped).
    std::optional<std::string> entryLogPath(const QDomElement& node) const;

    bool isHistory_;
    uint32_t maxCount_;
    std::optional<TaskVector> tasks_;
    std::string name_;
    std::string listFilePath_;
    std::string storeRoot_;
    bool copiedJob_ = false;
    std::vector<SetAsideList>* setAsideLog_ = nullptr;
};

} // namespace orv::taskstore
