// The PPD of one print queue of the stand-in printer driver, made when the
// queue is set up: the driver's PPD template (orvane-capture.ppd.in) with
// the filter, the capture folder and the printer model of that queue.
#pragma once

#include <string>

namespace orv::capture {

// The model a queue names when none is given: a shipped printer model.
inline constexpr const char kDefaultQueueModel[] = "Lmx T7200";

struct CaptureQueuePpd {
    std::string filter;        // file name of the filter in the scheduler's filter folder
    std::string captureFolder; // where the filter writes its capture files
    std::string model;         // printer model ("Lmx S5400"); empty for kDefaultQueueModel
};

// The template `templateText` with every placeholder filled; the queue's
// make-and-model becomes "Orvane <model> (CUPS)". Empty when a value holds a
// double quote or a line break (it would end the PPD string it goes into)
// or the template lacks a placeholder.
std::string captureQueuePpd(const std::string& templateText, const CaptureQueuePpd& queue);

} // namespace orv::capture
