// A print queue of the stand-in printer driver on the private scheduler,
// set up as a test needs it and removed again: the driver installed in the
// scheduler's filter folder under a name of its own, a capture folder owned
// by the filter user and writable by nobody else, the queue's PPD naming
// both, and the queue added with lpadmin.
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
    // Removes the queue, the installed driver and the capture folder.
    ~StandinQueue();
    StandinQueue(const StandinQueue&) = delete;
    StandinQueue& operator=(const StandinQueue&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    const std::string& server() const { return server_; }
    // Where the driver writes its captures (".../Orvane/VOLQ").
    const std::string& captureFolder() const { return captureFolder_; }
    // The caches folder whose "Orvane/VOLQ" is the capture folder.
    const std::string& cachesFolder() const { return cachesFolder_; }

private:
    std::string name_;
    std::string server_;
    std::string filter_;
    std::string cachesFolder_;
    std::string captureFolder_;
    bool added_ = false;
    std::string error_;
};

} // namespace orv::test
