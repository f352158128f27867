/*
 * Writes a one-page PDF that places TIFF images on a page measured in pixels. writeCompositePage
 * opens a temporary file, writePage sends the objects through PdfFile, and the finished file is
 * renamed over the target. Object numbers are fixed in advance (catalogue 1, page tree 2, page 3,
 * content 4, then two for each image), so early objects can refer to later ones. PdfFile counts
 * bytes for the cross-reference table, so all output must go through put.
 */
#include "run_pdf_page.h"

#include <tiffio.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace orv::wizmora {

namespace {

// The drawing's temporary file beside the target.
constexpr const char* kTempName = "_tmpPdf.pdf";

// A decimal number with four fraction digits, whatever the locale.
std::string num(double v) {
    char buf[64];
    // Fixed notation matters because PDF numbers have no exponent form; 72 becomes "72.0000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, r.ptr);
}

// Lets unique_ptr close the file on every early return.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Writes PDF objects and remembers where each begins.
class PdfFile {
public:
    // The stream stays the caller's to close.
    explicit PdfFile(FILE* f) : f_(f) {}
    bool put(const std::string& s) { return put(s.data(), s.size()); }
    // One failed write clears ok_ for good, so callers can ignore single results and rely on what
    // finish returns.
    bool put(const void* p, size_t n) {
        if (n && std::fwrite(p, 1, n, f_) != n) {
            ok_ = false;
        }
        at_ += n;
        return ok_;
    }
    // Starts object `id`; ids are handed out in order from 1.
    void begin(size_t id) {
        if (offsets_.size() < id) {
            offsets_.resize(id, 0);
        }
        offsets_[id - 1] = at_;
        put(std::to_string(id) + " 0 obj\n");
    }
    void end() { put("endobj\n"); }
    // Cross-reference table and trailer for a catalogue in object 1.
    bool finish() {
        // Taken before the table is written, since startxref must give the table's own offset.
        const size_t xref = at_;
        // Entry 0 heads the list of free objects, so the count is one more than the objects: three
        // images make 10 objects and a size of 11.
        put("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
        for (size_t off : offsets_) {
            char line[32];
            // Readers expect entries of exactly 20 bytes: ten digits, five digits, the letter, the
            // spaces and the line end.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            put(line);
        }
        put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    FILE* f_;
    size_t at_ = 0;
    bool ok_ = true;
    std::vector<size_t> offsets_;
};

struct ImageInfo {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
};

// Opens an image this writer can embed: 8-bit, interleaved, RGB or CMYK.
std::unique_ptr<TIFF, TiffCloser> openImage(const std::string& path, ImageInfo* info) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "r"));
    if (!t) {
        return nullptr;
    }
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h) ||
        !TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        return nullptr;
    }
    // These tags may be absent. The TIFF defaults of one bit and one sample then fail the check
    // below.
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples == 3;
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED && samples == 4;
    // The row size must equal width times samples, because putImageStream reads into a buffer of
    // exactly that length.
    if (bits != 8 || planar != PLANARCONFIG_CONTIG || !(rgb || cmyk) || w == 0 || h == 0 ||
        uint64_t(TIFFScanlineSize64(t.get())) != uint64_t(w) * samples) {
        return nullptr;
    }
    *info = {w, h, samples};
    return t;
}

// The image's samples, deflated, as the stream of the object begun last.
bool putImageStream(PdfFile& pdf, TIFF* t, const ImageInfo& info, size_t* length) {
    // Zeroed allocator fields make zlib use its own memory functions.
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    std::vector<uint8_t> row(size_t(info.width) * info.samples);
    std::vector<uint8_t> out(1 << 16);
    bool ok = true;
    *length = 0;
    // Runs one pass more than there are rows: for a height of 2, passes 0 and 1 feed rows and pass
    // 2 only finishes the stream.
    for (uint32_t y = 0; ok && y <= info.height; ++y) {
        const bool last = y == info.height;
        if (!last && TIFFReadScanline(t, row.data(), y, 0) < 0) {
            ok = false;
            break;
        }
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        int rc;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t n = out.size() - z.avail_out;
            *length += n;
            // Only Z_STREAM_ERROR counts as failure. Z_BUF_ERROR is harmless here: it can follow
            // when the previous call filled the buffer exactly and nothing was left.
            ok = ok && rc != Z_STREAM_ERROR && pdf.put(out.data(), n);
        } while (ok && (z.avail_out == 0 || (last && rc != Z_STREAM_END)));
    }
    deflateEnd(&z);
    return ok;
}

bool writePage(FILE* f, QSizeF pagePixels, uint32_t dpi, const std::vector<PlacedImage>& images) {
    PdfFile pdf(f);
    const QSizeF points = pagePointSize(pagePixels, dpi);
    // Pixels to points, 1/72 inch each: at 300 dpi the factor is 0.24.
    const double s = 72.0 / dpi;
    // Cut to whole pixels as in pagePointSize but not rounded up in points, so any spare fraction
    // of a point lies at the top of the page.
    const double pageHeight = std::trunc(pagePixels.height());
    pdf.put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pdf.begin(1);
    pdf.put("<< /Type /Catalog /Pages 2 0 R >>\n");
    pdf.end();
    pdf.begin(2);
    pdf.put("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n");
    pdf.end();
    // Objects 5 + 2k and 6 + 2k: image k and its stream length.
    std::string resources, content = "q\n";
    for (size_t k = 0; k < images.size(); ++k) {
        // The cm operator stretches the image's unit square to its place. At 300 dpi on a page
        // 1000 pixels high, a 300 by 400 image at (100, 200) becomes 72 by 96 points at x 24, y
        // (1000 - 600) * 0.24 = 96.
        const QRectF& r = images[k].rect;
        resources += " /Im" + std::to_string(k) + " " + std::to_string(5 + 2 * k) + " 0 R";
        // The PDF's y axis runs up the page, the layout's down.
        content += "q " + num(r.width() * s) + " 0 0 " + num(r.height() * s) + " " +
                   num(r.x() * s) + " " + num((pageHeight - (r.y() + r.height())) * s) + " cm /Im" +
                   std::to_string(k) + " Do Q\n";
    }
    content += "Q\n";
    pdf.begin(3);
    pdf.put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(points.width()) + " " +
            num(points.height()) + "] /Resources << /XObject <<" + resources +
            " >> >> /Contents 4 0 R >>\n");
    pdf.end();
    pdf.begin(4);
    pdf.put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
            "endstream\n");
    pdf.end();
    for (size_t k = 0; k < images.size(); ++k) {
        ImageInfo info;
        auto t = openImage(images[k].path, &info);
        if (!t) {
            return false;
        }
        // The deflated length is known only after the stream is written, so it goes into the next
        // object and the file needs no seeking back.
        pdf.begin(5 + 2 * k);
        pdf.put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(info.width) +
                " /Height " + std::to_string(info.height) + " /ColorSpace " +
                (info.samples == 4 ? "/DeviceCMYK" : "/DeviceRGB") +
                " /BitsPerComponent 8 /Filter /FlateDecode /Length " + std::to_string(6 + 2 * k) +
                " 0 R >>\nstream\n");
        size_t length = 0;
        if (!putImageStream(pdf, t.get(), info, &length)) {
            return false;
        }
        pdf.put("\nendstream\n");
        pdf.end();
        pdf.begin(6 + 2 * k);
        pdf.put(std::to_string(length) + "\n");
        pdf.end();
    }
    return pdf.finish();
}

} // namespace

QSizeF pagePointSize(QSizeF pixels, uint32_t dpi) {
    if (dpi == 0) {
        return {};
    }
    auto side = [dpi](double px) {
        // Rounded up so the page is not smaller than its pixels: 2480 at 300 dpi is 595.2 points
        // and gives 596. Computing in double instead of float could change the result near a whole
        // point.
        return double(std::ceil(float(std::trunc(px)) / float(dpi) * 72.0f));
    };
    return QSizeF(side(pixels.width()), side(pixels.height()));
}

bool writeCompositePage(const std::string& target, QSizeF pagePixels, uint32_t dpi,
                        const std::vector<PlacedImage>& images) {
    if (dpi == 0 || pagePixels.isEmpty()) {
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // Beside the target so that rename works within one file system. The name is fixed, so pages
    // for the same folder must be written one at a time.
    const std::string temp = (folder / kTempName).string();
    // A leftover temporary file is emptied and reused, but a symbolic link under that name is
    // refused.
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // From here the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed by hand.
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    bool ok = writePage(f, pagePixels, dpi, images);
    // The order matters: buffered data goes to the system, then to disk, and only a complete,
    // closed file replaces the target. fclose comes first in its condition so that it runs after a
    // failure too.
    ok = std::fflush(f) == 0 && ok;
    ok = ok && ::fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace orv::wizmora

namespace orv::wizmora {

// Reads only the two size tags, so it also answers for images that openImage would refuse.
std::optional<QSizeF> tiffPixelSize(const std::string& path) {
    std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen(path.c_str(), "r"));
    uint32_t w = 0, h = 0;
    if (!t || !TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h)) {
        return std::nullopt;
    }
    return QSizeF(w, h);
}

} // namespace orv::wizmora
