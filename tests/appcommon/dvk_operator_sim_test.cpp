// The device operator over the real printer controller plug-in of this
// build, loaded from the wizard's plug-ins folder, against a simulated
// printer: identity, the colorimetry block fetched and checked, a job sent in
// blocks in measurement mode, and a job that cannot be sent reported as such.

#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_dvk_operator.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orv::app;

namespace {

const std::string kPontrel = ORVANE_TEST_PONTREL;
const std::string kBrisol = ORVANE_TEST_BRISOL;

// The resource the printer serves its measured colorimetry as.
constexpr uint32_t kColorimetryResource = 0x100000;

// A colorimetry block: the 37-byte header, then one chart of `columns` × 1
// patches of 62 bytes, patch i holding reflectance (i + 1) / 10 at every
// wavelength; `cut` bytes are taken off its end.
std::vector<uint8_t> colorimetryBlock(uint8_t chartId, uint8_t columns, size_t cut = 0) {
    const uint32_t bytesPerPatch = 62;
    const uint32_t length = 16 + columns * bytesPerPatch;
    std::vector<uint8_t> b(37 + 5 + length, 0);
    b[0] = 1; // format
    b[1] = 1; // one chart
    std::memcpy(b.data() + 2, "SIM-SPECTRO", 11);
    uint8_t* rec = b.data() + 37;
    rec[0] = chartId;
    for (int i = 0; i < 4; ++i) {
        rec[1 + i] = uint8_t(length >> (24 - 8 * i));
    }
    rec[8] = columns;  // patch count
    rec[10] = columns; // columns
    rec[12] = 1;       // rows
    rec[14] = 1;       // illumination
    rec[15] = 2;       // observer
    rec[20] = bytesPerPatch;
    for (uint8_t i = 0; i < columns; ++i) {
        const uint16_t value = uint16_t((i + 1) * 1000);
        for (uint32_t v = 0; v < bytesPerPatch / 2; ++v) {
            rec[21 + i * bytesPerPatch + 2 * v] = uint8_t(value >> 8);
            rec[21 + i * bytesPerPatch + 2 * v + 1] = uint8_t(value);
        }
    }
    b.resize(b.size() - cut);
    return b;
}

struct RealPlugIn : ::testing::Test {
    static void SetUpTestSuite() { loaded = BDLWRAP_initProcAddressFromBunlde(kPontrel); }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    // Starts the printer serving `colorimetry` and makes an operator for it.
    void start(const std::vector<uint8_t>& colorimetry) {
        ASSERT_TRUE(loaded) << "the printer controller plug-in binds all its exports";
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(5);
        config.model.resources.push_back({kColorimetryResource, colorimetry, 700});
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = DVKOperator::create();
        ASSERT_TRUE(op);
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
    }

    void TearDown() override {
        op.reset();
        if (printer) {
            printer->stop();
        }
    }

    static inline bool loaded = false;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<DVKOperator> op;
};

TEST_F(RealPlugIn, PrinterZeroIsTheSimulatedPrinter) {
    ASSERT_NO_FATAL_FAILURE(start(colorimetryBlock(1, 2)));
    EXPECT_TRUE(op->isAddressCreated());
    EXPECT_EQ(op->printerConnectionName(), orv::test::loopbackAddress(5));
    EXPECT_EQ(op->printerInterfaceType(), kPrinterInterfaceIPv4);
    EXPECT_EQ(op->executeAdminOpen(), kPrinterResultSuccess);
    EXPECT_EQ(op->executeAdminClose(), kPrinterResultSuccess);
    op->printerAddressDispose();
    EXPECT_FALSE(op->isAddressCreated());
}

TEST_F(RealPlugIn, ColorimetryBlockIsFetchedWhole) {
    const auto block = colorimetryBlock(7, 40);
    ASSERT_NO_FATAL_FAILURE(start(block));
    const void* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(op->ColorVerifyData(&data, &size, true), kPrinterResultSuccess);
    ASSERT_EQ(size, static_cast<int32_t>(block.size())) << "fetched over several chunks";
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, block.data(), block.size()), 0);

    // The colour data plug-in reads the charts out of the block as handed on.
    ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(kBrisol));
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t charts = 0;
    ASSERT_EQ(LMXCDLWRAP_GetMChartIDList(bytes, nullptr, &charts), 0u);
    ASSERT_EQ(charts, 1u);
    uint8_t id = 0;
    ASSERT_EQ(LMXCDLWRAP_GetMChartIDList(bytes, &id, &charts), 0u);
    EXPECT_EQ(id, 7);
    uint32_t patches = 0, values = 0;
    ASSERT_EQ(LMXCDLWRAP_GetSpectrorefByMChartID(bytes, id, nullptr, &patches, &values, nullptr),
              0u);
    ASSERT_EQ(patches, 40u);
    ASSERT_EQ(values, 31u);
    std::vector<std::vector<double>> spectra(patches, std::vector<double>(values));
    std::vector<cdlSPECTRO_REF> records(patches);
    for (uint32_t i = 0; i < patches; ++i) {
        records[i].values = spectra[i].data();
    }
    cdlSensorInfo sensor{};
    ASSERT_EQ(
        LMXCDLWRAP_GetSpectrorefByMChartID(bytes, id, records.data(), &patches, &values, &sensor),
        0u);
    EXPECT_DOUBLE_EQ(spectra[0][0], 0.1);
    EXPECT_DOUBLE_EQ(spectra[39][30], 4.0);
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    op->disposeVerifyDataOfPrinter();
}

TEST_F(RealPlugIn, ColorimetryBlockWhoseRecordRunsPastItIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start(colorimetryBlock(7, 40, 10)));
    const void* data = reinterpret_cast<const void*>(1);
    int32_t size = -1;
    EXPECT_EQ(op->ColorVerifyData(&data, &size, true), DVKOperator::kColorimetryMalformed);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(RealPlugIn, JobWithoutMeasurementPortIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(start(colorimetryBlock(1, 2)));
    const std::string path = orv::test::makeTempDir("job") + "/job.prn";
    std::ofstream(path, std::ios::binary) << std::string(5000, 'J');
    JobSendTuning tuning;
    tuning.oneTimeSize = 1000;
    int pauses = 0;
    const PrinterResultCode rc = op->jobSend(path, tuning, [&](uint32_t) { ++pauses; });
    EXPECT_EQ(rc, kPrinterResultNoConnection) << "no measurement mode, no job connection";
    EXPECT_EQ(pauses, 0) << "the first failing block ends the send";
}

TEST_F(RealPlugIn, JobIsSentInBlocksInMeasurementMode) {
    ASSERT_NO_FATAL_FAILURE(start(colorimetryBlock(1, 2)));
    int32_t result = 0;
    ASSERT_EQ(op->ChangeMode(true, &result, true), kPrinterResultSuccess);
    ASSERT_EQ(result, 1) << "measurement mode on";

    // A job of three and a bit blocks, each byte telling its position.
    std::vector<uint8_t> job(3 * 65535 + 1000);
    for (size_t i = 0; i < job.size(); ++i) {
        job[i] = uint8_t(i * 7 + i / 256);
    }
    const std::string path = orv::test::makeTempDir("job") + "/job.prn";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(job.data()), std::streamsize(job.size()));
    int pauses = 0;
    EXPECT_EQ(op->jobSend(path, JobSendTuning{}, [&](uint32_t) { ++pauses; }),
              kPrinterResultSuccess);
    EXPECT_EQ(pauses, 4);
    // The last block closes the job connection; wait for the printer to see it end.
    for (int i = 0; i < 200 && printer->jobConnectionsEnded() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(printer->jobConnectionsAccepted(), 1u);
    EXPECT_EQ(printer->jobConnectionsEnded(), 1u);
    EXPECT_EQ(printer->jobBytes(), job);

    EXPECT_EQ(op->ChangeMode(false, &result, true), kPrinterResultSuccess);
    EXPECT_EQ(result, 1) << "measurement mode off";
}

} // namespace
