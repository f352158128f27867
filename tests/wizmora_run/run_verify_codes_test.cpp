// The run's error vocabulary: every name converts to its code (code 13's
// name verbatim), a raised error carries its own name and code, and a failure
// that is not a run error ends an operation as a printer error, never as
// success.

#include "run_verify_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

using namespace orv::wizmora;

// Checks the run's errors from both ends: names and codes through the lookup functions, and thrown
// exceptions through the conversion that ends an operation. The first test walks one table, taking
// each name to its code with exceptionStringtoCVFErrCode and that code back to its name and alert
// with runErrorInfo, so the two lookups must agree. The second throws run errors and foreign
// exceptions and compares what runErrorCodeOf makes of each. Nothing is shared between the tests.
TEST(RunVerifyCodes, NameToCodeTable) {
    const struct {
        const char* name;
        int32_t code;
        const char* alert; // null: none
        int32_t type;
    } rows[] = {
        {"cvf_success", 0, nullptr, 0},
        {"cvf_connect_err", 1, "WID352", 2},
        {"cvf_prnter_err", 2, "WID352", 2},
        {"cvf_tray_err", 3, "WID353", 2},
        {"cvf_ink_err", 4, "WID632", 2},
        {"cvf_inklinger_err", 5, "WID633", 2},
        {"cvf_inkwarn_err", 6, nullptr, 0},
        {"cvf_unit_err", 7, "WID356", 2},
        {"cvf_prnStatus_err", 8, "WID365", 2},
        {"cvf_mode_err", 9, "WID362", 2},
        {"cvf_idle_err", 10, "WID365", 2},
        {"cvf_changemode_err", 11, "WID358", 2},
        {"cvf_changemodeuse_err", 12, "WID356", 2},
        {"cvg_transColor_err", 13, "WID614", 2},
        {"cvf_createjob_err", 14, "WID359", 2},
        {"cvf_wait_createjob_err", 15, "WID359", 2},
        {"cvf_get_cvfdata_err", 16, "WID360", 2},
        {"cvf_calc_cvfdata_err", 17, "WID361", 2},
        {"cvf_retry_over_err", 18, "WID363", 2},
        {"cvf_mediamismach_err", 19, "WID640", 1},
        {"cvf_compleate_job_err", 21, "WID364", 2},
        {"cvf_jobcount_err", 22, "WID363", 2},
        {"cvf_job_reason_err", 23, "WID365", 2},
        {"mode_end_err", 24, "WID367", 2},
        {"cvf_spectroReadErr", 25, "WID642", 2},
        {"cvf_abort", 26, nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(exceptionStringtoCVFErrCode(r.name), r.code);
        const RunErrorInfo* info = runErrorInfo(r.code);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, r.name);
        // A row without an alert only requires a null alertKey; its type column is a filler that
        // is not compared.
        if (r.alert) {
            EXPECT_STREQ(info->alertKey, r.alert);
            EXPECT_EQ(info->alertType, r.type);
        } else {
            EXPECT_EQ(info->alertKey, nullptr);
        }
    }
    // Code 20 is a notice without a name; nothing outside 0-26 exists.
    ASSERT_NE(runErrorInfo(20), nullptr);
    // runErrorInfo returns an entry for code 20, so a caller cannot rely on name being set
    // whenever the entry is: here it is null while the alert key is present.
    EXPECT_EQ(runErrorInfo(20)->name, nullptr);
    EXPECT_STREQ(runErrorInfo(20)->alertKey, "WID640");
    EXPECT_EQ(runErrorInfo(-1), nullptr);
    EXPECT_EQ(runErrorInfo(27), nullptr);
    // The conversion as given: names outside the table, near misses included,
    // are 0.
    for (const char* unknown : {"", "cvf_transColor_err", "CVF_ABORT", "cvf_abort ", "cvf"}) {
        // The same 0 is the code of "cvf_success", so the result alone does not tell an unknown
        // name from success. Matching is exact: case and a trailing blank both count.
        EXPECT_EQ(exceptionStringtoCVFErrCode(unknown), 0) << unknown;
    }
}

TEST(RunVerifyCodes, WhatLeavesAnOperationBecomesItsCode) {
    // Takes std::current_exception() inside the handler, because outside it there is no current
    // exception and the result would be null. The -1 means that nothing was thrown, a value that
    // no case expects.
    auto codeOf = [](auto&& raise) {
        try {
            raise();
        } catch (...) {
            return runErrorCodeOf(std::current_exception());
        }
        return -1;
    };
    const struct {
        const char* what;
        std::function<void()> raise;
        int32_t code;
    } cases[] = {
        {"a run error", [] { raiseRunError(kCvfSpectroReadErr); }, 25},
        {"the abort", [] { throw RunError(kCvfAbort); }, 26},
        {"code 13", [] { throw RunError(kCvfTransColorErr); }, 13},
        {"out of memory", [] { throw std::bad_alloc(); }, 2},
        {"a logic error", [] { throw std::logic_error("cvf_success"); }, 2},
        {"something else", [] { throw 42; }, 2},
        {"a code without a name", [] { throw RunError(kCvfPanelNotice); }, 2},
        {"success is not raisable", [] { throw RunError(kCvfSuccess); }, 2},
    };
    // The logic error carries the text "cvf_success" and still has to give 2: the message of a
    // foreign exception is not looked up as a name. Code 20 (no name) and code 0 also fall back to
    // 2 when thrown.
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf(c.raise), c.code) << c.what;
    }
    // A null exception pointer stands for an operation that ended without a failure, hence 0.
    EXPECT_EQ(runErrorCodeOf(nullptr), 0);
    const RunError e(kCvfTransColorErr);
    EXPECT_STREQ(e.name(), "cvg_transColor_err");
    EXPECT_EQ(e.code(), 13);
}
