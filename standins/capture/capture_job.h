// The stand-in printer driver's job writer: renders a PDF and stores the
// printer job it would send (HRMP packets around a VOLQ raster stream) in a
// capture file, or deletes such a file. Capture names are checked against the
// driver's own folder, since they arrive as job options from any user.
#pragma once

#include <string>

namespace orv::standin {

// Capture settings taken from the job's options.
struct CaptureSettings {
    int dpi = 300;          // "Resolution"
    bool deepColor = false; // "ColorModel" RGB48
    std::string jobName = "print job";
};

// The capture folder named in the queue's PPD ("*OrvaneCaptureFolder"), or
// the machine's capture folder, where the wizard captures, when the PPD names
// none.
std::string captureFolderFromPpd(const std::string& ppdPath);

// The file name inside `folder` that `path` names, or "" unless `path` is
// `folder`/QVCA<digits>PJob<digits>_sendData.dat (leading slashes may repeat).
std::string captureNameIn(const std::string& folder, const std::string& path);

// Renders every page of `pdfPath` and writes the captured job as
// `folder`/`name` through a temporary file, fsync and rename. Returns ""
// or the reason it failed; a failure leaves no file behind.
std::string writeCapture(const std::string& pdfPath, const std::string& folder,
                         const std::string& name, const CaptureSettings& settings);

// Deletes `folder`/`name`; "" or the reason.
std::string deleteCapture(const std::string& folder, const std::string& name);

} // namespace orv::standin
