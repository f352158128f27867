// Feeds arbitrary bytes to the managed-printer file reader, the way an
// imported printer list reaches it: every target type, then a write of what
// was read must read back to the same records.
#include "registry/rg_managed_printer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string d =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-managed-" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv::consolva;
    const std::string in = folder() + "/in.xml";
    const std::string out = folder() + "/out.xml";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (int target : {kTargetAll, kTargetSystemOnly, kTargetNoSystem}) {
        c_printer_db db;
        const int code = db.prtdb_load_xml(in.c_str(), target);
        if (code != kPrnDBOk) {
            if (db.get_size() != 0) {
                __builtin_trap(); // a failed read leaves no records
            }
            continue;
        }
        if (db.prtdb_save_xml(out.c_str(), kTargetAll) != kPrnDBOk) {
            __builtin_trap();
        }
        c_printer_db again;
        if (again.prtdb_load_xml(out.c_str(), kTargetAll) != kPrnDBOk ||
            again.get_size() != db.get_size()) {
            __builtin_trap();
        }
        ManagedPrinter a[4];
        ManagedPrinter b[4];
        int na = 0;
        int nb = 0;
        db.get_printer_list(a, 4, &na);
        again.get_printer_list(b, 4, &nb);
        for (int i = 0; i < na; ++i) {
            if (a[i].connectionType != b[i].connectionType ||
                std::strcmp(a[i].connectionAddress, b[i].connectionAddress) != 0) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
