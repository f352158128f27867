// Typing into a program of the suite that draws on Qt's "vnc" platform
// (QT_QPA_PLATFORM=vnc:size=WxH:port=P): its own display server, which a
// test reaches over a loopback TCP port and sends key presses, as a person
// at that display would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::test {

// A free TCP port of this machine (for a program's display server).
uint16_t freePort();

// A keyboard on a program's remote-framebuffer display: the handshake
// without security, then key presses.
class RemoteKeyboard {
public:
    RemoteKeyboard() = default;
    RemoteKeyboard(const RemoteKeyboard&) = delete;
    RemoteKeyboard& operator=(const RemoteKeyboard&) = delete;
    ~RemoteKeyboard();
    // Connects within `ms` (the program may still be starting).
    bool connect(uint16_t port, int ms);
    // Presses and releases X key symbol `keysym` (0xff0d Return); false
    // once the display is gone.
    bool press(uint32_t keysym);

private:
    bool write(const char* bytes, size_t n);
    std::string read(size_t n);
    bool handshake();

    int fd_ = -1;
};

} // namespace orv::test
