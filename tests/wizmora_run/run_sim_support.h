// What the run's tests against a simulated printer share: the plug-ins the
// run loads, a printer ready to measure, the task of the end-to-end runs, the
// run's notifications as a list, and the printer's sessions and mode.
#pragma once

#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_localized.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "scripted_interaction.h"
#include "simPrinter.h"

#include <QObject>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace orv::test {

// Binds the printer controller and the colour data plug-ins (true when both
// loaded) and a string table that shows keys as themselves.
inline bool loadRunPlugins(const char* pontrel, const char* brisol) {
    const bool loaded = BDLWRAP_initProcAddressFromBunlde(pontrel) &&
                        LMXCDLWRAP_initProcAddressFromCLDPlugin(brisol);
    orv::app::installStringTable(orv::test::keyTable());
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

// The chart of the end-to-end runs: 40 RGB patches, 24 on the first chart
// page and 16 on the second. Patch 0 is the grey that prints at reflectance
// 0.18; the others vary.
inline constexpr int kRunChartPatches = 40;
inline std::array<uint8_t, 3> runChartRgb(int i) {
    if (i == 0)
        return {45, 45, 45};
    return {uint8_t(i * 6 % 256), uint8_t(255 - i * 5), uint8_t(40 + i)};
}

inline std::string writeRunChart(const std::string& path) {
    std::ofstream f(path);
    f << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
         "NUMBER_OF_SETS "
      << kRunChartPatches << "\nBEGIN_DATA\n";
    for (int i = 0; i < kRunChartPatches; ++i) {
        const auto c = runChartRgb(i);
        f << i + 1 << " " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << "\n";
    }
    f << "END_DATA\n";
    return path;
}

// The task a user would have set up on the configuration pages, in the work
// folder `work` for the queue `printerId`: the chart above, every chart its
// own roll job at 150 dpi on a 150 mm roll, label on, D65, Lab, XYZ and
// spectra in the results.
inline void prepareRunTask(const std::string& work, const std::string& printerId) {
    using namespace wizmora;
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.initializeMember();
    ImageDataManager::sharedDataManager().initializeMember();
    StatusDataManager::sharedDataManager().initializeMember();
    task.setCurrentWorkDirectory(work);
    task.setPrinterId(printerId);
    task.setChartPath(writeRunChart(work + "/chart.txt"));
    std::vector<RgbPatch> rgb;
    for (int i = 0; i < kRunChartPatches; ++i) {
        const auto c = runChartRgb(i);
        rgb.push_back({double(c[0]), double(c[1]), double(c[2])});
    }
    task.setRGBArray(rgb);
    task.setResolutionID(0); // 150 dpi keeps the printed pages small
    task.setPatchType(0);
    task.setSavePaper(false);
    task.setFanMode(0);
    task.setDryPerChart(true); // every chart its own roll job
    task.setPrintLabel(true);
    task.setCutType(1);
    task.setLightSource(2);
    task.setObserverDegree(0);
    task.setResultApplyLab(true);
    task.setResultApplyXYZ(true);
    task.setResultApplySpectro(true);
    task.setSavedCgatsFormat(0);
    task.setInternalCgatsPath(work + "/resultchart.txt");
    task.setSavedCgatsPath(work + "/out.txt");
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    images.setRollWidth(1500);
    images.setChartHeight(600);
    images.setMaxJobHeight(18661);
    images.setMinimumPaperHeight(0);
    images.setPrinterMargin(PrinterMargin{});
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

// Whether the printer is in measurement mode now.
inline bool inMeasurementMode(printersim::SimPrinter& printer) {
    bool on = false;
    printer.withModel(
        [&](printersim::PrinterModel& m) { on = printersim::controlState(m).measurementMode; });
    return on;
}

// Sessions the printer was asked to open (each asks the second protocol
// version question).
inline size_t sessionsOpened(const printersim::SimPrinter& sim) {
    size_t n = 0;
    for (const auto& request : sim.requests(printersim::kOpEcho))
        n += request.size() > printersim::kWireHeaderSize ? 1 : 0;
    return n;
}

} // namespace orv::test
