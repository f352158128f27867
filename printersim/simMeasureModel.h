// The simulated printer's measuring model: what happens to a job that
// arrives on the raw job port, and what the spectrophotometer reports.
//
// Every job connection is one job. When its sender closes it, the printer
// decodes the job packets and the VOLQ stream inside them, gives the job a
// new handle and keeps it under the name its packets carry.
//
//   A print job (a stream with raster images) is kept as the printer's last
//   printed page.
//   A measurement job (a stream with a measurement instruction block) is
//   measured on that page: every chart record of the block names where its
//   patch grid lies, and every patch is sampled once, at its centre.
//
// Where the patches lie. Chart x and y count pixels of the printed page from
// the printable origin, which lies the measurement job's page margins (PJL
// LEFTMARGIN and TOPMARGIN, tenths of a millimetre, converted at the
// print's raster resolution and rounded down) in from the page's top left
// corner. The patch grid begins a side bar's width right of chart x (half a
// patch width, 1 for a patch one pixel wide) and at chart y; patch (row r,
// column c) has its centre at
//     x = origin x + chart x + bar + c * patch width + patch width / 2
//     y = origin y + chart y + r * patch height + patch height / 2
// (integer divisions). A pixel the print never set reads as 0; with no page
// printed yet every patch reads as paper white (255, 255, 255).
//
// The spectra model. A printed colour (R, G, B, 8 bits each; a one-plane
// print is grey) becomes a reflectance spectrum of 31 values, 400 to 700 nm
// in 10 nm steps, in the block's raw unit (reflectance x 10000):
//     level(v) = min(10000, 40 * v)        (v = 250 and above is paper white)
//     for band i (0 .. 30):
//       wB = clamp(15 - i, 0, 10), wR = clamp(i - 15, 0, 10), wG = 10 - wB - wR
//       raw(i) = (wB * level(B) + wG * level(G) + wR * level(R) + 5) / 10
// Blue dominates the short wavelengths, green the middle and red the long
// ones; the weights of every band sum to 10, so a neutral colour (R = G = B)
// gives a flat spectrum of exactly level(R): printed 45 is 0.1800.
//
// The block. One colorimetry block per measurement job, served as the
// colorimetry resource (0x100000) once the job has completed, replacing the
// one before: the header from the state below, then one chart record per
// chart of the job, the chart the job named last first. Charts with an odd
// number are stored with their rows top to bottom (direction 0), charts
// with an even number bottom to top (direction 1), as a head that measures
// down one chart and back up the next would. Illumination, observer and
// filter come from the chart's light source, observer and UV-cut bytes.
//
// After a job. With `printingPolls` 0 (the default) a job completes as soon
// as it has arrived and the printer stays as it was (idle, for a printer that
// was idle): the completion record names the job with state 1 and a new
// handle. Otherwise the job is listed in the print queue, with
// `printingJobState`, for that many reads of the printer's state, during
// which the printer reports `printingState` (0: leaves its state alone);
// then it leaves the queue and completes. A job cancelled while it is listed
// never completes. With `measurementFaultCode` set, a measurement job never
// completes: it stays listed, the printer reports `printingState` and that
// detail code instead. A job the printer
// cannot decode completes at once with state 0 (not printed).
#pragma once

#include "simJobModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::sim::jobs {
struct DecodedJob;
struct VolqDocument;
} // namespace orv::sim::jobs

namespace printersim {

class PrinterModel;

// The resource id the colorimetry block is served under.
constexpr uint32_t kColorimetryResourceId = 0x100000;
// Bands of a spectrum (400 to 700 nm, 10 nm apart).
constexpr size_t kSpectrumBands = 31;
// Completion states the measuring model reports.
constexpr uint8_t kJobCompleted = 1;
constexpr uint8_t kJobNotPrinted = 0;
// The most patches one chart may ask the printer to measure.
constexpr uint32_t kMaxChartPatches = 1u << 20;

// The reflectance spectrum (raw, x 10000) of a printed colour.
std::array<uint16_t, kSpectrumBands> reflectanceOf(uint8_t r, uint8_t g, uint8_t b);

// A job as the printer received it.
struct ReceivedJob {
    uint32_t handle = 0;
    std::string name; // bytes as sent
    uint16_t nameCharset = 3;
    size_t bytes = 0;
    bool measurement = false; // it carried a measurement instruction block
    size_t images = 0;        // raster images it printed
    std::string error;        // why it could not be decoded; "" when it could
};

// One chart as the printer measured it.
struct MeasuredChart {
    uint8_t number = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint32_t patchCount = 0;
    uint8_t direction = 0;
    // The printed colour at each patch centre, grid position by grid
    // position (row after row from the top, columns × rows).
    std::vector<std::array<uint8_t, 3>> printed;
};

struct MeasureModelState {
    // After a job (see above).
    uint32_t printingPolls = 0;
    uint8_t printingJobState = 7;
    uint8_t printingState = 0;
    uint32_t measurementFaultCode = 0;
    // The colorimetry block's header.
    std::string instrument = "Simulated spectro";
    uint8_t backing = 1;
    uint8_t temperature = 23;
    uint8_t humidity = 45;
    // The next job handle given out.
    uint32_t nextHandle = 0x7001;

    // What happened, in order (read by tests).
    std::vector<ReceivedJob> received;
    std::vector<MeasuredChart> measured;
    size_t blocksServed = 0;

    // The last printed page's stream.
    std::shared_ptr<const orv::sim::jobs::VolqDocument> lastPrint;
    // Jobs listed while they print.
    struct Printing {
        uint32_t handle = 0;
        uint32_t pollsLeft = 0;
        bool held = false; // a measurement fault keeps it for good
        SimJobCompletion completion;
        std::vector<uint8_t> block; // served when it completes; empty: none
    };
    std::vector<Printing> printing;
    uint8_t stateBeforePrinting = 0;
};

// The model's measuring state (lives in its configuration).
MeasureModelState& measureState(PrinterModel& model);

// A job connection's bytes, decoded without the printer's lock.
struct JobArrival {
    size_t bytes = 0;
    std::shared_ptr<orv::sim::jobs::DecodedJob> job; // null when not decodable
    std::string error;
};
JobArrival decodeArrival(const std::vector<uint8_t>& bytes);

// Takes a decoded job into the printer (under its lock): lists, prints,
// measures or completes it as above. Answers what was received.
ReceivedJob acceptJob(PrinterModel& model, const JobArrival& arrival);

// A read of the printer's state is being answered: printing jobs move on.
void noteMeasureStateRead(PrinterModel& model);

} // namespace printersim
