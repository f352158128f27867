// Small helpers the wizard's configuration pages share: their alerts by key
// and the keyboard order of their controls.
#pragma once

#include "ac_error_dialog.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <initializer_list>

namespace orv::wizard {

using app::alertWithKey;

// Tab moves through `order` in turn.
void setKeyViewLoop(std::initializer_list<QWidget*> order);

} // namespace orv::wizard
