#include "ac_exit_status.h"

#include <QCoreApplication>

namespace orv::app {

void exitApplication(int status) {
    QCoreApplication::exit(status);
}

} // namespace orv::app
