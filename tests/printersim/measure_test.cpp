// The simulated printer's measuring model: jobs written by the project's
// own stand-in driver and measurement-job writer arrive on the raw job port;
// the block the printer serves is read back by the colour library.
#include "lmxcdl.h"
#include "measured_jobs.h"
#include "simPrinter.h"
#include "state_poll.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Rgb = std::array<uint8_t, 3>;
using printersim::reflectanceOf;

// Two charts: chart 1 of 3 x 2 slots with five patches, chart 2 of 2 x 2.
orv::test::PaintedPage page() {
    // Chart 1 has six slots but five colours, so one slot stays without a patch. Every call builds
    // the same page, which is what lets the print job, the measurement job and the expected values
    // agree.
    orv::test::PaintedPage p;
    p.charts = {
        {1, 0, 0, 3, 2, {{5, 200, 45}, {45, 45, 45}, {250, 0, 0}, {0, 250, 0}, {0, 0, 250}}},
        {2, 200, 10, 2, 2, {{20, 20, 20}, {100, 100, 100}, {200, 150, 100}, {255, 255, 255}}},
    };
    return p;
}

struct Measure : ::testing::Test {
    void SetUp() override {
        folder = orv::test::makeTempDir("measure");
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(31);
        // Port 0 leaves the choice of port to the system, so the number in use is read back from
        // the model once the printer has started. The job list is emptied so that queue() shows
        // only what a test sends.
        config.jobPort = 0;
        config.model.jobs.jobs.clear();
        config.model.device.state = 5;
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        printer->withModel([&](printersim::PrinterModel& m) { port = uint16_t(m.jobPort(true)); });
        ASSERT_GT(port, 0);
    }
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(orv::test::sendJobBytes(printer->address(), port, bytes));
        // Waits until as many job connections have ended as this fixture has opened. The count
        // runs over the printer's whole life, so it goes up with each send and is not reset
        // between cases. Without the wait, the next look at the model could come before the job
        // was handled.
        ASSERT_TRUE(printer->waitJobConnectionsEnded(++sent, 10000));
    }
    template <class F>
    auto model(F&& read) {
        // The result is made first and assigned inside the callback, so its type needs a default
        // constructor. Tests get a value of their own and hold no reference into the model after
        // withModel has returned.
        decltype(read(std::declval<printersim::PrinterModel&>())) out{};
        printer->withModel([&](printersim::PrinterModel& m) { out = read(m); });
        return out;
    }
    printersim::SimJobCompletion completion() {
        return model(
            [](printersim::PrinterModel& m) { return printersim::jobState(m).completion; });
    }
    std::vector<std::string> queue() {
        return model([](printersim::PrinterModel& m) {
            std::vector<std::string> names;
            for (const auto& j : printersim::jobState(m).jobs)
                names.push_back(j.name);
            return names;
        });
    }
    // Empty when the printer holds no colorimetry resource, which the tests take as nothing
    // measured.
    std::vector<uint8_t> block() {
        return model([](printersim::PrinterModel& m) {
            for (const auto& r : m.config().resources)
                if (r.id == printersim::kColorimetryResourceId)
                    return r.data;
            return std::vector<uint8_t>{};
        });
    }
    // A client's poll of the printer's state (Get2 of object 601, attribute
    // 282), which is what moves printing jobs on.
    void stateRead() {
        printer->withModel([](printersim::PrinterModel& m) {
            m.answer(printersim::test::stateReadRequest(), {});
        });
    }

    std::string folder;
    std::unique_ptr<printersim::SimPrinter> printer;
    uint16_t port = 0;
    size_t sent = 0;
};

TEST(SpectraModel, NeutralColoursAreFlatAndChannelsOwnTheirBands) {
    // A channel reaches 10000 at 250 and stays there up to 255, so 45 gives 45 / 250 x 10000 =
    // 1800. {100, 0, 200} gives 8000 at 400 nm from its blue and 4000 at 700 nm from its red. The
    // 31 values are 10 nm apart, which puts 400, 550 and 700 nm at indexes 0, 15 and 30.
    const struct {
        Rgb rgb;
        uint16_t at400, at550, at700;
    } cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{45, 45, 45}, 1800, 1800, 1800},
        {{250, 250, 250}, 10000, 10000, 10000},
        {{255, 255, 255}, 10000, 10000, 10000},
        {{250, 0, 0}, 0, 0, 10000},
        {{0, 250, 0}, 0, 10000, 0},
        {{0, 0, 250}, 10000, 0, 0},
        {{100, 0, 200}, 8000, 0, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rgb));
        const auto s = reflectanceOf(c.rgb[0], c.rgb[1], c.rgb[2]);
        EXPECT_EQ(s[0], c.at400);
        EXPECT_EQ(s[15], c.at550);
        EXPECT_EQ(s[30], c.at700);
        if (c.rgb[0] == c.rgb[1] && c.rgb[1] == c.rgb[2]) {
            for (uint16_t v : s)
                EXPECT_EQ(v, s[0]);
        }
    }
    // Between the channels' peaks the weights hand over in tenths.
    EXPECT_EQ(reflectanceOf(0, 250, 0)[10], 5000);
    // Index 20 is 600 nm, where full red has half its weight; index 10 in the check before it is
    // 500 nm, where full green has half of its own.
    EXPECT_EQ(reflectanceOf(250, 0, 0)[20], 5000);
}

// A print job, then a measurement job of two charts: both listed by the
// names in their packets with new handles, and the block read back by the
// colour library holds, per chart and patch, the model's spectrum of the
// colour printed there.
TEST_F(Measure, MeasuresThePrintedPatchesAndServesTheirSpectra) {
    // The print job has to come first: the measurement takes its colours from the page printed
    // before it, and without one it finds paper white.
    send(orv::test::printJobOf(page(), folder, "Lmx P Job 0"));
    EXPECT_EQ(completion().name, "Lmx P Job 0");
    EXPECT_EQ(completion().state, printersim::kJobCompleted);
    const uint32_t printHandle = completion().job;
    EXPECT_TRUE(block().empty()) << "a print job measures nothing";
    send(orv::test::measurementJobOf(page(), folder, "Lmx S Job 0"));
    EXPECT_EQ(completion().name, "Lmx S Job 0");
    EXPECT_NE(completion().job, printHandle);
    EXPECT_TRUE(queue().empty()) << "both completed at once";

    const auto jobs = printer->receivedJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].error, "");
    EXPECT_EQ(jobs[0].images, 1u);
    EXPECT_TRUE(jobs[1].measurement);
    std::vector<std::string> logged;
    for (const auto& e : printer->events())
        if (e.kind == printersim::SimEvent::Kind::JobReceived)
            logged.push_back(e.name);
    EXPECT_EQ(logged, (std::vector<std::string>{"Lmx P Job 0", "Lmx S Job 0"}));

    const std::vector<uint8_t> bin = block();
    ASSERT_FALSE(bin.empty());
    uint32_t count = 0;
    // A first call without a buffer gives the count, and the second fills a buffer of that size.
    // The spectra further down are read in the same two steps.
    ASSERT_EQ(LMXCDL_GetMChartIDList(bin.data(), nullptr, &count), LMXCDL_OK);
    std::vector<uint8_t> ids(count);
    ASSERT_EQ(LMXCDL_GetMChartIDList(bin.data(), ids.data(), &count), LMXCDL_OK);
    EXPECT_EQ(ids, (std::vector<uint8_t>{2, 1})) << "the chart printed last comes first";
    const auto directions = model([](printersim::PrinterModel& m) {
        std::vector<int> d;
        for (const auto& c : printersim::measureState(m).measured)
            d.push_back(c.direction);
        return d;
    });
    EXPECT_EQ(directions, (std::vector<int>{0, 1})) << "both row directions in use";
    // The temporary page lives for the whole loop, because the loop's reference to its charts
    // member extends its life.
    for (const auto& c : page().charts) {
        SCOPED_TRACE(int(c.number));
        uint32_t patches = 0, values = 0;
        ASSERT_EQ(LMXCDL_GetSpectrorefByMChartID(bin.data(), c.number, nullptr, &patches, &values,
                                                 nullptr),
                  LMXCDL_OK);
        ASSERT_EQ(patches, c.colours.size());
        // The library writes each spectrum through the values pointer of its record. The pointers
        // must therefore be set before the second call, and room must not be resized while the
        // records point into it.
        std::vector<std::vector<double>> room(patches, std::vector<double>(31));
        std::vector<cdlSPECTRO_REF> records(patches);
        for (uint32_t p = 0; p < patches; ++p)
            records[p].values = room[p].data();
        cdlSensorInfo sensor{};
        ASSERT_EQ(LMXCDL_GetSpectrorefByMChartID(bin.data(), c.number, records.data(), &patches,
                                                 &values, &sensor),
                  LMXCDL_OK);
        EXPECT_STREQ(sensor.instrument, "Simulated spectro");
        EXPECT_EQ(sensor.illumination, 2);
        EXPECT_EQ(sensor.observer, 1);
        EXPECT_EQ(sensor.filter, c.number == 2 ? 1 : 0);
        for (uint32_t p = 0; p < patches; ++p) {
            const auto want = reflectanceOf(c.colours[p][0], c.colours[p][1], c.colours[p][2]);
            // The comparison is exact: patch {45, 45, 45} has 1800 in each band and must come back
            // as the very double that 1800 / 10000.0 gives.
            for (size_t i = 0; i < 31; ++i)
                ASSERT_EQ(room[p][i], want[i] / 10000.0) << "patch " << p << " band " << i;
        }
    }
}

TEST_F(Measure, WithoutAPrintedPageEveryPatchIsPaperWhite) {
    send(orv::test::measurementJobOf(page(), folder, "Lmx S Job 0"));
    const auto measured =
        model([](printersim::PrinterModel& m) { return printersim::measureState(m).measured; });
    // SetUp starts a new printer for each test, so no page has been printed here. The size is
    // asserted first because the loops below would pass on an empty list.
    ASSERT_EQ(measured.size(), 2u);
    for (const auto& c : measured)
        for (const Rgb& rgb : c.printed)
            EXPECT_EQ(rgb, (Rgb{255, 255, 255}));
}

// What the printer does after a job, as the scenario sets it.
TEST_F(Measure, AfterAJobThePrinterDoesWhatItsSettingSays) {
    // Three state reads follow each job, one more than the longest print of two, so the Later
    // columns show the printer after it has settled. With a fault, the job is still listed and the
    // state still 7 by then. A cancelled job leaves the list without a completion. Bytes that are
    // not a job complete at once with state 0, even with two polls set. The completionState column
    // counts only where completedLater is true.
    const struct {
        const char* what;
        uint32_t polls;
        uint32_t fault;
        bool cancel;
        bool garbage;
        // after the job arrived / after three state reads
        std::vector<std::string> listedThen, listedLater;
        uint8_t stateThen, stateLater;
        bool completedThen, completedLater;
        uint8_t completionState;
        std::vector<uint32_t> detailLater;
    } cases[] = {
        // clang-format off
        {"completes at once", 0, 0, false, false, {}, {}, 5, 5, true, true, 1, {0x02000000}},
        {"prints for two state reads", 2, 0, false, false,
         {"Lmx S Job 0"}, {}, 7, 5, false, true, 1, {0x02000000}},
        {"cancelled while listed", 2, 0, true, false,
         {"Lmx S Job 0"}, {}, 7, 5, false, false, 0, {0x02000000}},
        {"measurement fault", 0, 0x038A0016, false, false,
         {"Lmx S Job 0"}, {"Lmx S Job 0"}, 7, 7, false, false, 0, {0x038A0016}},
        {"not a job", 2, 0, false, true, {}, {}, 5, 5, true, true, 0, {0x02000000}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one printer, so what the last one left is put back first: settings, job
        // list, completion, state and detail codes. The publish calls come after the fields are
        // set.
        printer->withModel([&](printersim::PrinterModel& m) {
            auto& st = printersim::measureState(m);
            st.printingPolls = c.polls;
            st.printingState = 7;
            st.measurementFaultCode = c.fault;
            st.printing.clear();
            m.config().device.state = 5;
            m.config().device.detailCodes = {0x02000000};
            printersim::jobState(m).jobs.clear();
            printersim::jobState(m).completion = {};
            printersim::publishJobState(m);
            printersim::publishDeviceState(m);
        });
        send(c.garbage ? std::vector<uint8_t>(100, 0x55)
                       : orv::test::measurementJobOf(page(), folder, "Lmx S Job 0"));
        // send() has waited for the connection to end, so the last received job is the one just
        // sent. Comparing handles then tells whether this very job completed.
        const uint32_t handle = printer->receivedJobs().back().handle;
        auto state = [&] {
            return model([](printersim::PrinterModel& m) { return m.config().device.state; });
        };
        EXPECT_EQ(queue(), c.listedThen);
        EXPECT_EQ(state(), c.stateThen);
        EXPECT_EQ(completion().job == handle, c.completedThen);
        // Cancelling is played by emptying the model's job list directly while the job is still
        // printing.
        if (c.cancel)
            printer->withModel(
                [&](printersim::PrinterModel& m) { printersim::jobState(m).jobs.clear(); });
        for (int i = 0; i < 3; ++i)
            stateRead();
        EXPECT_EQ(queue(), c.listedLater);
        EXPECT_EQ(state(), c.stateLater);
        EXPECT_EQ(completion().job == handle, c.completedLater);
        if (c.completedLater) {
            EXPECT_EQ(completion().state, c.completionState);
        }
        EXPECT_EQ(model([](printersim::PrinterModel& m) { return m.config().device.detailCodes; }),
                  c.detailLater);
        EXPECT_EQ(block().empty(), !(c.completedLater && !c.garbage));
        // The served block outlives its case. Left in place, the block of a finished measurement
        // would fail the next case that expects none, such as the cancelled one.
        printer->withModel([](printersim::PrinterModel& m) {
            std::erase_if(m.config().resources, [](const printersim::Resource& r) {
                return r.id == printersim::kColorimetryResourceId;
            });
        });
    }
}

} // namespace
