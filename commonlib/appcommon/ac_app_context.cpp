/*
 * Works out where the wizard's resources lie for whichever program is running. The bundle path and
 * identifier filled in by current() decide the case, and wizardResourcesFolder turns them into one
 * folder that both public lookups build on. They differ in what they promise: one may return a
 * path that doesn't exist, the other checks the disk first.
 */
#include "ac_app_context.h"

#include "ac_identifiers.h"
#include "bundle/bd_bundle.h"

#include <sys/stat.h>

namespace orv::app {

AppContext AppContext::current() {
    AppContext app;
    if (auto bundle = orv::bundle::mainBundle()) {
        app.bundlePath = bundle->path();
        app.bundleIdentifier = bundle->identifier();
    }
    return app;
}

bool AppContext::isConsole() const {
    return bundleIdentifier == MainUIAppIdentifier;
}

bool AppContext::isWizard() const {
    return bundleIdentifier == ColorVerifyIdentifier;
}

std::string AppContext::resourcesPath() const {
    return bundlePath + "/Contents/Resources";
}

std::string removeLastPathComponents(const std::string& path, int n) {
    std::string p = path;
    // Trailing slashes go first, otherwise "/a/b/" would lose only an empty component; the size
    // test keeps a lone "/" intact.
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    for (int i = 0; i < n; ++i) {
        auto slash = p.rfind('/');
        if (slash == std::string::npos) {
            return {};
        }
        // Cutting at a leading slash keeps the root: "/a" becomes "/", and the loop then stops
        // however large n is. A relative path that runs out of slashes gives an empty string
        // instead.
        p.erase(slash == 0 ? 1 : slash);
        if (p == "/") {
            break;
        }
    }
    return p;
}

namespace {

// Where the wizard's resources are seen from the program `app`.
std::string wizardResourcesFolder(const AppContext& app) {
    if (app.isConsole()) {
        return app.bundlePath + "/Contents/Wizmora/Wizmora.app/Contents/Resources";
    }
    if (app.isWizard()) {
        return app.resourcesPath();
    }
    // For a bundle at "/x/Consolva.app/Contents/Tamsel/Tamsel.app", removing two components leaves
    // "/x/Consolva.app/Contents", where the wizard's folder sits beside the runner's.
    return removeLastPathComponents(app.bundlePath, 2) + "/Wizmora/Wizmora.app/Contents/Resources";
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name doesn't.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string definitionDataPath(const AppContext& app, const std::string& baseName) {
    const std::string path = wizardResourcesFolder(app) + "/" + baseName + ".plist";
    if (app.isWizard()) {
        return isRegularFile(path) ? path : std::string();
    }
    return path;
}

std::string wizardResourceFile(const AppContext& app, const std::string& file) {
    // Without a bundle the composed path would start at the file system root, such as
    // "/Wizmora/Wizmora.app/...", and could match an unrelated file.
    if (app.bundlePath.empty()) {
        return {};
    }
    const std::string path = wizardResourcesFolder(app) + "/" + file;
    return isRegularFile(path) ? path : std::string();
}

} // namespace orv::app
