/*
 * Maps a suite program to its bundle folder and installs that bundle as the process's main bundle.
 * The path comes from the environment plus a fixed table; opening it falls back to a made-up
 * information dictionary when the folder has none that can be read. The main bundle is
 * process-wide state, so a test that changes it hands it back with stopUsingSuiteProgram().
 */
#include "suite_bundle.h"

#include "ac_identifiers.h"
#include "bundle/bd_bundle.h"

#include <cstdlib>

namespace orv::test {
namespace {

struct ProgramBundle {
    const char* name;
    const char* inside; // folder of the bundle under the suite
    // A reference, not a copy: the string it is bound to must outlive the static table entries.
    const std::string& identifier;
};

const ProgramBundle& programBundle(SuiteProgram program) {
    static const ProgramBundle kConsole{"Consolva", "", app::MainUIAppIdentifier};
    static const ProgramBundle kWizard{"Wizmora", "/Consolva.app/Contents/Wizmora",
                                       app::ColorVerifyIdentifier};
    static const ProgramBundle kRunner{"Tamsel", "/Consolva.app/Contents/Tamsel",
                                       app::ColCalibAppIdentifier};
    switch (program) {
    case SuiteProgram::Wizard:
        return kWizard;
    case SuiteProgram::Runner:
        return kRunner;
    case SuiteProgram::Console:
        break;
    }
    return kConsole;
}

} // namespace

std::string suiteProgramPath(SuiteProgram program) {
    const char* suite = std::getenv("ORVANE_SUITE_DIR");
    if (!suite || !*suite) {
        return {};
    }
    const ProgramBundle& b = programBundle(program);
    // With the suite at /s, the console gives /s/Consolva.app and the wizard
    // /s/Consolva.app/Contents/Wizmora/Wizmora.app.
    return std::string(suite) + b.inside + "/" + b.name + ".app";
}

bool useSuiteProgram(SuiteProgram program, std::string* why) {
    const std::string path = suiteProgramPath(program);
    if (path.empty()) {
        if (why) {
            *why = "ORVANE_SUITE_DIR is not set";
        }
        return false;
    }
    std::optional<bundle::Bundle> b = bundle::Bundle::open(path);
    if (!b) {
        const ProgramBundle& p = programBundle(program);
        auto info = pl::make<pl::Dictionary>();
        info->set("CFBundleIdentifier", pl::make<pl::String>(p.identifier));
        info->set("CFBundleName", pl::make<pl::String>(p.name));
        info->set("CFBundleExecutable", pl::make<pl::String>(p.name));
        info->set("CFBundlePackageType", pl::make<pl::String>("APPL"));
        // The same path is tried again, now with the dictionary supplied; if this fails too, the
        // call gives up.
        b = bundle::Bundle::openWithInfo(path, info);
    }
    if (!b) {
        if (why) {
            *why = path + ": no such bundle folder (is the suite built?)";
        }
        return false;
    }
    // Reached only with an opened bundle, so a failed call leaves the previous main bundle in
    // place.
    bundle::setMainBundleForTesting(std::move(b));
    return true;
}

void stopUsingSuiteProgram() {
    bundle::setMainBundleForTesting(std::nullopt);
}

} // namespace orv::test
