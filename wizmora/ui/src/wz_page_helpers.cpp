/*
 * Links neighbouring widgets into the Tab order; a null entry breaks the chain at that point.
 */
#include "wz_page_helpers.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"

namespace orv::wizard {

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
