// The maker's print queues as the private scheduler lists them: a queue of
// the stand-in driver names a shipped printer model and a simulated printer
// on this test's loopback network, and is found with its names, its device
// URI and the shipped settings of its model; a queue of another maker on the
// same scheduler is not.
#include "ac_param_manager.h"
#include "run_printer_data.h"
#include "simPrinter.h"
#include "standin_queue.h"
#include "suite_bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

TEST(PrinterQueues, TheMakersLocalQueueNamesAShippedModelAndASimulatedPrinter) {
    ORV_REQUIRE_SERVICE("cupsd");
    ASSERT_TRUE(orv::test::ensureCupsBackend("lpd"));
    printersim::PrinterConfig config;
    config.address = orv::test::loopbackAddress(2);
    config.model.device.modelName = "Orvane Lmx T7200";
    printersim::SimPrinter printer(config);
    std::string error;
    ASSERT_TRUE(printer.start(&error)) << error;
    const std::string uri = "lpd://" + printer.address() + "/";

    const std::string tag = std::to_string(getpid());
    orv::test::StandinQueueOptions makersOptions;
    makersOptions.description = "Big Roll";
    makersOptions.deviceUri = uri;
    makersOptions.model = "Lmx T7200";
    const orv::test::StandinQueue makers("orvane_lmx_" + tag, makersOptions);
    ASSERT_TRUE(makers.ok()) << makers.error();
    orv::test::StandinQueueOptions otherOptions;
    otherOptions.deviceUri = uri;
    otherOptions.nickName = "Other Laser 5 (CUPS)";
    const orv::test::StandinQueue other("other_laser_" + tag, otherOptions);
    ASSERT_TRUE(other.ok()) << other.error();

    const orv::wizmora::PrinterDataManager printers;
    EXPECT_EQ(printers.PrinterName(makers.name()), "Big Roll");
    EXPECT_EQ(printers.DeviceURI(makers.name()), uri);
    EXPECT_EQ(printers.PrinterLongName(makers.name()), "Orvane Lmx T7200");
    EXPECT_EQ(printers.PrinterParamKeyName(makers.name()), "Lmx T7200");
    EXPECT_EQ(printers.PrinterNameForMainUI(makers.name()), "Lmx T7200 (" + makers.name() + ")");
    EXPECT_FALSE(printers.PrinterName(other.name()));
    EXPECT_FALSE(printers.PrinterName("no_such_queue"));

    // The wizard finds the queue's model among the shipped ones.
    std::string why;
    ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Wizard, &why)) << why;
    const orv::app::ExternalParamManager params;
    const auto shipped = params.QVCATargetPrinters();
    EXPECT_NE(
        std::find(shipped.begin(), shipped.end(), *printers.PrinterParamKeyName(makers.name())),
        shipped.end());
    EXPECT_EQ(params.printerGroupIndexFromPrinterName(*printers.PrinterLongName(makers.name())), 1);
    orv::test::stopUsingSuiteProgram();
}

} // namespace
