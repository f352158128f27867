// A private X display for one test: Xvfb picks a free display number and
// reports it once it accepts clients, so tests running side by side never
// share or wait for a display. Programs reach it through DISPLAY with Qt's
// xcb platform, as a person's desktop does.
#pragma once

#include <string>
#include <sys/types.h>

namespace orv::test {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    // Stops the server and waits for it.
    ~XvfbDisplay();

    // Starts the server; false with the reason in `why`.
    bool start(std::string* why);
    // ":<number>", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace orv::test
