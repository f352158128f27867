// Rendering with poppler and cairo, job writing with the project's own job
// packet and raster stream libraries.
#include "capture_job.h"

#include "defaults/df_local_folders.h"
#include "fsutil/fs_file.h"

#include "hrmplib.h"
#include "volqlib.h"

#include <cairo.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <memory>
#include <poppler.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv::standin {

namespace {

constexpr const char* kPpdKeyword = "*OrvaneCaptureFolder:";
constexpr int32_t kStreamBuffer = 65535;
constexpr uint16_t kJobLogOff = 0;
constexpr uint16_t kColorimetryPrint = 1;
constexpr uint16_t kCutNone = 2;
constexpr int16_t kEndModeTrailer = 2;
constexpr uint16_t kMediumTypeRoll = 0;
constexpr uint16_t kMediumWord = 19;

// Collapses runs of '/' so "//var/cache" and "/var/cache" compare equal.
std::string collapseSlashes(const std::string& path) {
    // A slash is dropped only when the last kept character is also one: "//var//cache/" becomes
    // "/var/cache/", with its single trailing slash kept.
    std::string out;
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out.push_back(c);
    return out;
}

// What the stream writer's write function needs.
struct PacketWriter {
    // The handle is borrowed from writeJob, and packet is scratch space in which each data packet
    // is built. The object must outlive the stream, which holds a pointer to it.
    HRMPLib_HandleM2_t* handle;
    int fd;
    std::vector<uint8_t> packet;
};

// Wraps stream bytes into data packets and appends them to the file.
int32_t writePackets(void* user, const uint8_t* data, int32_t length, uint8_t final) {
    auto* w = static_cast<PacketWriter*>(user);
    if (length < 0)
        return -1;
    return HRMPLib_WriteDataM2(
        w->handle, data, static_cast<uint32_t>(length), final, w->packet.data(),
        static_cast<uint32_t>(w->packet.size()),
        [](void* fd, const uint8_t* packet, uint32_t size) {
            // The lambda captures nothing because it has to become a plain function pointer; the
            // descriptor comes in through the user pointer instead.
            return fsutil::writeAll(*static_cast<int*>(fd), packet, size) ? 1 : 0;
        },
        &w->fd);
}

// One rendered page split into R, G and B planes for the stream writer.
struct PagePlanes {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> planes[3];
    // Set by readPage and never reset, so each page needs a fresh PagePlanes.
    bool delivered = false;
};

// Hands the whole page to the stream writer once, then ends the image.
int32_t readPage(void* user, VOLQLib_ImagePlane_t entries[VOLQLIB_PLANE_SLOTS]) {
    auto* page = static_cast<PagePlanes*>(user);
    if (page->delivered)
        return 0;
    page->delivered = true;
    for (int p = 0; p < 3; ++p) {
        // Slots 8, 9 and 10 take red, green and blue. The entries point into the planes without
        // copying, so the page must stay alive until VOLQLib_SendImageData returns.
        VOLQLib_ImagePlane_t& e = entries[8 + p];
        e.firstRow = page->planes[p].data();
        e.stride = page->width;
        e.rows = page->height;
        e.width = page->width;
    }
    return 0;
}

// Renders one page on white at `dpi`; "" or the reason.
std::string renderPage(PopplerPage* page, int dpi, PagePlanes* out) {
    double widthPt = 0, heightPt = 0;
    poppler_page_get_size(page, &widthPt, &heightPt);
    // Page sizes are in points, 72 to the inch: 612 x 792 points at 300 dpi give 2550 x 3300
    // pixels.
    const double w = widthPt * dpi / 72.0, h = heightPt * dpi / 72.0;
    // Written as a negated conjunction so that a NaN size is refused too.
    if (!(w >= 1 && h >= 1 && w < 60000 && h < 200000))
        return "page size out of range";
    out->width = static_cast<int32_t>(w + 0.5);
    out->height = static_cast<int32_t>(h + 0.5);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, out->width, out->height);
    // cairo reports failure through an error surface rather than a null pointer, so the status has
    // to be checked and the surface still destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return "no memory for the page";
    }
    cairo_t* cr = cairo_create(surface);
    // A new surface is all zero, which is black here, and rendering a page does not paint its
    // paper; without this fill, blank areas would come out black.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, dpi / 72.0, dpi / 72.0);
    poppler_page_render_for_printing(page, cr);
    cairo_destroy(cr);
    // Pending drawing must reach the pixel buffer before it is read directly.
    cairo_surface_flush(surface);
    const uint8_t* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Widened before multiplying: the size limits allow nearly 60000 x 200000, which does not fit
    // 32 bits.
    const size_t planeSize = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
    for (auto& plane : out->planes)
        plane.resize(planeSize);
    for (int32_t y = 0; y < out->height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        const size_t base = static_cast<size_t>(y) * static_cast<size_t>(out->width);
        for (int32_t x = 0; x < out->width; ++x) {
            // RGB24 keeps each pixel in a native 32-bit word with the top byte unused, so shifts
            // work on either byte order: 0x00FF8040 splits into FF, 80 and 40.
            const uint32_t px = row[x];
            out->planes[0][base + x] = static_cast<uint8_t>(px >> 16);
            out->planes[1][base + x] = static_cast<uint8_t>(px >> 8);
            out->planes[2][base + x] = static_cast<uint8_t>(px);
        }
    }
    cairo_surface_destroy(surface);
    return {};
}

// Writes header, stream and trailer of the whole job to `fd`.
std::string writeJob(PopplerDocument* document, int fd, const CaptureSettings& settings) {
    const int pages = poppler_document_get_n_pages(document);
    if (pages < 1)
        return "document has no pages";
    HRMPLib_HandleM2_t handle;
    memset(&handle, 0, sizeof handle);
    if (HRMPLib_OpenM2(&handle) != HRMPLIB_OK)
        return "job handle not opened";
    snprintf(handle.jobName, sizeof handle.jobName, "%.31s", settings.jobName.c_str());
    snprintf(handle.panelMessage, sizeof handle.panelMessage, "%.31s", settings.jobName.c_str());
    handle.doc2217 = kCutNone;
    handle.endMode = kEndModeTrailer;
    handle.end275 = 1;
    handle.jobLog = kJobLogOff;
    handle.colorimetryJobType = kColorimetryPrint;

    std::unique_ptr<PopplerPage, decltype(&g_object_unref)> first(
        poppler_document_get_page(document, 0), g_object_unref);
    // The first page's size serves the whole job: both the medium in the header and the paper size
    // of the raster stream.
    double widthPt = 0, heightPt = 0;
    poppler_page_get_size(first.get(), &widthPt, &heightPt);
    handle.mediumType = kMediumTypeRoll;
    handle.mediumWord = kMediumWord;
    // Points become tenths of a millimetre, 254 to the inch, with the fraction dropped: 612 points
    // give 2159.
    handle.mediumValueA = static_cast<uint32_t>(widthPt * 254.0 / 72.0);
    handle.mediumValueB = static_cast<uint32_t>(heightPt * 254.0 / 72.0);

    uint32_t size = 0;
    // With no buffer the call only stores the needed size, so "too small" is the expected answer
    // and any other result is a failure.
    if (HRMPLib_CreateHeaderM2(&handle, nullptr, &size) != HRMPLIB_BUFFER_TOO_SMALL)
        return "job header not sized";
    std::vector<uint8_t> header(size);
    if (HRMPLib_CreateHeaderM2(&handle, header.data(), &size) != HRMPLIB_OK ||
        !fsutil::writeAll(fd, header.data(), size))
        return "job header not written";

    PacketWriter writer{&handle, fd, std::vector<uint8_t>(HRMPLIB_MAX_DATA_PACKET)};
    // The stream is given a pointer to writer, so writer has to outlive it. Once volq exists, each
    // later exit has to free it.
    VOLQLib_t* volq = VOLQLib_Create(kStreamBuffer, &writer, writePackets);
    if (volq == nullptr)
        return "no memory for the stream";
    VOLQLib_PrintSetting_t setting;
    VOLQLib_InitPrintSetting(&setting);
    setting.hResolution = static_cast<uint16_t>(settings.dpi);
    setting.vResolution = static_cast<uint16_t>(settings.dpi);
    snprintf(setting.paperName, sizeof setting.paperName, "CUSTOM");
    setting.paperWidth = static_cast<int32_t>(handle.mediumValueA);
    setting.paperLength = static_cast<int32_t>(handle.mediumValueB);
    setting.colorMode = 3;
    // The label job replaces this line, so it is always present.
    static const VOLQLib_PJLPair_t kPairs[] = {{"SAVE_PAPER", "OFF"}};
    setting.pjlCount = 1;
    setting.pjlPairs = kPairs;
    // Zero means success; after the first nonzero rc the remaining steps are skipped and that code
    // is reported.
    int32_t rc = VOLQLib_StartVOLQData(volq);
    for (int i = 0; rc == 0 && i < pages; ++i) {
        std::unique_ptr<PopplerPage, decltype(&g_object_unref)> page(
            poppler_document_get_page(document, i), g_object_unref);
        PagePlanes planes;
        const std::string error =
            page ? renderPage(page.get(), settings.dpi, &planes) : std::string("page not readable");
        if (!error.empty()) {
            VOLQLib_Free(volq);
            return error;
        }
        rc = VOLQLib_StartPage(volq, i == 0 ? &setting : nullptr);
        if (rc == 0)
            rc = VOLQLib_SendImageData(volq, 0, 0, VOLQLIB_METHOD_DELTA, 1, &planes, readPage);
        if (rc == 0)
            rc = VOLQLib_EndPage(volq, 1);
    }
    if (rc == 0)
        rc = VOLQLib_EndVOLQData(volq);
    VOLQLib_Free(volq);
    if (rc != 0)
        return "raster stream not written (" + std::to_string(rc) + ")";

    // The trailer's total-size attribute counts the whole file.
    size = 0;
    handle.end2006 = 1; // present while sizing; the real value follows
    if (HRMPLib_CreateTrailerM2(&handle, nullptr, &size) != HRMPLIB_BUFFER_TOO_SMALL)
        return "job trailer not sized";
    // The file was empty at the start, so the offset after header and stream is the byte count so
    // far; adding the trailer's size gives the final length, for example 100000 + 60 = 100060.
    // This holds only if both trailer calls yield the same size.
    const off_t before = lseek(fd, 0, SEEK_CUR);
    handle.end2006 = static_cast<int32_t>(before + size);
    std::vector<uint8_t> trailer(size);
    if (HRMPLib_CreateTrailerM2(&handle, trailer.data(), &size) != HRMPLIB_OK ||
        !fsutil::writeAll(fd, trailer.data(), size))
        return "job trailer not written";
    HRMPLib_CloseM2(&handle);
    return {};
}

} // namespace

std::string captureFolderFromPpd(const std::string& ppdPath) {
    // An empty or unreadable path yields no lines, so the machine's folder is returned. The filter
    // relies on this for "--capture-folder", where it passes "".
    std::ifstream in(ppdPath);
    std::string line;
    const size_t keyLength = strlen(kPpdKeyword);
    while (std::getline(in, line)) {
        if (line.compare(0, keyLength, kPpdKeyword) != 0)
            continue;
        const size_t open = line.find('"', keyLength);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        // Requires a closing quote, at least one character and an absolute path. A line that fails
        // is passed over and the search goes on, so the first usable entry wins.
        if (close != std::string::npos && close > open + 1 && line[open + 1] == '/')
            return collapseSlashes(line.substr(open + 1, close - open - 1));
    }
    return defaults::captureFolder();
}

std::string captureNameIn(const std::string& folder, const std::string& path) {
    const std::string dir = collapseSlashes(folder);
    const std::string full = collapseSlashes(path);
    // The character right after the folder must be a slash: for "/var/cap", "/var/cap/x" goes on
    // with "x", while "/var/capture/x" is refused. A folder given with a trailing slash matches
    // nothing, since repeated slashes are collapsed.
    if (dir.empty() || dir[0] != '/' || full.size() <= dir.size() + 1 ||
        full.compare(0, dir.size(), dir) != 0 || full[dir.size()] != '/')
        return {};
    const std::string name = full.substr(dir.size() + 1);
    // The remainder could still name a subfolder, so the file-name check has the last word.
    return defaults::parseCaptureFileName(name) ? name : std::string();
}

std::string writeCapture(const std::string& pdfPath, const std::string& folder,
                         const std::string& name, const CaptureSettings& settings) {
    GError* error = nullptr;
    // Relative names (a filter run by hand) resolve against the working folder.
    gchar* absolute = g_canonicalize_filename(pdfPath.c_str(), nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, &error);
    g_free(absolute);
    if (uri == nullptr) {
        std::string reason = error ? error->message : "bad file name";
        g_clear_error(&error);
        return reason;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (document == nullptr) {
        std::string reason = error ? error->message : "not a PDF";
        g_clear_error(&error);
        return reason;
    }
    // Create, rename and unlink all work relative to this descriptor, so they stay in one
    // directory even if the path changes meanwhile.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        g_object_unref(document);
        return "capture folder not opened: " + std::string(strerror(errno));
    }
    // A fresh temporary name that cannot follow a planted link.
    std::string tempName;
    int fd = -1;
    // A name already taken moves on to the next number, up to 100 tries; any other error ends the
    // loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = "." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
        fd = openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    std::string reason;
    if (fd < 0) {
        reason = "temporary file not created: " + std::string(strerror(errno));
    } else {
        // The mode given to openat is reduced by the umask, so 077 would leave 0600; this sets
        // 0644 regardless.
        fchmod(fd, 0644);
        // Data is flushed and closed before the rename, so the final name never shows a partly
        // written capture. The first error is kept: later steps are skipped once reason is set,
        // except close, which runs regardless.
        reason = writeJob(document, fd, settings);
        if (reason.empty() && fsync(fd) != 0)
            reason = "capture not flushed";
        if (close(fd) != 0 && reason.empty())
            reason = "capture not closed";
        if (reason.empty() && renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0)
            reason = "capture not renamed: " + std::string(strerror(errno));
        // On failure the temporary file goes away; on success the directory is flushed so that the
        // rename itself survives a crash.
        if (!reason.empty())
            unlinkat(dirFd, tempName.c_str(), 0);
        else
            fsync(dirFd);
    }
    close(dirFd);
    g_object_unref(document);
    return reason;
}

std::string deleteCapture(const std::string& folder, const std::string& name) {
    // The name is used as given, so callers must first pass it through captureNameIn.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return "capture folder not opened: " + std::string(strerror(errno));
    std::string reason;
    // A file that is already gone counts as deleted, so repeating the request succeeds.
    if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
        reason = "capture not deleted: " + std::string(strerror(errno));
    close(dirFd);
    return reason;
}

} // namespace orv::standin
