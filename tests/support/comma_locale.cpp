#include "comma_locale.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace orv::test {
namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// Compiles the locale once per build folder (every test executable of the
// build shares it; each of them would otherwise spend seconds in localedef);
// the folder holding it, or empty with *failure saying why.
std::string compiledLocaleDir(std::string* failure) {
    static std::string dir;
    static std::string why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char* build = std::getenv("ORVANE_BINARY_DIR");
        const fs::path shared = fs::path(build && *build ? build : privateRoot()) / "test-locales";
        if (!fs::exists(shared / kLocale / "LC_NUMERIC")) {
            // Made aside and renamed into place, so that test executables
            // starting together never see half a locale.
            std::error_code ec;
            fs::create_directories(shared, ec);
            std::string aside = (shared / ".making-XXXXXX").string();
            if (!mkdtemp(aside.data())) {
                aside = makeTempDir("locale");
            }
            std::string output;
            int rc = runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", aside + "/" + kLocale},
                                &output);
            // localedef exits 1 on warnings while still writing a usable locale.
            if (!fs::exists(fs::path(aside) / kLocale / "LC_NUMERIC")) {
                why = "localedef -i de_DE -f UTF-8 made no locale (exit " + std::to_string(rc) +
                      "; is the 'locales' package installed?): " + output;
            } else {
                // Another executable may have put its copy there first.
                fs::rename(fs::path(aside) / kLocale, shared / kLocale, ec);
                if (!fs::exists(shared / kLocale / "LC_NUMERIC")) {
                    why = "the compiled locale could not be put in " + shared.string() + ": " +
                          ec.message();
                }
            }
            fs::remove_all(aside, ec);
        }
        if (why.empty()) {
            dir = shared.string();
        }
    }
    *failure = why;
    return dir;
}

} // namespace

CommaDecimalLocale::CommaDecimalLocale(int category) : category_(category) {
    const char* current = std::setlocale(category_, nullptr);
    previousLocale_ = current ? current : "C";
    if (const char* lp = std::getenv("LOCPATH")) {
        hadLocpath_ = true;
        previousLocpath_ = lp;
    }
    const std::string dir = compiledLocaleDir(&failure_);
    if (!failure_.empty()) {
        return;
    }
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(category_, kLocale)) {
        failure_ = std::string("setlocale refused ") + kLocale + " from " + dir;
        return;
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    if (std::string(probe) != "1,5") {
        failure_ = std::string("the locale is set but printf still writes 1.5 as ") + probe;
    }
}

CommaDecimalLocale::~CommaDecimalLocale() {
    std::setlocale(category_, previousLocale_.c_str());
    if (hadLocpath_) {
        setenv("LOCPATH", previousLocpath_.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

} // namespace orv::test
