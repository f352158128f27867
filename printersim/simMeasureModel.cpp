// The simulated printer's measuring model (see simMeasureModel.h for the
// placement rule, the spectra model and the block it serves).

#include "simMeasureModel.h"

#include "jobDecode.h"
#include "simModel.h"
#include "simSpectrobin.h"

#include <algorithm>
#include <cstdlib>

namespace printersim {

namespace {

using orv::sim::jobs::DecodedJob;
using orv::sim::jobs::MeasurementBlock;
using orv::sim::jobs::MeasurementChart;
using orv::sim::jobs::RasterImage;
using orv::sim::jobs::VolqDocument;

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kPaperWhite = {255, 255, 255};

// The product reaches the cap at v = 250, so 250 to 255 all give 10000, while 249 gives 9960.
uint32_t level(uint8_t v) {
    return std::min<uint32_t>(10000, 40u * v);
}

// A PJL SET value as a number (0 when absent or not a number).
long pjlNumber(const VolqDocument& doc, const char* key) {
    // strtol stops at the first character that is no digit, so a value of 12.5 counts as 12.
    const std::string* value = doc.pjl(key);
    return value ? std::strtol(value->c_str(), nullptr, 10) : 0;
}

// The printed colour at a page pixel of the last print.
Rgb pixelAt(const VolqDocument* page, int64_t x, int64_t y) {
    if (page == nullptr) {
        return kPaperWhite;
    }
    // The first image whose height covers y decides the colour. Later images are not consulted,
    // even when x lies outside this one.
    for (const RasterImage& image : page->images) {
        const int64_t rowY = y - image.capY;
        if (rowY < 0 || rowY >= image.height) {
            continue;
        }
        // The binary search needs the rows in ascending y. Rows may be missing, so the row found
        // still has to be compared with the wanted y.
        auto row = std::lower_bound(
            image.rows.begin(), image.rows.end(), rowY,
            [](const orv::sim::jobs::RasterRow& r, int64_t wanted) { return r.y < wanted; });
        Rgb out = {0, 0, 0};
        if (row == image.rows.end() || row->y != rowY) {
            return out;
        }
        const int64_t column = x - image.capX;
        // A missing plane or a column outside the plane reads as 0. The sign is tested before the
        // cast, since a negative column would turn into a huge index.
        auto byteOf = [&](size_t plane) -> uint8_t {
            if (plane >= row->planes.size() || column < 0 ||
                size_t(column) >= row->planes[plane].size()) {
                return 0;
            }
            return row->planes[plane][size_t(column)];
        };
        // With fewer than three planes, plane 0 supplies all three channels and a second plane is
        // ignored.
        if (row->planes.size() < 3) {
            out.fill(byteOf(0));
        } else {
            out = {byteOf(0), byteOf(1), byteOf(2)};
        }
        return out;
    }
    return {0, 0, 0};
}

// Samples every patch centre of one chart on the last print.
MeasuredChart measureChart(const VolqDocument* page, const VolqDocument& job,
                           const MeasurementChart& chart) {
    MeasuredChart out;
    out.number = chart.number;
    out.columns = chart.columns;
    out.rows = chart.rows;
    out.patchCount = chart.patchCount;
    out.direction = chart.number % 2 == 1 ? 0 : 1;
    int64_t originX = 0, originY = 0;
    if (page != nullptr && !page->images.empty()) {
        const RasterImage& first = page->images.front();
        // There are 254 tenths of a millimetre to the inch: a margin of 50 at 600 dpi gives 50 *
        // 600 / 254 = 118 pixels. The margins come from the measurement job, but the resolution is
        // that of the printed page.
        originX = pjlNumber(job, "LEFTMARGIN") * first.resolutionX / 254;
        originY = pjlNumber(job, "TOPMARGIN") * first.resolutionY / 254;
    }
    const int64_t pw = chart.patchWidth, ph = chart.patchHeight;
    const int64_t bar = pw == 1 ? 1 : pw / 2;
    out.printed.reserve(size_t(chart.columns) * chart.rows);
    for (int64_t r = 0; r < chart.rows; ++r) {
        for (int64_t c = 0; c < chart.columns; ++c) {
            // With origin 0, chart x 10 and patches 20 wide, the bar is 10 and column 2 is sampled
            // at 10 + 10 + 40 + 10 = 70.
            out.printed.push_back(pixelAt(page, originX + chart.x + bar + c * pw + pw / 2,
                                          originY + chart.y + r * ph + ph / 2));
        }
    }
    return out;
}

// The colorimetry block of one measurement job's charts.
std::vector<uint8_t> blockOf(const MeasureModelState& st, const MeasurementBlock& block,
                             const std::vector<MeasuredChart>& charts) {
    Spectrobin bin;
    bin.instrument = st.instrument;
    bin.backing = st.backing;
    bin.temperature = st.temperature;
    bin.humidity = st.humidity;
    // Counting down puts the last chart first. The same index serves both lists because acceptJob
    // measures one chart per record, in block order.
    for (size_t i = charts.size(); i-- > 0;) {
        const MeasuredChart& m = charts[i];
        const MeasurementChart& asked = block.charts[i];
        SpectrobinChart chart;
        chart.id = m.number;
        chart.columns = m.columns;
        chart.rows = m.rows;
        // A record may name more patches than its grid holds, so the count is cut to the grid
        // size.
        chart.patchCount = std::min<uint32_t>(m.patchCount, uint32_t(m.columns) * m.rows);
        chart.illumination = asked.lightSource;
        chart.observer = asked.observer;
        chart.filter = asked.uvCut;
        chart.direction = m.direction;
        // Storage order: row after row, from the bottom with direction 1.
        for (uint32_t s = 0; s < uint32_t(m.columns) * m.rows; ++s) {
            uint32_t row = s / m.columns, column = s % m.columns;
            // Only the row order turns round; columns still run left to right. With 4 columns and
            // 3 rows, s = 0 takes row 2, column 0, which is index 8 of the printed colours.
            if (m.direction == 1) {
                row = m.rows - 1 - row;
            }
            const Rgb& rgb = m.printed[size_t(row) * m.columns + column];
            auto spectrum = reflectanceOf(rgb[0], rgb[1], rgb[2]);
            chart.patches.emplace_back(spectrum.begin(), spectrum.end());
        }
        bin.charts.push_back(std::move(chart));
    }
    return buildSpectrobin(bin);
}

void serveBlock(PrinterModel& model, std::vector<uint8_t> block) {
    auto& resources = model.config().resources;
    // The former block has to go first: AcquireResource answers with the first resource that has
    // the id, so an older entry would hide the new one.
    std::erase_if(resources, [](const Resource& r) { return r.id == kColorimetryResourceId; });
    Resource resource;
    resource.id = kColorimetryResourceId;
    resource.data = std::move(block);
    resources.push_back(std::move(resource));
    ++measureState(model).blocksServed;
}

// A job ends: its completion record, and its block when it measured.
void complete(PrinterModel& model, MeasureModelState::Printing&& job) {
    // Print jobs and refused jobs have no block, so the block served before them stays available.
    if (!job.block.empty()) {
        serveBlock(model, std::move(job.block));
    }
    jobState(model).completion = job.completion;
}

void setPrinterState(PrinterModel& model, uint8_t state) {
    model.config().device.state = state;
    publishDeviceState(model);
}

} // namespace

std::array<uint16_t, kSpectrumBands> reflectanceOf(uint8_t r, uint8_t g, uint8_t b) {
    std::array<uint16_t, kSpectrumBands> out{};
    for (uint32_t i = 0; i < kSpectrumBands; ++i) {
        // The index is made signed so that the differences can fall below 0 before clamping. Blue
        // and red never both have weight, which keeps wG within 0 to 10. Band 10 has wB = 5 and wG
        // = 5, so blue 45 and green 0 give (5 * 1800 + 5) / 10 = 900; the added 5 rounds to
        // nearest.
        const uint32_t wB = uint32_t(std::clamp(15 - int(i), 0, 10));
        const uint32_t wR = uint32_t(std::clamp(int(i) - 15, 0, 10));
        const uint32_t wG = 10 - wB - wR;
        out[i] = uint16_t((wB * level(b) + wG * level(g) + wR * level(r) + 5) / 10);
    }
    return out;
}

MeasureModelState& measureState(PrinterModel& model) {
    return model.config().measure;
}

JobArrival decodeArrival(const std::vector<uint8_t>& bytes) {
    JobArrival arrival;
    arrival.bytes = bytes.size();
    auto job = std::make_shared<DecodedJob>();
    if (orv::sim::jobs::decodeJob(bytes.data(), bytes.size(), job.get(), &arrival.error)) {
        arrival.job = std::move(job);
    } else if (arrival.error.empty()) {
        // acceptJob tells failure by a non-empty error, so a decoder that fails without a text
        // still needs one here.
        arrival.error = "job not readable";
    }
    return arrival;
}

ReceivedJob acceptJob(PrinterModel& model, const JobArrival& arrival) {
    MeasureModelState& st = measureState(model);
    ReceivedJob received;
    // Refused jobs use up a handle too, so each arrival can be told apart in the completion
    // record.
    received.handle = st.nextHandle++;
    received.bytes = arrival.bytes;
    received.error = arrival.error;
    MeasureModelState::Printing job;
    job.handle = received.handle;
    job.completion.job = received.handle;
    if (arrival.job) {
        if (auto name = arrival.job->packets.jobName()) {
            received.name.assign(name->raw.begin(), name->raw.end());
            received.nameCharset = name->charset;
        }
        const VolqDocument& doc = arrival.job->volq;
        received.images = doc.images.size();
        if (doc.measurement) {
            for (const auto& chart : doc.measurement->charts) {
                // One oversized chart refuses the whole job before anything is sampled. The
                // product is formed in 64 bits so that it cannot wrap below the limit: 1024 by
                // 1024 patches pass, 1024 by 1025 do not.
                if (uint64_t(chart.columns) * chart.rows > kMaxChartPatches) {
                    received.error = "chart with more patches than the printer measures";
                }
            }
        }
    }
    job.completion.name = received.name;
    job.completion.nameCharset = received.nameCharset;
    job.completion.state = received.error.empty() ? kJobCompleted : kJobNotPrinted;
    st.received.push_back(received);
    // Past this return the decoded job is present, because decodeArrival sets an error whenever it
    // leaves the job null.
    if (!received.error.empty()) {
        complete(model, std::move(job));
        return received;
    }

    const VolqDocument& doc = arrival.job->volq;
    // A stream with both a measurement block and images is only measured and does not become the
    // last print.
    if (doc.measurement) {
        received.measurement = true;
        // The history already holds its own copy of the record, so the flag is set in both.
        st.received.back().measurement = true;
        std::vector<MeasuredChart> charts;
        for (const auto& chart : doc.measurement->charts) {
            // Sampling happens on arrival, even if completion comes later, so a page printed while
            // this job is listed does not change its block.
            charts.push_back(measureChart(st.lastPrint.get(), doc, chart));
        }
        st.measured.insert(st.measured.end(), charts.begin(), charts.end());
        job.block = blockOf(st, *doc.measurement, charts);
    } else if (!doc.images.empty()) {
        // The page stays as long as the decoded job does.
        st.lastPrint = std::shared_ptr<const VolqDocument>(arrival.job, &arrival.job->volq);
    }

    const bool fault = received.measurement && st.measurementFaultCode != 0;
    if (st.printingPolls == 0 && !fault) {
        complete(model, std::move(job));
        return received;
    }
    SimJob listed;
    listed.id = received.handle;
    listed.name = received.name;
    listed.nameCharset = received.nameCharset;
    listed.status = st.printingJobState;
    // Sizes beyond 32 bits are reported as the largest 32-bit value instead of wrapping.
    listed.dataSize = uint32_t(std::min<size_t>(received.bytes, UINT32_MAX));
    jobState(model).jobs.push_back(listed);
    publishJobState(model);
    job.pollsLeft = st.printingPolls;
    job.held = fault;
    // Only the first of several overlapping jobs saves the state. A later one would save
    // printingState itself, and the printer would never return to its earlier state.
    if (st.printing.empty()) {
        st.stateBeforePrinting = model.config().device.state;
    }
    st.printing.push_back(std::move(job));
    if (fault) {
        model.config().device.detailCodes = {st.measurementFaultCode};
        model.config().device.primaryCode.reset();
        publishDeviceState(model);
    }
    if (st.printingState != 0) {
        setPrinterState(model, st.printingState);
    }
    return received;
}

// PrinterModel::answer calls this before it builds the reply, so the read that ends a job already
// reports the result. With printingPolls 3, two reads count down and the third completes the job.
void noteMeasureStateRead(PrinterModel& model) {
    MeasureModelState& st = measureState(model);
    if (st.printing.empty()) {
        return;
    }
    JobModelState& jobs = jobState(model);
    std::vector<MeasureModelState::Printing> done;
    std::erase_if(st.printing, [&](MeasureModelState::Printing& p) {
        // This test comes before the held test, so a job kept by a fault can still be cancelled.
        if (!findJob(jobs, p.handle)) {
            return true; // cancelled: it never completes
        }
        // The test for a count above 0 keeps the unsigned counter from wrapping.
        if (p.held || (p.pollsLeft > 0 && --p.pollsLeft > 0)) {
            return false;
        }
        done.push_back(std::move(p));
        return true;
    });
    // Jobs finishing on the same read complete in order of arrival, so the last one's completion
    // record remains.
    for (auto& p : done) {
        std::erase_if(jobs.jobs, [&](const SimJob& j) { return j.id == p.handle; });
        complete(model, std::move(p));
    }
    if (!done.empty()) {
        publishJobState(model);
    }
    // Cancelling the last listed job restores the state as well. With printingState 0 the state
    // was never changed here, so it is left alone.
    if (st.printing.empty() && st.printingState != 0) {
        setPrinterState(model, st.stateBeforePrinting);
    }
}

} // namespace printersim
