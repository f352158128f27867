/*
 * Checks bundle discovery and plug-in loading against a tree laid out on disk under PROBE_ROOT.
 * The tests open bundles by folder, by a path inside them and by a memory address, then load the
 * plug-in and call its functions. Refusal cases are built in temporary folders, so the shared tree
 * is only read. The last test runs the probe program as a separate process, first in place and
 * then from a copied tree, and compares the key=value lines it prints.
 */
#include "bundle/bd_bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace orv::bundle;
namespace fs = std::filesystem;

namespace {

const std::string kOuter = std::string(PROBE_ROOT) + "/Outer.app";
// The application lies inside Outer.app, so a path within it has two .app folders above it; the
// innermost-bundle test depends on this nesting.
const std::string kApp = kOuter + "/Contents/Inner/BundleProbe.app";
const std::string kPlugIn = kApp + "/Contents/PlugIns/Probe.bundle";
const std::string kFramework = kOuter + "/Contents/Frameworks/ProbeKit.framework";
const std::string kPrefix = VENDOR_PREFIX;

// Runs the probe application at `exe` and collects its key=value lines.
std::map<std::string, std::string> runProbe(const std::string& exe, int* rc) {
    std::map<std::string, std::string> out;
    // The quotes keep a space in the path from splitting the shell command, and stderr is joined
    // in so that error text is collected too.
    FILE* p = popen(("'" + exe + "' 2>&1").c_str(), "r");
    if (!p) {
        *rc = -1;
        return out;
    }
    char line[4096];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
        auto eq = s.find('=');
        // "version=2.5.1" splits at index 7 into "version" and "2.5.1". Without '=', npos as the
        // length takes the whole line as key, with an empty value. A repeated key keeps its last
        // value.
        out[s.substr(0, eq)] = eq == std::string::npos ? "" : s.substr(eq + 1);
    }
    *rc = pclose(p);
    return out;
}

} // namespace

TEST(Bundle, OpensEachLayoutWithItsInfo) {
    struct Case {
        std::string path;
        Layout layout;
        std::string identifier, version, executable, resources;
    } cases[] = {
        {kApp, Layout::Contents, kPrefix + ".BundleProbe", "2.5.1",
         kApp + "/Contents/MacOS/BundleProbe", kApp + "/Contents/Resources"},
        {kPlugIn + "/", Layout::Contents, kPrefix + ".Probe", PROJECT_VERSION_TEXT,
         kPlugIn + "/Contents/MacOS/Probe.so", kPlugIn + "/Contents/Resources"},
        {kFramework, Layout::Framework, kPrefix + ".test.ProbeKit", "3.41",
         kFramework + "/Versions/A/ProbeKit.so", kFramework + "/Versions/A/Resources"},
    };
    // The plug-in's path ends in a slash but its expected paths have no doubled one, so opening
    // has to drop it.
    for (const auto& c : cases) {
        std::string err;
        auto b = Bundle::open(c.path, &err);
        ASSERT_TRUE(b) << c.path << ": " << err;
        EXPECT_EQ(b->layout(), c.layout);
        EXPECT_EQ(b->identifier(), c.identifier);
        EXPECT_EQ(b->version(), c.version);
        EXPECT_EQ(b->executablePath(), c.executable);
        EXPECT_TRUE(fs::is_regular_file(b->executablePath())) << b->executablePath();
        EXPECT_EQ(b->resourcesPath(), c.resources);
        EXPECT_TRUE(fs::is_regular_file(b->infoPlistPath()));
    }
    auto app = Bundle::open(kApp);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->shortVersion(), "2.5");
    EXPECT_EQ(app->name(), "BundleProbe");
    // An XML property list writes these characters escaped; callers must get the plain text.
    EXPECT_EQ(app->infoString("CFBundleHelpBookName"), "Probe Help & <Guide>");
    EXPECT_EQ(app->infoString("NoSuchKey"), "");
    EXPECT_EQ(app->plugInsPath(), kApp + "/Contents/PlugIns");
    EXPECT_EQ(app->resourcePath("help/index.html"), kApp + "/Contents/Resources/help/index.html");
    EXPECT_EQ(app->resourcePath("missing.txt"), "");
    auto fw = Bundle::open(kFramework);
    EXPECT_NE(fw->resourcePath("Settings.plist"), "");
}

TEST(Bundle, FoldersThatAreNotBundlesAreRefused) {
    std::string dir = orv::test::makeTempDir("notbundle");
    fs::create_directories(dir + "/Empty.app/Contents");
    fs::create_directories(dir + "/Broken.app/Contents");
    // This Info.plist cannot be parsed, while the one for List.app parses but has an array, not a
    // dictionary, at its root.
    std::ofstream(dir + "/Broken.app/Contents/Info.plist") << "garbage";
    fs::create_directories(dir + "/List.app/Contents");
    std::ofstream(dir + "/List.app/Contents/Info.plist") << "<plist><array/></plist>";
    for (const char* name : {"/Empty.app", "/Broken.app", "/List.app", "/missing.app"}) {
        // Declared inside the loop so that one case's message cannot satisfy the next case's
        // check.
        std::string err;
        EXPECT_FALSE(Bundle::open(dir + name, &err)) << name;
        EXPECT_FALSE(err.empty()) << name;
    }
    EXPECT_FALSE(bundleContaining(dir + "/Broken.app/Contents/Info.plist"));
}

TEST(Bundle, ContainingFindsTheInnermostBundle) {
    auto b = bundleContaining(kApp + "/Contents/MacOS/BundleProbe");
    ASSERT_TRUE(b);
    // The reported path has its symbolic links resolved, so the expected one must be made
    // canonical too.
    EXPECT_EQ(b->path(), fs::canonical(kApp).string());
    auto fw = bundleContaining(kFramework + "/Versions/A/ProbeKit.so");
    ASSERT_TRUE(fw);
    EXPECT_EQ(fw->identifier(), kPrefix + ".test.ProbeKit");
    EXPECT_FALSE(mainBundle()) << "a test program does not run from a bundle";
    // A stack address belongs to no loaded code file, so there is no bundle to name.
    int local = 0;
    EXPECT_FALSE(bundleOfAddress(&local));
}

TEST(PlugIn, LoadsAndLooksUpFunctionsByName) {
    std::string err;
    auto p = PlugIn::load(kPlugIn, &err);
    ASSERT_TRUE(p) << err;
    EXPECT_EQ(p->bundle().identifier(), kPrefix + ".Probe");
    // The type given here must match the exported function, because a lookup by name carries no
    // signature.
    auto answer = p->function<int (*)(int)>("probe_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(20), 41);
    auto ident = p->function<const char* (*)()>("probe_identifier");
    ASSERT_NE(ident, nullptr);
    EXPECT_EQ(std::string(ident()), kPrefix + ".Probe") << "the plug-in finds its own bundle";
    auto fw = p->function<const char* (*)()>("probe_framework");
    ASSERT_NE(fw, nullptr);
    // The text is "identifier|path" and only the part before the bar is compared. A plain "none"
    // has no bar, stays whole and fails the comparison.
    EXPECT_EQ(std::string(fw()).substr(0, std::string(fw()).find('|')), kPrefix + ".test.ProbeKit");
    EXPECT_EQ(p->symbol("probe_hidden"), nullptr) << "unexported symbols stay inside";
    EXPECT_EQ(p->symbol("no_such_function"), nullptr);
}

TEST(PlugIn, MissingOrBrokenPlugInsGiveAReason) {
    std::string dir = orv::test::makeTempDir("badplugin");
    fs::create_directories(dir + "/NoCode.bundle/Contents");
    // A valid Info.plist is copied in so that loading gets past the bundle's description and fails
    // on its code: absent here, not loadable in Junk.bundle.
    fs::copy_file(kPlugIn + "/Contents/Info.plist", dir + "/NoCode.bundle/Contents/Info.plist");
    fs::create_directories(dir + "/Junk.bundle/Contents/MacOS");
    fs::copy_file(kPlugIn + "/Contents/Info.plist", dir + "/Junk.bundle/Contents/Info.plist");
    std::ofstream(dir + "/Junk.bundle/Contents/MacOS/Probe.so") << "not an ELF file";
    for (const char* name : {"/Absent.bundle", "/NoCode.bundle", "/Junk.bundle"}) {
        std::string err;
        EXPECT_FALSE(PlugIn::load(dir + name, &err)) << name;
        EXPECT_FALSE(err.empty()) << name;
    }
}

// The laid-out program finds its bundle, its framework through its RPATH and
// its plug-in, also after the whole tree has been moved elsewhere.
TEST(BundleLayout, ProgramFindsItselfItsFrameworkAndPlugInAfterAMove) {
    std::string moved = orv::test::makeTempDir("moved") + "/Outer.app";
    // Links are copied as links, so that the moved tree keeps its shape instead of gaining second
    // copies of their targets.
    fs::copy(kOuter, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const std::string& outer : {kOuter, moved}) {
        // The program prints resolved paths, and the temporary folder may itself be reached
        // through a link.
        std::string app = fs::canonical(outer).string() + "/Contents/Inner/BundleProbe.app";
        int rc = 0;
        auto out = runProbe(app + "/Contents/MacOS/BundleProbe", &rc);
        ASSERT_EQ(rc, 0) << outer << ": " << out["plugin-error"];
        EXPECT_EQ(out["main"], app);
        EXPECT_EQ(out["identifier"], kPrefix + ".BundleProbe");
        EXPECT_EQ(out["version"], "2.5.1");
        EXPECT_EQ(out["short"], "2.5");
        EXPECT_EQ(out["resources"], app + "/Contents/Resources");
        EXPECT_EQ(out["plugins"], app + "/Contents/PlugIns");
        std::string fwSettings = fs::canonical(outer).string() +
                                 "/Contents/Frameworks/ProbeKit.framework/Versions/A/Resources/"
                                 "Settings.plist";
        EXPECT_EQ(out["framework"], kPrefix + ".test.ProbeKit|" + fwSettings);
        EXPECT_EQ(out["plugin-answer"], "41");
        // A second copy of the framework, loaded from another place, would report a different
        // settings path here.
        EXPECT_EQ(out["plugin-framework"], out["framework"]) << "one framework, loaded once";
    }
}
