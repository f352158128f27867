// The console's window side of its printer registry: the registry's alerts
// are the programs' common alert.
#pragma once

#include "registry/rg_registry_host.h"

namespace orv::consolva {

class ConsoleRegistryHost final : public RegistryHost {
public:
    void alert(const QString& text, int32_t type) override;
};

// The running console's host, handed to its registry at start.
RegistryHost& consoleRegistryHost();

} // namespace orv::consolva
