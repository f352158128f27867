// Feeds arbitrary bytes of any length to the applier of the calibration
// runner's finish records, the way a notification from another process
// reaches it: only the runner's exact record with a known list state may
// change the printer's entry, and nothing may crash.
#include "registry/rg_dvk_mediator.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv::consolva;
    static QVCAPrinterManager registry{RegistryServices{}};
    static const QString id =
        registry.appendManagementPrinter({{kPM_FriendlyNameKey, "FUZZ"},
                                          {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                                          {kPM_ModelNameKey, "Model"},
                                          {kPM_SerialNumberKey, "S"},
                                          {kPM_ConnectionAddressKey, "127.0.0.9"}});
    DVKMediator mediator(nullptr, id, registry);
    const QByteArray record(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool applied = mediator.changeCalibrationHistory(record);
    int32_t state = -1;
    if (size >= 388) {
        std::memcpy(&state, data + 384, sizeof state);
    }
    const bool acceptable = size == 388 && state >= 0 && state <= 5;
    if (applied != acceptable) {
        __builtin_trap();
    }
    return 0;
}
