// The engine's host in the program: everything the engine needs from the
// main thread (alerts, the retry question, sounds, progress, the completion
// timer) is performed there while the worker waits. Called on the main
// thread itself (no worker), it acts directly.
#pragma once

#include "tamsel/tm_calibration.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace orv::tamsel {

class MainThreadHost : public QObject, public CalibrationHost {
    Q_OBJECT
public:
    // Lives on the thread that makes it (the main thread).
    explicit MainThreadHost(QObject* parent = nullptr);

    // Who hears the progress ("CalibrationProgressNotification") and who is
    // told that the completion timer fired.
    void setProgressListener(std::function<void(int)> listener) { progress_ = std::move(listener); }
    void setTimeOutListener(std::function<void()> listener) { timeOut_ = std::move(listener); }

    void alert(const QString& key, int type) override;
    int64_t question(const QString& key, int type) override;
    void playSound(const QString& path) override;
    void progress(int percent) override;
    void setCompletionTimer(bool on, int seconds) override;

    // The completion timer, for tests; null while none runs.
    QTimer* completionTimer() const { return timer_; }

private:
    // Runs `work` on this object's thread and waits for it.
    void onMainThread(const std::function<void()>& work);

    std::function<void(int)> progress_;
    std::function<void()> timeOut_;
    QTimer* timer_ = nullptr;
};

} // namespace orv::tamsel
