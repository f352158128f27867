/*
 * Runs the assertion periodically on a worker thread that sleeps on a condition variable, so
 * destruction can cut a wait short; mutex_ guards stop_, which ends the loop.
 */
#include "rg_sleep_observer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace orv::consolva {

namespace {
// Doubles as the interface name in both method calls.
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

SleepObserver::SleepObserver(Assertion assertion)
    : assertion_(assertion ? std::move(assertion)
                           : Assertion(&SleepObserver::screenSaverAssertion)) {}

SleepObserver::~SleepObserver() {
    {
        // Setting stop_ under the mutex keeps the worker from missing the wake-up between testing
        // it and going to sleep.
        std::lock_guard g(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (timer_.joinable()) {
        timer_.join();
    }
}

void SleepObserver::registTimer() {
    std::lock_guard g(mutex_);
    if (timer_.joinable() || stop_) {
        return;
    }
    timer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // Yields stop_, so a timeout gives false and runs a tick; the first comes one full
        // interval after the start.
        while (!wake_.wait_for(lock, kInterval, [this] { return stop_; })) {
            // Unlocked so that a slow bus call does not block registTimer().
            lock.unlock();
            checkSleep();
            lock.lock();
        }
    });
}

bool SleepObserver::checkSleep() {
    return assertion_();
}

bool SleepObserver::screenSaverAssertion() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(kService).value()) {
        return false;
    }
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("Consolva") << QStringLiteral("NoDisplaySleepAssertion");
    const QDBusReply<uint> cookie = bus.call(inhibit);
    if (!cookie.isValid()) {
        return false;
    }
    QDBusMessage release =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    release << cookie.value();
    // The cookie ties this release to the Inhibit above; no reply is awaited.
    bus.call(release, QDBus::NoBlock);
    return true;
}

} // namespace orv::consolva
