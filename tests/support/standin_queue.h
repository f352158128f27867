// A print queue of the stand-in printer driver on the private scheduler,
// set up as a test needs it and removed again: the driver installed in the
// scheduler's filter folder under a name of its own, the machine's capture
// folder (where the wizard captures) made ready for it, owned by the filter
// user and writable by nobody else, the queue's PPD naming both, and the
// queue added with lpadmin.
#pragma once

#include <string>

namespace orv::test {

struct StandinQueueOptions {
    std::string deviceUri = "file:///dev/null";
    std::string description; // "-D"; none when empty
    std::string model;       // the printer model the queue names; a shipped one when empty
    std::string nickName;    // replaces the PPD's make and model when set
};

class StandinQueue {
public:
    // Adds queue `name`; ok() tells whether every step worked, error() why not.
    explicit StandinQueue(const std::string& name, const StandinQueueOptions& options = {});
    // Removes the queue and the installed driver; the capture folder, shared
    // with every other queue and wizard, stays.
    ~StandinQueue();
    StandinQueue(const StandinQueue&) = delete;
    StandinQueue& operator=(const StandinQueue&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    const std::string& server() const { return server_; }
    // Where the driver writes its captures.
    const std::string& captureFolder() const { return captureFolder_; }

private:
    std::string name_;
    std::string server_;
    std::string filter_;
    std::string captureFolder_;
    bool added_ = false;
    std::string error_;
};

} // namespace orv::test
