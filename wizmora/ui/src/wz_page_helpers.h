// Small helpers the wizard's configuration pages share: their alerts by key
// and the keyboard order of their controls.
#pragma once

#include "ac_error_dialog.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <initializer_list>

namespace orv::wizard {

// The pages' names of the common alert's types.
inline constexpr app::DialogType kAlertInformational = app::kDialogInformational;
inline constexpr app::DialogType kAlertWarning = app::kDialogWarning;
inline constexpr app::DialogType kAlertCritical = app::kDialogCritical;
inline constexpr app::DialogType kAlertQuestion = app::kDialogQuestion;

using app::alertWithKey;

// Tab moves through `order` in turn.
void setKeyViewLoop(std::initializer_list<QWidget*> order);

} // namespace orv::wizard
