// One composite print page: chart images placed at pixel rectangles on a
// page measured in pixels at the layout's resolution, written as a one-page
// PDF whose media box is in whole points. The images go in unchanged
// (8-bit RGB or CMYK samples, lossless), streamed row by row.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace orv::wizmora {

struct PlacedImage {
    QRectF rect;      // pixels, y down from the top of the page
    std::string path; // an uncompressed or LZW TIFF of 8-bit RGB or CMYK samples
};

// The page size in points of a page of `pixels` at `dpi`: each side
// truncated to whole pixels, then rounded up to whole points.
QSizeF pagePointSize(QSizeF pixels, uint32_t dpi);

// Writes the page to `target` through a temporary file in its folder; false
// (and no file left) when an image cannot be read or the file not written.
bool writeCompositePage(const std::string& target, QSizeF pagePixels, uint32_t dpi,
                        const std::vector<PlacedImage>& images);

} // namespace orv::wizmora

namespace orv::wizmora {

// The pixel width and height of a TIFF image; nothing when it cannot be read.
std::optional<QSizeF> tiffPixelSize(const std::string& path);

} // namespace orv::wizmora
