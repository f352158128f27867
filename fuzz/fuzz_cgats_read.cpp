// Fuzzes the CGATS reader: the first byte picks the colour groups, the rest
// is the file. Every read ends with a result code; afterwards every group
// held is fetched with its own count, which must never overrun.
#include "lmxcdl.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    int fd = memfd_create("cgats", 0);
    if (fd < 0) {
        return 0;
    }
    const uint8_t* p = data + 1;
    size_t left = size - 1;
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w <= 0) {
            close(fd);
            return 0;
        }
        p += w;
        left -= size_t(w);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    LMXCDL_CGATS c = LMXCDL_CreateCGATSInstance();
    LMXCDL_RESULT rc = LMXCDL_ReadCGATS(c, path.c_str(), uint8_t(data[0] & 0x3F));
    (void)rc;

    size_t n = 0;
    if (LMXCDL_GetRGB(c, nullptr, &n) == LMXCDL_OK && n) {
        std::vector<cdlRGB> v(n);
        LMXCDL_GetRGB(c, v.data(), &n);
    }
    if (LMXCDL_GetLAB(c, nullptr, &n) == LMXCDL_OK && n) {
        std::vector<cdlCIELab> v(n);
        LMXCDL_GetLAB(c, v.data(), &n);
    }
    uint16_t per = 0;
    if (LMXCDL_GetSpectroRef(c, nullptr, &n, &per) == LMXCDL_OK && n) {
        std::vector<std::vector<double>> values(n, std::vector<double>(per));
        std::vector<cdlSPECTRO_REF> recs(n);
        for (size_t i = 0; i < n; ++i) {
            recs[i].values = values[i].data();
        }
        LMXCDL_GetSpectroRef(c, recs.data(), &n, &per);
    }
    uint16_t ch = 0;
    if (LMXCDL_GetCMYK_ALPHA(c, nullptr, &ch, &n) == LMXCDL_OK && n && ch) {
        std::vector<double> v(n * ch);
        LMXCDL_GetCMYK_ALPHA(c, v.data(), &ch, &n);
    }
    // What was read must also write without trouble.
    char out[] = "/tmp/fuzz_cgats_out_XXXXXX";
    int ofd = mkstemp(out);
    if (ofd >= 0) {
        close(ofd);
        LMXCDL_WriteCGATS(c, out);
        unlink(out);
    }
    LMXCDL_DeleteCGATSInstance(c);
    close(fd);
    return 0;
}
