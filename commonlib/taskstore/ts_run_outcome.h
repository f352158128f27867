// How a stored run ended, as the history keeps it: its result (done, failed,
// stopped) and, for a failed run, the run error code that says why. The
// wizard writes both when it stores a run; the wizard's and the console's
// history views read them back, so the reading of a code is kept here once.
#pragma once

#include <cstdint>

namespace orv::taskstore {

// "kT_TestResult" of a history record.
enum TestResult : int32_t { kTestDone = 0, kTestFailed = 1, kTestStopped = 2 };

// The localisation key of the text that says why a run that failed with the
// run error code `code` failed: the text its alert showed. Null for a code
// that names no failure (0, 6, 26, or outside 0-26).
constexpr const char* runFailureReasonKey(int32_t code) {
    switch (code) {
    case 1: // connection
    case 2: // other printer error
        return "WID352";
    case 3:
        return "WID353";
    case 4:
        return "WID632";
    case 5:
        return "WID633";
    case 7:
    case 12:
        return "WID356";
    case 8:
    case 10:
    case 23:
        return "WID365";
    case 9:
        return "WID362";
    case 11:
        return "WID358";
    case 13:
        return "WID614";
    case 14:
    case 15:
        return "WID359";
    case 16:
        return "WID360";
    case 17:
        return "WID361";
    case 18:
    case 22:
        return "WID363";
    case 19:
    case 20:
        return "WID640";
    case 21:
        return "WID364";
    case 24:
        return "WID367";
    case 25:
        return "WID642";
    default:
        return nullptr;
    }
}

} // namespace orv::taskstore
