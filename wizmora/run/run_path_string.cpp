/*
 * Builds the run's paths by appending fixed names to the task's current work folder, and creates
 * folders on request. The named paths go through two helpers, one for the work folder and one for
 * its "Tmp" folder. The work folder is looked up on each call, so a path kept from before a change
 * of folder still points to the old one.
 */
#include "run_path_string.h"

#include "run_data_managers.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace orv::wizmora {

namespace fs = std::filesystem;

std::string
PathString::applicationDataDirectoryAppendingPathComponent(const std::string& component) {
    const std::string& work = TaskDataManager::sharedDataManager().CurrentWorkDirectory();
    if (work.empty()) {
        return {};
    }
    // The component must be relative: appending an absolute path would replace the work folder.
    return (fs::path(work) / component).string();
}

std::string PathString::temporaryDirectoryAppendingPathComponent(const std::string& component) {
    const std::string tmp = applicationDataDirectoryAppendingPathComponent("Tmp");
    // Passing the empty result on keeps a missing work folder from turning into a relative path.
    return tmp.empty() ? tmp : (fs::path(tmp) / component).string();
}

std::string PathString::previewFile() {
    return applicationDataDirectoryAppendingPathComponent("preview.tif");
}
std::string PathString::chartDirectory() {
    return temporaryDirectoryAppendingPathComponent("chart");
}
std::string PathString::compositeFileDirectoryForPrint() {
    return temporaryDirectoryAppendingPathComponent("composite_print");
}
std::string PathString::colorConvertedChartDirectory() {
    return temporaryDirectoryAppendingPathComponent("_chart");
}
std::string PathString::colorConvertedUserImageFile() {
    return temporaryDirectoryAppendingPathComponent("_userimage.tif");
}
std::string PathString::pjobDirectory() {
    return temporaryDirectoryAppendingPathComponent("printjob");
}
std::string PathString::sjobDirectory() {
    return temporaryDirectoryAppendingPathComponent("scanjob");
}
std::string PathString::ljobImageFile() {
    return temporaryDirectoryAppendingPathComponent("labeljob.bmp");
}
std::string PathString::ljobPrintFile() {
    return temporaryDirectoryAppendingPathComponent("ljob.prn");
}
std::string PathString::ljobPreveiwFile() {
    return temporaryDirectoryAppendingPathComponent("labeljob.tif");
}

bool PathString::createDirectory(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    if (fs::exists(path, ec)) {
        // Something that is not a folder cannot hold the run's files.
        return fs::is_directory(path, ec);
    }
    std::vector<fs::path> levels;
    // Collects the path and its parents, innermost first: "/a/b/c" gives "/a/b/c", "/a/b" and
    // "/a", and the root ends the loop. Normalizing first removes "." and ".." steps, which would
    // otherwise count as levels.
    for (fs::path p = fs::path(path).lexically_normal(); p.has_relative_path();
         p = p.parent_path()) {
        if (p.filename().empty()) {
            continue; // a trailing separator
        }
        levels.push_back(p);
    }
    bool made = true;
    // Walked backwards, because create_directory makes one level and needs its parent to exist.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        if (!fs::exists(*it, ec)) {
            made = fs::create_directory(*it, ec) && !ec;
        }
    }
    return made && fs::is_directory(path, ec);
}

} // namespace orv::wizmora
