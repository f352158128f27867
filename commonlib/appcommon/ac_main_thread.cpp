/*
 * Calls the work directly when the caller already runs in the target thread, since a blocking
 * queued call to one's own thread would deadlock.
 */
#include "ac_main_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace orv::app {

void runInThreadOf(QObject* context, const std::function<void()>& work, bool wait) {
    if (!context) {
        context = QCoreApplication::instance();
    }
    if (!context || QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work,
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace orv::app
