// Bundles: the folders a program, a plug-in or the device-service library is
// installed as, and the loading of plug-ins.
//
//   Name.app/Contents/{MacOS/Name, Info.plist, Resources/, PlugIns/, Frameworks/}
//   Name.bundle/Contents/{Info.plist, MacOS/Name.so, Resources/}
//   Name.framework/Versions/A/{Name.so, Resources/Info.plist, Resources/...}
//
// Info.plist is written by the build and carries the identifier, the version
// and the executable's file name.
#pragma once

#include "plist/pl_value.h"

#include <memory>
#include <optional>
#include <string>

namespace orv::bundle {

enum class Layout {
    Contents,  // Name.app, Name.bundle: everything under Contents/
    Framework, // Name.framework: everything under Versions/<current>/
};

class Bundle {
public:
    // Opens the bundle folder at `path` and reads its Info.plist; nothing when
    // the folder has neither layout or no readable Info.plist.
    static std::optional<Bundle> open(const std::string& path, std::string* error = nullptr);
    // The application bundle folder at `path` whose Info.plist the build has
    // not written (yet): `info` stands in for it. Nothing when the folder
    // does not exist. Used by the test entry below.
    static std::optional<Bundle> openWithInfo(const std::string& path,
                                              pl::Ref<pl::Dictionary> info);

    const std::string& path() const { return path_; }
    Layout layout() const { return layout_; }
    // Contents/ or Versions/<current>/.
    const std::string& contentsPath() const { return contents_; }

    // CFBundleIdentifier, CFBundleVersion, CFBundleShortVersionString,
    // CFBundleName; empty when the key is missing.
    std::string identifier() const { return infoString("CFBundleIdentifier"); }
    std::string version() const { return infoString("CFBundleVersion"); }
    std::string shortVersion() const { return infoString("CFBundleShortVersionString"); }
    std::string name() const { return infoString("CFBundleName"); }
    // A string entry of Info.plist; empty when missing or not a string.
    std::string infoString(const std::string& key) const;
    // The whole information dictionary.
    const pl::Dictionary& info() const { return *info_; }

    std::string infoPlistPath() const;
    std::string resourcesPath() const;
    std::string plugInsPath() const;
    std::string frameworksPath() const;
    // The program or shared object of the bundle (CFBundleExecutable).
    std::string executablePath() const;
    // A file in the resources folder; empty when it does not exist.
    std::string resourcePath(const std::string& name) const;

private:
    Bundle() = default;

    std::string path_;
    std::string contents_;
    Layout layout_ = Layout::Contents;
    pl::Ref<pl::Dictionary> info_;
};

// The innermost bundle folder that contains `file` (for an application nested
// in another one, the inner application).
std::optional<Bundle> bundleContaining(const std::string& file);

// The bundle of the running program (from /proc/self/exe); nothing when the
// program does not run from a bundle. A test entry may stand in for it.
std::optional<Bundle> mainBundle();

// Test entry: from now on mainBundle() answers `bundle` instead of the
// running program's own, so an in-process test of a program's code sees that
// program's settings, resources and plug-ins (everything that goes through
// mainBundle(), AppContext::current() included). Nothing restores the
// program's own bundle. Set it before the code under test runs, not while
// other threads ask for the main bundle.
void setMainBundleForTesting(std::optional<Bundle> bundle);

// The bundle of the shared object (or program) that holds `address`: how a
// library or plug-in finds its own resources.
std::optional<Bundle> bundleOfAddress(const void* address);

// A plug-in bundle's shared object, loaded into this process. The object is
// unloaded when the last PlugIn referring to it goes away; function pointers
// taken from it must not outlive it.
class PlugIn {
public:
    // Loads the shared object of the plug-in bundle at `bundlePath`.
    static std::unique_ptr<PlugIn> load(const std::string& bundlePath,
                                        std::string* error = nullptr);
    ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    const Bundle& bundle() const { return bundle_; }
    // The address of the exported symbol `name`; null when it is missing.
    void* symbol(const char* name) const;
    // The exported function `name` as a pointer of type F; null when missing.
    template <class F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    PlugIn(Bundle b, void* handle) : bundle_(std::move(b)), handle_(handle) {}

    Bundle bundle_;
    void* handle_;
};

} // namespace orv::bundle
