/*
 * Lets code on another thread use the window system: alerts, questions, sounds, progress and a
 * one-shot timer are each wrapped in a lambda and run in the thread this object lives in. The
 * lambdas capture locals by reference, and question() reads its answer right afterwards, so all of
 * this relies on the hand-over returning only once the work is done.
 */
#include "tamsel/tm_main_thread_host.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_main_thread.h"
#include "ac_user_interaction.h"

#include <QThread>

namespace orv::tamsel {

MainThreadHost::MainThreadHost(QObject* parent) : QObject(parent) {}

void MainThreadHost::onMainThread(const std::function<void()>& work) {
    app::runInThreadOf(this, work);
}

void MainThreadHost::alert(const QString& key, int type) {
    onMainThread([&] { app::alertWithKey(key, type); });
}

int64_t MainThreadHost::question(const QString& key, int type) {
    int64_t answer = app::kAlertSecondButtonReturn;
    onMainThread([&] { answer = app::alertWithKey(key, type); });
    return answer;
}

void MainThreadHost::playSound(const QString& path) {
    onMainThread([&] { app::playSoundFile(path); });
}

void MainThreadHost::progress(int percent) {
    onMainThread([&] {
        if (progress_) {
            progress_(percent);
        }
    });
}

void MainThreadHost::setCompletionTimer(bool on, int seconds) {
    onMainThread([&] {
        if (on) {
            // While a timer exists a second start is ignored: 60 s followed by 10 s still ends at
            // 60. Firing does not clear timer_, so it must be switched off before a new start
            // counts.
            if (timer_) {
                return;
            }
            timer_ = new QTimer(this);
            timer_->setSingleShot(true);
            timer_->setObjectName("calibTimer");
            connect(timer_, &QTimer::timeout, this, [this] {
                if (timeOut_) {
                    timeOut_();
                }
            });
            timer_->start(std::chrono::seconds(seconds));
        } else if (timer_) {
            timer_->stop();
            // Deferred deletion keeps the timer valid when timeOut_ itself switches it off.
            timer_->deleteLater();
            timer_ = nullptr;
        }
    });
}

} // namespace orv::tamsel
