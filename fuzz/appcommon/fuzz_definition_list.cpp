// Feeds arbitrary bytes to the settings manager as both definition lists and
// reads every kind of value from them.
#include "ac_identifiers.h"
#include "ac_param_manager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Keeps the values read, so the reads are not optimised away.
volatile int64_t g_sink;

// A wizard bundle of our own under the temporary folder.
const std::string& resourcesFolder() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-deflist-" +
                        std::to_string(getpid()) + "/Wizmora.app/Contents/Resources";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string res = resourcesFolder();
    writeBytes(res + "/dqraqvca.plist", data, size);
    writeBytes(res + "/dqraqvcp.plist", data, size);
    orv::app::AppContext app{std::filesystem::path(res).parent_path().parent_path().string(),
                             orv::app::ColorVerifyIdentifier};
    orv::app::ExternalParamManager m(app);
    int64_t sink = 0;
    sink += m.supportChartCountMax() + m.jobSendSleepTime() + m.labelWidth();
    sink += m.printerGroupIndexFromPrinterName("Group");
    for (const std::string& key : m.QVCATargetPrinters()) {
        sink += m.PrinterModelID(key) + m.dryingDefaultMethod(key) + m.dryingDefaultSize(key) +
                m.chartMargin(key);
    }
    sink += m.isAutoCloseForTlqCheck() + m.custumSizeHeight(true);
    sink += int64_t(m.wavFilePathForMeasure(true).size());
    g_sink = sink;
    return 0;
}
