// The one modal alert every error and question of the programs goes through,
// and the help pages. Both reach the user through userInteraction()
// (ac_user_interaction.h), which tests replace with a scripted one.
#pragma once

#include "ac_app_context.h"
#include "ac_dialog_types.h"

#include <QString>

#include <cstdint>

namespace orv::app {

// Answers of the alert: the first (default) button and the second.
inline constexpr int64_t kAlertFirstButtonReturn = 1000;
inline constexpr int64_t kAlertSecondButtonReturn = 1001;

class ErrorMessageDialog {
public:
    // Shows `message` (already localised) with the buttons and style of
    // `type` (0-6; anything else behaves as 0) and returns the button
    // pressed: 1000 for the first, 1001 for the second.
    static int64_t displayErrorMessage(const QString& message, int32_t type);
};

// The text of `key` with `argument` in place of its "%@" (every one); a text
// without one takes it for "%d", else for "%1". A null `argument` leaves
// the text as it is.
QString keyedText(const QString& key, const QString& argument = QString());

// Shows keyedText(key, argument) as an alert of `type`; the answer.
int64_t alertWithKey(const QString& key, int32_t type, const QString& argument = QString());

// Status codes of the help call.
inline constexpr int32_t kHelpFileNotFound = -43;
inline constexpr int32_t kHelpBadParameter = -50;
// The page is there but the desktop could not open it (no web browser).
inline constexpr int32_t kHelpNotOpened = -1;

class HelpOperator {
public:
    // Opens `pageName` of the running program's help book at `anchorName`
    // (through userInteraction()). 0 when opened; -43 without a bundle, help
    // book name or page; -50 when the help book name is not a text; -1 when
    // the desktop could not open the page. A page not opened is told to the
    // user in an alert naming it.
    static int32_t GotoHelpPage(const QString& pageName, const QString& anchorName);
    // The same for the program described by `app`, in the desktop's web
    // browser, without an alert.
    static int32_t GotoHelpPage(const AppContext& app, const QString& pageName,
                                const QString& anchorName);
};

} // namespace orv::app
