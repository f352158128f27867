// A decimal-comma locale for the tests that prove numbers in files and
// option texts do not follow the process locale (as a Qt program's does).
//
// The locale (de_DE.UTF-8) is compiled with localedef into this executable's
// private folder and found through LOCPATH, so it works on a host that
// generated no locale at all; only the locale sources are needed (Debian's
// `locales` package, installed by scripts/install-deps).
#pragma once

#include "test_support.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace orv::test {

class CommaDecimalLocale {
public:
    // Switches `category` (LC_ALL, LC_NUMERIC, ...) to de_DE.UTF-8.
    explicit CommaDecimalLocale(int category = LC_ALL);
    // Puts back the category's previous locale and LOCPATH.
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // Empty when the locale is in force, proven by printf writing 1.5 as
    // "1,5"; otherwise why it is not.
    const std::string& failure() const { return failure_; }

private:
    int category_;
    std::string previousLocale_;
    bool hadLocpath_ = false;
    std::string previousLocpath_;
    std::string failure_;
};

} // namespace orv::test

// Puts the rest of the scope in the decimal-comma locale, or ends the test.
// As root (CI runs so, with every package of scripts/install-deps) a locale
// that cannot be made fails the test; elsewhere the test is skipped with the
// reason.
#define ORV_ENTER_COMMA_LOCALE(guard, category)                                                    \
    ::orv::test::CommaDecimalLocale guard(category);                                               \
    if (!guard.failure().empty()) {                                                                \
        ORV_MISSING_PREREQUISITE(guard.failure());                                                 \
    }
