// The window side of the console's registry: what the registry shows the
// user. The console's window library implements it and the program hands it
// to the registry; the registry only calls it, on the main thread, and so
// holds no widget itself (the device work reaches the connecting panel the
// same way, through app::ConnectView).
#pragma once

#include <QString>

#include <cstdint>

namespace orv::consolva {

class RegistryHost {
public:
    virtual ~RegistryHost() = default;
    // The alert `text` (already localised) of type `type` (AlertType),
    // shown until the user closes it.
    virtual void alert(const QString& text, int32_t type) = 0;
};

} // namespace orv::consolva
