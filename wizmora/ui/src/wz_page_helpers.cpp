#include "wz_page_helpers.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"

namespace orv::wizard {

int64_t alertWithKey(const QString& key, int32_t type, const QString& argument) {
    QString text = app::localizedString(key);
    if (!argument.isNull()) {
        text.replace("%@", argument);
    }
    return app::ErrorMessageDialog::displayErrorMessage(text, type);
}

void setKeyViewLoop(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous && w) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

} // namespace orv::wizard
