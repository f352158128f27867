// Small helpers the wizard's configuration pages share: their alerts by key
// and the keyboard order of their controls.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <initializer_list>

namespace orv::wizard {

// Dialog types of the common alert.
enum AlertType : int32_t {
    kAlertInformational = 0,
    kAlertWarning = 1,
    kAlertCritical = 2,
    kAlertQuestion = 3,
};

// Shows the text of `key` as an alert of `type`; a "%@" in the text takes
// `argument` when one is given. The answer of the alert (1000 first button).
int64_t alertWithKey(const QString& key, int32_t type, const QString& argument = QString());

// Tab moves through `order` in turn.
void setKeyViewLoop(std::initializer_list<QWidget*> order);

} // namespace orv::wizard
