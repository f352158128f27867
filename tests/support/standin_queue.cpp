/*
 * Builds one print queue step by step and takes it down again. The constructor copies a filter
 * program into the scheduler's folder, opens up the capture folder, writes a PPD naming both, then
 * runs lpadmin. It stops at the first step that fails and leaves the reason in error_, which ok()
 * reads. filter_ and added_ record how far it got, so the destructor undoes just that much.
 */
#include "standin_queue.h"

#include "capture_ppd.h"
#include "defaults/df_local_folders.h"
#include "test_support.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {

namespace fs = std::filesystem;

StandinQueue::StandinQueue(const std::string& name, const StandinQueueOptions& options)
    : name_(name) {
    const char* server = std::getenv("CUPS_SERVER");
    const char* cupsdDir = std::getenv("ORVANE_CUPSD_DIR");
    const char* serverBin = std::getenv("ORVANE_CUPS_SERVERBIN");
    if (!server || !cupsdDir || !serverBin) {
        error_ = "the private scheduler's environment is not set";
        return;
    }
    server_ = server;
    // The driver runs as the scheduler's filter user: its folder is that
    // user's, so the wizard can tell the driver's captures from planted ones,
    // and every folder above it must let that user through.
    const std::string filterName = "orvane-capture-" + name;
    // Set before the copy, so the destructor also removes a file left by a failed copy or chmod.
    filter_ = std::string(serverBin) + "/filter/" + filterName;
    std::error_code ec;
    fs::copy_file(ORVANE_CAPTURE_FILTER, filter_, fs::copy_options::overwrite_existing, ec);
    if (ec || chmod(filter_.c_str(), 0755) != 0) {
        error_ = "driver not installed: " + ec.message();
        return;
    }
    captureFolder_ = defaults::captureFolder();
    fs::create_directories(captureFolder_, ec);
    // Climbs from the capture folder's parent to just below the caches folder: with caches at /c
    // and captures at /c/a/b, /c/a alone is opened. The root test ends the climb when the capture
    // folder lies elsewhere.
    for (fs::path p = fs::path(captureFolder_).parent_path();
         !ec && p != fs::path(defaults::localCachesFolder()) && p != p.root_path();
         p = p.parent_path())
        if (chmod(p.c_str(), 0755) != 0)
            ec = std::error_code(errno, std::generic_category());
    const passwd* lp = getpwnam("lp");
    if (ec || !lp || chown(captureFolder_.c_str(), lp->pw_uid, lp->pw_gid) != 0 ||
        chmod(captureFolder_.c_str(), 0755) != 0) {
        error_ = "capture folder not made for the filter user";
        return;
    }
    std::string ppd = capture::captureQueuePpd(readText(ORVANE_CAPTURE_PPD),
                                               {filterName, captureFolder_, options.model});
    if (ppd.empty()) {
        error_ = "no PPD for model '" + options.model + "'";
        return;
    }
    if (!options.nickName.empty()) {
        const size_t at = ppd.find("*NickName: \"");
        const size_t end = ppd.find('\n', at);
        // The replacement stops before the newline, so the next PPD keyword keeps its own line.
        if (at != std::string::npos)
            ppd.replace(at, end - at, "*NickName: \"" + options.nickName + "\"");
    }
    const std::string ppdPath = makeTempDir("queue") + "/" + name + ".ppd";
    std::ofstream(ppdPath) << ppd;
    std::vector<std::string> argv{"lpadmin", "-h", server_, "-p",
                                  name_,     "-E", "-v",    options.deviceUri};
    if (!options.description.empty()) {
        argv.insert(argv.end(), {"-D", options.description});
    }
    // With abort-job a failing job is dropped and the queue keeps running; a stopped queue would
    // hold up the jobs after it.
    argv.insert(argv.end(), {"-P", ppdPath, "-o", "printer-error-policy=abort-job"});
    std::string log;
    if (runProgram(argv, &log) != 0) {
        error_ = "lpadmin refused the queue: " + log;
        return;
    }
    added_ = true;
}

StandinQueue::~StandinQueue() {
    // The queue goes before its filter, so no queue is left naming a missing program.
    if (added_)
        runProgram({"lpadmin", "-h", server_, "-x", name_});
    std::error_code ec;
    if (!filter_.empty())
        fs::remove(filter_, ec);
}

} // namespace orv::test
