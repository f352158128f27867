// The companions' command lines: what the console builds is what the wizard
// and the runner read back, in the exact forms they accept.

#include "ac_companion_arguments.h"

#include <gtest/gtest.h>

using namespace orv::app;

namespace {

// Feeds what wizardArguments and runnerArguments build into the matching parsers and compares the
// result field by field, after pinning the literal option order in between. The builders return
// just the options, while the parsers expect the program path as the first element, so the tests
// put kProgram in front before parsing.
const QString kProgram = "/suite/Companion";

TEST(CompanionArguments, WizardLineRoundTrips) {
    for (bool chart : {true, false}) {
        const QStringList args = wizardArguments({"P-7", "Lab 2", chart});
        EXPECT_EQ(QStringList({"-f", "P-7", "-m", chart ? "m" : "v", "-l", "Lab 2"}), args);
        const auto back = parseWizardArguments(QStringList{kProgram} + args);
        ASSERT_TRUE(back);
        EXPECT_EQ("P-7", back->printerId);
        EXPECT_EQ("Lab 2", back->location);
        EXPECT_EQ(chart, back->chart);
    }
    // Each row departs from an accepted line in one place: a mode letter other than m or v, a
    // capital -L, a location option with no value, or a list that begins at the options.
    const QStringList refused[] = {
        {kProgram, "-f", "P-7", "-m", "x", "-l", "Lab 2"},
        {kProgram, "-f", "P-7", "-m", "m", "-L", "Lab 2"},
        {kProgram, "-f", "P-7", "-m", "m", "-l"},
        {"-f", "P-7", "-m", "m", "-l", "Lab 2"}, // no program path
    };
    for (const QStringList& args : refused) {
        EXPECT_FALSE(parseWizardArguments(args)) << args.join(' ').toStdString();
    }
}

TEST(CompanionArguments, RunnerLineRoundTrips) {
    const RunnerCommandLine line{"P-7", "IPv4", "127.0.0.9", "SN-0042", "Orvane Model A",
                                 false, false,  "19"};
    const QStringList args = runnerArguments(line);
    EXPECT_EQ(QStringList({"-id", "P-7", "-type", "IPv4", "-name", "127.0.0.9", "-serial",
                           "SN-0042", "-devmodel", "Orvane Model A", "-mode", "col", "-group", "lg",
                           "-paper", "19"}),
              args);
    const auto back = parseRunnerArguments(QStringList{kProgram} + args);
    ASSERT_TRUE(back);
    EXPECT_EQ(line.printerId, back->printerId);
    EXPECT_EQ(line.connectionType, back->connectionType);
    EXPECT_EQ(line.connectionName, back->connectionName);
    EXPECT_EQ(line.serialNumber, back->serialNumber);
    EXPECT_EQ(line.deviceModel, back->deviceModel);
    EXPECT_FALSE(back->calibration);
    EXPECT_FALSE(back->standAlone);
    EXPECT_EQ(line.paper, back->paper);
    // Empty values keep their places.
    const QStringList empty = runnerArguments({});
    // Options and values alternate, so -mode sits at 10 with its value at 11, and -group at 12
    // with its value at 13. A default-made line has both flags true, hence cal and sa where the
    // line above gave col and lg.
    EXPECT_EQ("cal", empty[11]);
    EXPECT_EQ("sa", empty[13]);
    EXPECT_TRUE(parseRunnerArguments(QStringList{kProgram} + empty));
}

} // namespace
