// Label job from an arbitrary template (a captured print job from a driver)
// and a fixed tiny bitmap: every outcome must be a result code, never a crash.
#include "libcrteljob.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A 2 x 2 top-down 24-bit bitmap with one dark pixel.
const uint8_t kBitmap[] = {'B', 'M',  70,   0,    0, 0, 0,    0,    0,    0,    54,   0,    0, 0,
                           40,  0,    0,    0,    2, 0, 0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 1, 0,
                           24,  0,    0,    0,    0, 0, 16,   0,    0,    0,    0,    0,    0, 0,
                           0,   0,    0,    0,    0, 0, 0,    0,    0,    0,    0,    0,    0, 0,
                           0,   0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};

std::string folder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/fuzz-label-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0)
        fwrite(data, 1, size, f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = folder();
    const std::string pjob = dir + "/pjob0.prn";
    const std::string bmp = dir + "/labeljob.bmp";
    const std::string ljob = dir + "/ljob.prn";
    writeFile(pjob, data, size);
    writeFile(bmp, kBitmap, sizeof kBitmap);
    static const uint8_t kName[] = "L";
    LJobSetting setting{};
    setting.jobName = kName;
    setting.jobNameLength = 1;
    setting.secondJobName = kName;
    setting.secondJobNameLength = 1;
    setting.panelMessage = kName;
    setting.panelMessageLength = 1;
    setting.width = 100;
    setting.height = 100;
    CreateLJob(pjob.c_str(), bmp.c_str(), ljob.c_str(), &setting);
    unlink(ljob.c_str());
    return 0;
}
