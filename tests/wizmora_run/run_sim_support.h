// What the run's tests against a simulated printer share: the plug-ins the
// run loads, a printer ready to measure, the run's notifications as a list,
// and the printer's session count.
#pragma once

#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_localized.h"
#include "run_color_verify.h"
#include "simPrinter.h"

#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <vector>

namespace orv::test {

// Binds the printer controller and the colour data plug-ins (true when both
// loaded) and a string table that shows keys as themselves.
inline bool loadRunPlugins(const char* pontrel, const char* brisol) {
    const bool loaded = BDLWRAP_initProcAddressFromBunlde(pontrel) &&
                        LMXCDLWRAP_initProcAddressFromCLDPlugin(brisol);
    orv::app::installStringTable({{QStringLiteral("-"), QStringLiteral("-")}});
    return loaded;
}
inline void unloadRunPlugins() {
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    BDLWRAP_disposeProcAddressFromBunlde();
}

// A printer that passes the run's check: idle, inks fine, the
// spectrophotometer ready, paper loaded, nothing queued.
inline printersim::PollStep readyToMeasure() {
    printersim::PollStep ready;
    ready.state = 5;
    ready.detailCodes = std::vector<uint32_t>{0x02000000};
    ready.inkLevels = std::vector<uint8_t>{80, 65, 55, 45, 70, 35, 25, 90};
    ready.spectrophotometerState = 4;
    ready.loadStatus = 1;
    ready.jobs = std::vector<printersim::SimJob>{};
    return ready;
}

// The run's status notifications, and the job number each carried (-1:
// none).
struct RunStatuses {
    std::vector<int> statuses;
    std::vector<int> jobNumbers;
    void listen(wizmora::ColorVerify& verify) {
        QObject::connect(&verify, &wizmora::ColorVerify::statusNotification,
                         [this](const QVariantMap& m) {
                             statuses.push_back(m.value(wizmora::kCvfStatusKey).toInt());
                             jobNumbers.push_back(m.contains(wizmora::kCvfJobCountKey)
                                                      ? m.value(wizmora::kCvfJobCountKey).toInt()
                                                      : -1);
                         });
    }
    void clear() {
        statuses.clear();
        jobNumbers.clear();
    }
};

// Sessions the printer was asked to open (each asks the second protocol
// version question).
inline size_t sessionsOpened(const printersim::SimPrinter& sim) {
    size_t n = 0;
    for (const auto& request : sim.requests(printersim::kOpEcho))
        n += request.size() > printersim::kWireHeaderSize ? 1 : 0;
    return n;
}

} // namespace orv::test
