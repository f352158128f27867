// A scripted host for the runner's engine in tests: records every alert,
// question, sound, progress and timer request, answers questions from a
// script, and lets a test act at chosen moments (a progress value, a
// question) the way a user or the printer would.
#pragma once

#include "tamsel/tm_calibration.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace orv::tamsel::test {

class ScriptedHost : public CalibrationHost {
public:
    struct Shown {
        QString key;
        int type;
        bool operator==(const Shown&) const = default;
    };

    void alert(const QString& key, int type) override {
        std::lock_guard l(m);
        alerts.push_back({key, type});
    }
    int64_t question(const QString& key, int type) override {
        std::unique_lock l(m);
        questions.push_back({key, type});
        const int64_t answer = answers.empty() ? 1001 : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        auto hook = onQuestion;
        l.unlock();
        if (hook) {
            hook(answer);
        }
        return answer;
    }
    void playSound(const QString& path) override {
        std::lock_guard l(m);
        sounds.push_back(path);
    }
    void progress(int percent) override {
        std::function<void(int)> hook;
        {
            std::lock_guard l(m);
            progresses.push_back(percent);
            hook = onProgress;
        }
        if (hook) {
            hook(percent);
        }
    }
    void setCompletionTimer(bool on, int seconds) override {
        std::function<void(bool)> hook;
        {
            std::lock_guard l(m);
            timer.push_back(on ? seconds : -1);
            hook = onTimer;
        }
        if (hook) {
            hook(on);
        }
    }
    std::mutex m;
    std::vector<Shown> alerts;
    std::vector<Shown> questions;
    std::deque<int64_t> answers; // 1001 when empty
    std::vector<QString> sounds;
    std::vector<int> progresses;
    std::vector<int> timer; // seconds for a start, -1 for a stop
    std::function<void(int)> onProgress;
    std::function<void(bool)> onTimer;
    std::function<void(int64_t)> onQuestion;
};

} // namespace orv::tamsel::test
