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
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    for (int i = 0; i < n; ++i) {
        auto slash = p.rfind('/');
        if (slash == std::string::npos) {
            return {};
        }
        p.erase(slash == 0 ? 1 : slash);
        if (p == "/") {
            break;
        }
    }
    return p;
}

std::string definitionDataPath(const AppContext& app, const std::string& baseName) {
    const std::string file = baseName + ".plist";
    if (app.isConsole()) {
        return app.bundlePath + "/Contents/Wizmora/Wizmora.app/Contents/Resources/" + file;
    }
    if (app.isWizard()) {
        std::string path = app.resourcesPath() + "/" + file;
        struct stat st {};
        return (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? path : std::string();
    }
    return removeLastPathComponents(app.bundlePath, 2) +
           "/Wizmora/Wizmora.app/Contents/Resources/" + file;
}

} // namespace orv::app
