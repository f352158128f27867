/*
 * Finds bundle folders on disk, reads their Info.plist and derives from the detected layout the
 * paths of everything inside them. Bundle::open is the centre: bundleContaining tries it on each
 * fitting folder while walking up from a file, and PlugIn::load uses it before loading the shared
 * object. mainBundle and bundleOfAddress only work out which file to start that walk from. The one
 * shared state is the main bundle override for tests, guarded by its mutex.
 */
#include "bundle/bd_bundle.h"

#include "plist/pl_codec.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::bundle {
namespace {

// Info.plist files are small; anything larger is not one.
constexpr size_t kMaxInfoBytes = 1u * 1024u * 1024u;

// Folder extensions that mark a bundle when walking up from a file.
constexpr const char* kBundleExtensions[] = {".app", ".bundle", ".plugin", ".framework"};

// stat follows symbolic links, so a link to a regular file counts as a file; isDir treats links to
// folders the same way.
bool isFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "/usr/lib" gives "/usr", and "/usr" gives "/". A path without a slash gives "/" too, so that
// walking up always reaches an end.
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Name.app" gives "Name" and "a.b.app" gives "a.b". A name whose only dot comes first, such as
// ".app", is kept, as nothing would be left of it.
std::string stripExtension(const std::string& name) {
    auto dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

// Empty when the path does not exist or cannot be resolved; callers use that as their failure
// sign.
std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

} // namespace

std::optional<Bundle> Bundle::open(const std::string& path, std::string* error) {
    std::string root = path;
    // Without this, "Name.app/" would have an empty last component, and executablePath could
    // neither derive a name from it nor recognise the ".app" ending. A lone "/" is kept.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    Bundle b;
    b.path_ = root;
    // The first layout with an Info.plist wins. Versions/A is reached only when Versions/Current
    // has none, for instance because the link is missing.
    if (isFile(root + "/Contents/Info.plist")) {
        b.layout_ = Layout::Contents;
        b.contents_ = root + "/Contents";
    } else if (isFile(root + "/Versions/Current/Resources/Info.plist")) {
        b.layout_ = Layout::Framework;
        b.contents_ = root + "/Versions/Current";
    } else if (isFile(root + "/Versions/A/Resources/Info.plist")) {
        b.layout_ = Layout::Framework;
        b.contents_ = root + "/Versions/A";
    } else {
        setError(error, root + ": not a bundle (no Info.plist)");
        return std::nullopt;
    }
    pl::DecodeLimits limits;
    limits.maxBytes = kMaxInfoBytes;
    std::string why;
    pl::Ref<pl::Object> info = pl::readFile(b.infoPlistPath(), &why, limits);
    // Catches both a failed read, where the object is null, and a file holding something other
    // than a dictionary. An empty `why` tells the second case from the first in the message.
    if (!pl::as<pl::Dictionary>(info.get())) {
        setError(error, b.infoPlistPath() + ": " + (why.empty() ? "not a dictionary" : why));
        return std::nullopt;
    }
    b.info_ = pl::Ref<pl::Dictionary>(info);
    return b;
}

std::optional<Bundle> Bundle::openWithInfo(const std::string& path, pl::Ref<pl::Dictionary> info) {
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    // A null dictionary must be refused here, because info() and infoString dereference it without
    // a check.
    if (!info || !isDir(root)) {
        return std::nullopt;
    }
    Bundle b;
    b.path_ = root;
    // The layout is assumed, not probed: only the bundle folder itself has to exist, and paths
    // under Contents may lead to nothing.
    b.layout_ = Layout::Contents;
    b.contents_ = root + "/Contents";
    b.info_ = std::move(info);
    return b;
}

std::string Bundle::infoString(const std::string& key) const {
    const auto* s = pl::as<pl::String>(info_->get(key));
    return s ? s->value() : std::string();
}

std::string Bundle::infoPlistPath() const {
    // open calls this on a half-built Bundle, so layout_ and contents_ must be set before it.
    return layout_ == Layout::Contents ? contents_ + "/Info.plist"
                                       : contents_ + "/Resources/Info.plist";
}

std::string Bundle::resourcesPath() const {
    return contents_ + "/Resources";
}

std::string Bundle::plugInsPath() const {
    return contents_ + "/PlugIns";
}

std::string Bundle::frameworksPath() const {
    return contents_ + "/Frameworks";
}

std::string Bundle::executablePath() const {
    std::string exe = infoString("CFBundleExecutable");
    // A name with a slash could lead out of the executable's folder, so it is treated like a
    // missing one. For "/x/Foo.bundle" the fallback gives "/x/Foo.bundle/Contents/MacOS/Foo.so",
    // and for "/x/Foo.app" it gives "/x/Foo.app/Contents/MacOS/Foo".
    if (exe.empty() || exe.find('/') != std::string::npos) {
        // Without a usable entry the executable is named after the bundle.
        exe = stripExtension(lastComponent(path_));
        if (!endsWith(path_, ".app")) {
            exe += ".so";
        }
    }
    return layout_ == Layout::Contents ? contents_ + "/MacOS/" + exe : contents_ + "/" + exe;
}

std::string Bundle::resourcePath(const std::string& name) const {
    std::string p = resourcesPath() + "/" + name;
    return (isFile(p) || isDir(p)) ? p : std::string();
}

std::optional<Bundle> bundleContaining(const std::string& file) {
    std::string p = realPath(file);
    // Starts at the resolved path itself, so a bundle folder passed as `file` is found too. From
    // ".../Outer.app/Contents/PlugIns/In.bundle/Contents/MacOS/In.so" the walk meets In.bundle
    // before Outer.app. A folder with a fitting extension that does not open is passed over and
    // the walk goes on.
    while (!p.empty() && p != "/") {
        for (const char* ext : kBundleExtensions) {
            if (endsWith(p, ext) && isDir(p)) {
                if (auto b = Bundle::open(p)) {
                    return b;
                }
            }
        }
        p = parentOf(p);
    }
    return std::nullopt;
}

namespace {

// The test entry's stand-in for the main bundle; nothing outside tests.
std::mutex g_mainOverrideLock;
std::optional<Bundle> g_mainOverride;

} // namespace

std::optional<Bundle> mainBundle() {
    {
        std::lock_guard lock(g_mainOverrideLock);
        if (g_mainOverride) {
            // The copy is made while the lock is held. The lock is released before the file system
            // walk below, which does not need it.
            return g_mainOverride;
        }
    }
    return bundleContaining("/proc/self/exe");
}

void setMainBundleForTesting(std::optional<Bundle> bundle) {
    std::lock_guard lock(g_mainOverrideLock);
    g_mainOverride = std::move(bundle);
}

std::optional<Bundle> bundleOfAddress(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) {
        return std::nullopt;
    }
    // The program itself may be reported by the name it was started with.
    std::string file = realPath(info.dli_fname);
    // realPath resolves a relative name against the current folder, which is wrong for a program
    // found through PATH. Started as "Foo", it usually resolves to nothing, or to a folder that
    // happens to be called Foo; in both cases the running program's own link is used instead.
    if (file.empty() || (info.dli_fname[0] != '/' && !isFile(file))) {
        file = "/proc/self/exe";
    }
    return bundleContaining(file);
}

std::unique_ptr<PlugIn> PlugIn::load(const std::string& bundlePath, std::string* error) {
    std::optional<Bundle> b = Bundle::open(bundlePath, error);
    if (!b) {
        return nullptr;
    }
    std::string so = b->executablePath();
    // Checked before dlopen so that a missing file gets a clear message. The path contains a
    // slash, so dlopen takes it as it is and does not search the library folders.
    if (!isFile(so)) {
        setError(error, so + ": plug-in bundle has no shared object");
        return nullptr;
    }
    // RTLD_LOCAL: each plug-in keeps its symbols to itself, so two plug-ins
    // (or a plug-in and the program) may use the same names.
    void* h = ::dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves all undefined symbols during the load, so a plug-in lacking one fails here
    // and not later in the middle of a call.
    if (!h) {
        const char* why = ::dlerror();
        setError(error, why ? why : so + ": cannot be loaded");
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique. From here the PlugIn owns the
    // handle, and its destructor closes it.
    return std::unique_ptr<PlugIn>(new PlugIn(std::move(*b), h));
}

PlugIn::~PlugIn() {
    ::dlclose(handle_);
}

void* PlugIn::symbol(const char* name) const {
    ::dlerror();
    // The old error state was cleared just before, so a caller that gets null can ask dlerror
    // whether the lookup failed or the symbol's address really is null.
    return ::dlsym(handle_, name);
}

} // namespace orv::bundle
