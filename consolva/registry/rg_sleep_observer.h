// Keeps the display awake while the console runs: a thread of its own asks
// the desktop's screen saver every 30 s to hold off, the way a short power
// assertion taken and given back at once would. Without a desktop session
// offering the screen saver service it does nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orv::consolva {

class SleepObserver {
public:
    // Takes and gives back the assertion; true when the system granted it.
    using Assertion = std::function<bool()>;
    static constexpr std::chrono::seconds kInterval{30};

    // The desktop's screen saver over the session bus by default.
    explicit SleepObserver(Assertion assertion = {});
    // Stops the timer thread.
    ~SleepObserver();
    SleepObserver(const SleepObserver&) = delete;
    SleepObserver& operator=(const SleepObserver&) = delete;

    // Starts the timer thread once (later calls do nothing).
    void registTimer();
    // One tick: the assertion taken and released. True when granted.
    bool checkSleep();

    // Inhibit and release through org.freedesktop.ScreenSaver; false when
    // no desktop offers it.
    static bool screenSaverAssertion();

private:
    Assertion assertion_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread timer_;
};

} // namespace orv::consolva
