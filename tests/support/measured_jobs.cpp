/*
 * Paints a page of patches into a PDF with cairo and has the capture writer turn it into print job
 * bytes, while the measurement job is built from the same page description, so both follow one
 * geometry. Each job writer works through fixed file names in the caller's folder, reads its job
 * back and deletes it, so calls sharing a folder must not overlap. An empty vector is the failure
 * result of both. The sender is independent of them and takes whatever bytes it is given.
 */
#include "measured_jobs.h"

#include "capture_job.h"
#include "sjobcreate.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <arpa/inet.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::test {

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    // A file that cannot be opened reads as empty, which callers pass on as their own failure
    // value.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string paint(const PaintedPage& page, const std::string& folder) {
    const std::string path = folder + "/page.pdf";
    // Points per pixel: at 300 dpi a pixel is 0.24 pt, so a page 500 pixels wide becomes 120 pt.
    const double pt = 72.0 / page.dpi;
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.c_str(), page.widthPx * pt, page.heightPx * pt);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double pw = page.patchWidth, ph = page.patchHeight;
    for (const PaintedChart& c : page.charts) {
        for (size_t k = 0; k < c.colours.size(); ++k) {
            // Patches run row after row, so columns must not be zero.
            const auto& rgb = c.colours[k];
            // The grid begins half a patch (the side bar) right of the chart.
            const double x = page.originX() + c.x + pw / 2 + double(k % c.columns) * pw;
            const double y = page.originY() + c.y + double(k / c.columns) * ph;
            cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
            // With the default page and a chart at 0,0, the origin is 60,100 and the first patch
            // starts at 80,100; its painted part covers x 90 to 110 and y 107.5 to 122.5.
            cairo_rectangle(cr, (x + pw / 4) * pt, (y + ph / 4) * pt, pw / 2 * pt, ph / 2 * pt);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    // Finishing writes out the page, so a failed write shows in the status only from here on.
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? path : std::string();
}

} // namespace

std::vector<uint8_t> printJobOf(const PaintedPage& page, const std::string& folder,
                                const std::string& name) {
    const std::string pdf = paint(page, folder);
    if (pdf.empty())
        return {};
    orv::standin::CaptureSettings settings;
    settings.dpi = page.dpi;
    settings.jobName = name;
    const std::string file = "QVCA1PJob0_sendData.dat";
    // The writer returns a text that is empty on success.
    if (!orv::standin::writeCapture(pdf, folder, file, settings).empty())
        return {};
    std::vector<uint8_t> bytes = readFile(folder + "/" + file);
    ::unlink((folder + "/" + file).c_str());
    return bytes;
}

std::vector<uint8_t> measurementJobOf(const PaintedPage& page, const std::string& folder,
                                      const std::string& title) {
    VOLQLib_PrintSetting_t setting;
    VOLQLib_InitPrintSetting(&setting);
    setting.hResolution = setting.vResolution = uint16_t(page.dpi);
    // Pixels to 0.1 mm, rounded down: 500 pixels at 300 dpi give 423.
    setting.paperWidth = page.widthPx * 254 / page.dpi;
    setting.paperLength = page.heightPx * 254 / page.dpi;
    setting.leftMargin = page.leftMargin;
    setting.topMargin = page.topMargin;
    std::vector<VOLQLib_MChart_t> records;
    for (const PaintedChart& c : page.charts) {
        VOLQLib_MChart_t r{};
        r.chartNumber = c.number;
        r.chartX = c.x;
        r.chartY = c.y;
        r.patchCount = uint32_t(c.colours.size());
        r.columns = c.columns;
        r.rows = c.rows;
        r.patchWidth = page.patchWidth;
        r.patchHeight = page.patchHeight;
        // Even chart numbers get 1 and odd ones 0, so charts 1 and 2 on one page cover both
        // values.
        r.uvCut = c.number % 2 == 0 ? 1 : 0;
        r.byteA = 2;
        r.lightSource = page.lightSource;
        r.observer = page.observer;
        records.push_back(r);
    }
    VOLQLib_DryInfo_t drying{};
    const std::string path = folder + "/sjob.prn";
    if (create_sjob(&setting, 4, 1, records.data(), int(records.size()), &drying, path.c_str(),
                    title.c_str(), "operator", "host", 3, 1, 0, 0, 0, 1, false, 0, 0) != 0)
        return {};
    std::vector<uint8_t> bytes = readFile(path);
    ::unlink(path.c_str());
    return bytes;
}

bool sendJobBytes(const std::string& address, uint16_t port, const std::vector<uint8_t>& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    bool ok = ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) == 1 &&
              ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    for (size_t sent = 0; ok && sent < bytes.size();) {
        // One send may take only part of the bytes, so the loop goes on from what was accepted.
        // MSG_NOSIGNAL makes a closed peer an error return instead of a signal that ends the test
        // program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        sent += ok ? size_t(n) : 0;
    }
    ::close(fd);
    return ok;
}

} // namespace orv::test
