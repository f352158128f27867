// Who the running program is: its bundle folder and bundle identifier. The
// settings manager and process coordination choose paths and domains by it;
// tests build one by hand to play the console, the wizard or the runner.
#pragma once

#include <string>

namespace orv::app {

struct AppContext {
    std::string bundlePath;       // ".../Name.app", empty outside a bundle
    std::string bundleIdentifier; // CFBundleIdentifier of Info.plist, may be empty

    // The running program's own bundle.
    static AppContext current();

    // True when this is the console.
    bool isConsole() const;
    // True when this is the wizard.
    bool isWizard() const;
    // "<bundle>/Contents/Resources".
    std::string resourcesPath() const;
};

// `path` with its last `n` components removed ("/a/b/c", 2 -> "/a").
std::string removeLastPathComponents(const std::string& path, int n);

} // namespace orv::app

namespace orv::app {

// Path of the definition property list `baseName` + ".plist" for the program
// described by `app`: the wizard's own resource (empty when the file is
// missing); from the console and the runner, the wizard bundle inside the
// console bundle (composed whether or not the file exists).
std::string definitionDataPath(const AppContext& app, const std::string& baseName);

// The file `file` of the wizard's resources (the suite's one resource set)
// for the program described by `app`; empty when it is not there.
std::string wizardResourceFile(const AppContext& app, const std::string& file);

} // namespace orv::app
