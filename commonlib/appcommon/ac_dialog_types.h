// The types of the common alert by name, for code that names an alert's
// type without showing one (the console's registry hands its alerts to the
// window side).
#pragma once

#include <cstdint>

namespace orv::app {

// Types of the common alert: its style and buttons.
enum DialogType : int32_t {
    kDialogInformational = 0,    // OK
    kDialogWarning = 1,          // OK
    kDialogCritical = 2,         // OK
    kDialogQuestion = 3,         // Yes, No
    kDialogOKCancel = 4,         // OK, Cancel
    kDialogContinueWarning = 5,  // Continue, Cancel
    kDialogContinueCritical = 6, // Continue, Cancel
};

} // namespace orv::app
