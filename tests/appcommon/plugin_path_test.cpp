// Where each of the three programs looks for the plug-ins: always the
// wizard's PlugIns folder, found from the program's own bundle.

#include "plist/pl_codec.h"
#include "plist/pl_value.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Lays out `app`.app with the probe as its program; returns the program.
std::string installProbe(const std::string& app, const std::string& name) {
    const std::string contents = app + "/Contents";
    fs::create_directories(contents + "/MacOS");
    auto info = orv::pl::make<orv::pl::Dictionary>();
    info->set("CFBundleIdentifier", orv::pl::str("com.orvane." + name));
    info->set("CFBundleExecutable", orv::pl::str(name));
    info->set("CFBundleName", orv::pl::str(name));
    // EXPECT_TRUE is used because the fatal form cannot appear in a function that returns a value.
    EXPECT_TRUE(orv::pl::writeFile(contents + "/Info.plist", *info, orv::pl::Format::Xml));
    // The file name matches CFBundleExecutable above, so the bundle names the probe as its own
    // program.
    const std::string program = contents + "/MacOS/" + name;
    // The probe is copied so that it really runs from inside this bundle, as its answer depends on
    // its own location.
    fs::copy_file(PLUGIN_PATH_PROBE, program, fs::copy_options::overwrite_existing);
    return program;
}

// The probe's two lines.
std::pair<std::string, std::string> probe(const std::string& program) {
    FILE* out = popen(program.c_str(), "r");
    char line[2][4096] = {};
    // The buffers start zeroed, so a line that could not be read comes back as an empty string.
    for (auto& l : line) {
        if (!out || !std::fgets(l, sizeof l, out)) {
            break;
        }
        // Without this the newline would become part of the path. A blank line turns into an empty
        // string.
        l[strcspn(l, "\n")] = '\0';
    }
    if (out) {
        pclose(out);
    }
    return {line[0], line[1]};
}

TEST(PlugInPath, EveryProgramUsesTheWizardsPlugInsFolder) {
    const std::string console = orv::test::makeTempDir("suite") + "/Consolva.app";
    const std::string wizard = console + "/Contents/Wizmora/Wizmora.app";
    const std::string plugIns = wizard + "/Contents/PlugIns";
    const std::string programs[] = {
        installProbe(console, "Consolva"),
        installProbe(wizard, "Wizmora"),
        installProbe(console + "/Contents/Tamsel/Tamsel.app", "Tamsel"),
    };
    for (const std::string& program : programs) {
        const auto [printer, colour] = probe(program);
        // Normalising works on the text alone, so the paths may contain dot segments and the
        // plug-ins need not exist.
        EXPECT_EQ(fs::path(printer).lexically_normal(), fs::path(plugIns + "/Pontrel.bundle"))
            << program;
        EXPECT_EQ(fs::path(colour).lexically_normal(), fs::path(plugIns + "/Brisol.bundle"))
            << program;
    }
    EXPECT_EQ(probe(PLUGIN_PATH_PROBE), std::make_pair(std::string(), std::string()))
        << "outside a bundle there is no plug-ins folder";
}

} // namespace
