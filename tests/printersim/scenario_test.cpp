// Scenario files of the simulated printer: the shipped example loads, and
// broken files are refused with a reason.

#include "simModel.h"
#include "simScenario.h"
#include "state_poll.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

// The values below repeat what the shipped file says, so a change to that file has to be matched
// here. A failed load or a wrong number of printers ends the test before printers[0] is used.
TEST(PrinterSimScenario, ShippedExampleLoads) {
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(
        orv::test::sourceDir() + "/printersim/scenarios/flaky-printer.plist", &printers, &error))
        << error;
    ASSERT_EQ(printers.size(), 1u);
    const auto& p = printers[0];
    EXPECT_EQ(p.address, "127.0.0.2");
    EXPECT_EQ(p.udpPort, 47545);
    ASSERT_EQ(p.model.resources.size(), 1u);
    EXPECT_EQ(p.model.resources[0].id, 0x100000u);
    EXPECT_EQ(p.model.resources[0].data.size(), 10u);
    // Ten bytes in chunks of 4 end in a short chunk (4 + 4 + 2).
    EXPECT_EQ(p.model.resources[0].chunkSize, 4u);
    ASSERT_EQ(p.faults.size(), 1u);
    EXPECT_EQ(p.faults[0].kind, printersim::FaultRule::Kind::DropReply);
    EXPECT_EQ(p.faults[0].opcode, 1);
}

// A fault can be limited to the calls of one printer method.
TEST(PrinterSimScenario, FaultOfOneMethod) {
    const std::string path = orv::test::makeTempDir("scenario") + "/method.plist";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before loadScenario opens it. The tests below write their files the same way.
    std::ofstream(path)
        << "<plist><dict><key>Printers</key><array><dict><key>Address</key><string>127.0.0.3"
           "</string><key>Faults</key><array><dict><key>Kind</key><string>DropReply</string>"
           "<key>Opcode</key><integer>29</integer><key>Method</key><integer>16439</integer>"
           "<key>After</key><integer>2</integer></dict></array></dict></array></dict></plist>";
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(path, &printers, &error)) << error;
    ASSERT_EQ(printers.at(0).faults.size(), 1u);
    // The file gives its numbers in decimal: method 16439 is 0x4037. It narrows the fault within
    // the calls of opcode 29.
    EXPECT_EQ(printers[0].faults[0].method, 16439);
    EXPECT_EQ(printers[0].faults[0].after, 2);
}

TEST(PrinterSimScenario, BrokenFilesAreRefused) {
    std::string dir = orv::test::makeTempDir("scenario");
    // The longer texts give an Address before the part under test, so that a missing address is
    // not what refuses them. The last row repeats the job without an Id inside a poll step, since
    // jobs can be listed there too.
    struct Row {
        const char* name;
        const char* text;
    } rows[] = {
        {"not-a-plist", "hello"},
        {"no-printers", "<plist><dict/></plist>"},
        {"no-address", "<plist><dict><key>Printers</key><array><dict/></array></dict></plist>"},
        {"bad-fault",
         "<plist><dict><key>Printers</key><array><dict><key>Address</key><string>127.0.0.3"
         "</string><key>Faults</key><array><dict><key>Kind</key><string>Explode</string>"
         "</dict></array></dict></array></dict></plist>"},
        {"job-without-id",
         "<plist><dict><key>Printers</key><array><dict><key>Address</key><string>127.0.0.3"
         "</string><key>Jobs</key><array><dict><key>Name</key><string>x</string>"
         "</dict></array></dict></array></dict></plist>"},
        {"bad-poll-advance",
         "<plist><dict><key>Printers</key><array><dict><key>Address</key><string>127.0.0.3"
         "</string><key>Polls</key><dict><key>Advance</key><string>Sometimes</string>"
         "</dict></dict></array></dict></plist>"},
        {"poll-job-without-id",
         "<plist><dict><key>Printers</key><array><dict><key>Address</key><string>127.0.0.3"
         "</string><key>Polls</key><dict><key>Steps</key><array><dict><key>Jobs</key><array>"
         "<dict><key>Name</key><string>x</string></dict></array></dict></array></dict>"
         "</dict></array></dict></plist>"},
    };
    for (const auto& r : rows) {
        // The row's name doubles as the file name, so it may not hold a slash.
        std::string path = dir + "/" + r.name + ".plist";
        std::ofstream(path) << r.text;
        // New for each row, so an error text left by an earlier row cannot pass for this one's.
        std::vector<printersim::PrinterConfig> printers;
        std::string error;
        EXPECT_FALSE(printersim::loadScenario(path, &printers, &error)) << r.name;
        EXPECT_FALSE(error.empty()) << r.name;
    }
}

TEST(PrinterSimScenario, OnePrinterSetsTheDeviceFacts) {
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(
        orv::test::sourceDir() + "/printersim/scenarios/one-printer.plist", &printers, &error))
        << error;
    ASSERT_EQ(printers.size(), 1u);
    const auto& d = printers[0].model.device;
    EXPECT_EQ(d.modelName, "Orvane Lmx T7200"); // a shipped model
    EXPECT_EQ(d.firmware, (std::array<uint16_t, 3>{1, 2, 3}));
    EXPECT_EQ(d.detailCodes, std::vector<uint32_t>{0x02000000});
    // The size is asserted before inks[3] is read, since indexing past the end of a vector is
    // undefined.
    ASSERT_EQ(d.inks.size(), 4u);
    EXPECT_EQ(d.inks[3].kind, 9);
    EXPECT_EQ(d.inks[3].level, 70);
    EXPECT_EQ(d.trays.size(), 2u); // not in the file: the defaults stay
}

TEST(PrinterSimScenario, OnePrinterSetsTheJobsAndFileBoxes) {
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(
        orv::test::sourceDir() + "/printersim/scenarios/one-printer.plist", &printers, &error))
        << error;
    // A job names its file box by number in fileBox, so stored files and printing jobs share one
    // list and are told apart by that field.
    const auto& jobs = printers[0].model.jobs;
    ASSERT_EQ(jobs.jobs.size(), 2u);
    EXPECT_EQ(jobs.jobs[0].name, "Poster A1");
    EXPECT_EQ(jobs.jobs[0].detailCodes, std::vector<uint32_t>{5});
    ASSERT_EQ(jobs.jobs[0].documents.size(), 1u);
    EXPECT_EQ(jobs.jobs[0].documents[0].id, 8193u);
    EXPECT_EQ(jobs.jobs[1].fileBox, 16386u); // stored in the locked box
    ASSERT_EQ(jobs.boxes.size(), 2u);
    EXPECT_EQ(jobs.boxes[1].name, "Locked");
    EXPECT_EQ(jobs.boxes[1].password, 1234u);
}

TEST(PrinterSimScenario, JobPortAndControlSettings) {
    std::string path = orv::test::makeTempDir("scenario") + "/control.plist";
    // Control and AfterJob each leave a setting out, so the checks also show that a dictionary
    // changes only the values it lists.
    std::ofstream(path) << "<plist><dict><key>Printers</key><array><dict>"
                           "<key>Address</key><string>127.0.0.4</string>"
                           "<key>JobPort</key><integer>9101</integer>"
                           "<key>Control</key><dict>"
                           "<key>CalibrationProgressStep</key><integer>50</integer>"
                           "<key>Threshold</key><integer>400</integer>"
                           "</dict>"
                           "<key>AfterJob</key><dict>"
                           "<key>PrintingPolls</key><integer>3</integer>"
                           "<key>PrintingState</key><integer>7</integer>"
                           "<key>MeasurementFaultCode</key><integer>59375638</integer>"
                           "<key>Instrument</key><string>Unit 9</string>"
                           "</dict></dict></array></dict></plist>";
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(path, &printers, &error)) << error;
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].jobPort, 9101);
    EXPECT_EQ(printers[0].model.control.progressStep, 50);
    EXPECT_EQ(printers[0].model.control.threshold, 400);
    EXPECT_EQ(printers[0].model.control.deltaEType, 1); // not in the file: the default stays
    // The AfterJob dictionary ends up in the measuring model's state, the same settings that the
    // measuring tests change directly in a running printer.
    const printersim::MeasureModelState& after = printers[0].model.measure;
    EXPECT_EQ(after.printingPolls, 3u);
    EXPECT_EQ(after.printingState, 7);
    // The file gives this code in decimal: 59375638 is 0x038A0016.
    EXPECT_EQ(after.measurementFaultCode, 0x038A0016u);
    EXPECT_EQ(after.instrument, "Unit 9");
    EXPECT_EQ(after.printingJobState, 7); // not in the file: the default stays
}

// The run command's printer reports a finished spectrophotometer
// calibration as one of the medium itself (type 1), which the console shows
// as the medium calibrated; any other type leaves it uncalibrated there. Its
// colour checks leave the colour-check type of their pattern (1 normal,
// 2 large), which the calibration detail shows as the pattern size.
TEST(PrinterSimScenario, RunCommandPrinterRecordsCalibrationsAsTheMediums) {
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(
        orv::test::sourceDir() + "/printersim/scenarios/console-printer.plist", &printers, &error))
        << error;
    ASSERT_EQ(printers.size(), 1u);
    // The whole map is compared, so an extra or a missing entry fails as well. Calibrations 145
    // and 146 are recorded as type 1, colour checks 150 and 151 as types 1 and 2.
    const std::map<uint8_t, uint8_t> recorded{{145, 1}, {146, 1}, {150, 1}, {151, 2}};
    EXPECT_EQ(printers[0].model.control.recordedCalibrationTypes, recorded);
    // Its spectrophotometer gives all fifteen texts, so the printer detail
    // sheet shows the unit's firmware, lamp and backing too.
    const auto& lists = printers[0].model.device.lists;
    // The at() call and the index below need the list and its items to exist, so both are asserted
    // first.
    ASSERT_TRUE(lists.count(15));
    ASSERT_EQ(lists.at(15).items.size(), 15u);
    // The text is held as plain bytes, so the string is built from the item's own range and does
    // not depend on a terminating zero.
    const auto& backing = lists.at(15).items[8];
    EXPECT_EQ(std::string(backing.begin(), backing.end()), "1"); // a white backing
}

// The media table's entries with their flags, the trays with what is
// loaded, and the medium's panel name in the calibration information.
TEST(PrinterSimScenario, MediaTableTraysAndPanelName) {
    std::string path = orv::test::makeTempDir("scenario") + "/media.plist";
    // The first entry gives no Byte34 and the second sets it to 0, so the table shows both the
    // default of 2 and a given value that happens to be zero.
    std::ofstream(path) << "<plist><dict><key>Printers</key><array><dict>"
                           "<key>Address</key><string>127.0.0.4</string>"
                           "<key>Device</key><dict>"
                           "<key>MediaTable</key><array>"
                           "<dict><key>MediaType</key><integer>18</integer>"
                           "<key>Name</key><string>Coated</string></dict>"
                           "<dict><key>MediaType</key><integer>33</integer>"
                           "<key>Name</key><string>Proof</string>"
                           "<key>Byte34</key><integer>0</integer></dict>"
                           "</array>"
                           "<key>Trays</key><array><dict><key>Number</key><integer>201</integer>"
                           "<key>Alias</key><integer>201</integer>"
                           "<key>Loaded</key><integer>0</integer>"
                           "<key>MediumTypeEx</key><integer>33</integer>"
                           "<key>SizeId</key><integer>259</integer></dict></array>"
                           "</dict>"
                           "<key>Control</key><dict>"
                           "<key>PanelName</key><string>Proof Paper 250</string>"
                           "</dict></dict></array></dict></plist>";
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(path, &printers, &error)) << error;
    ASSERT_EQ(printers.size(), 1u);
    const auto& d = printers[0].model.device;
    const auto& table = d.lists.at(13).items.at(0);
    // The table is one flat block of 327 bytes per entry, so two entries make 654 bytes. The size
    // is asserted before the loop takes raw pointers into the block.
    ASSERT_EQ(table.size(), 2u * 327);
    const struct {
        size_t entry;
        uint32_t type;
        std::string name;
        uint8_t byte34;
    } cases[] = {{0, 18, "Coated", 2}, {1, 33, "Proof", 0}};
    for (const auto& c : cases) {
        // Entry 1 starts at byte 327. Its type is a big-endian 32-bit number, 00 00 00 21 for 33,
        // and its name starts 55 bytes in and is read up to its zero byte. Each type byte that is
        // shifted is widened to uint32_t first, because shifting an int by 24 could reach the sign
        // bit.
        const uint8_t* e = table.data() + c.entry * 327;
        EXPECT_EQ(uint32_t(e[0]) << 24 | uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3], c.type);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 55)), c.name);
        // The file gives no value for this byte; both entries get 1.
        EXPECT_EQ(e[32], 1);
        EXPECT_EQ(e[34], c.byte34);
    }
    // A Trays list in the file replaces the default list as a whole: one tray here, against the
    // two that stay when a file leaves Trays out.
    ASSERT_EQ(d.trays.size(), 1u);
    EXPECT_EQ(d.trays[0].loaded, 0);
    EXPECT_EQ(d.trays[0].mediumTypeEx, 33);
    EXPECT_EQ(d.trays[0].sizeId, 259);
    EXPECT_STREQ(printers[0].model.control.info.lcdName, "Proof Paper 250");
}

namespace {

// A Get2 of the printer's state attribute (object 601, attribute 282), as a
// client polls it; the answer's state byte.
uint8_t pollState(printersim::PrinterModel& model) {
    // The request goes through answer() as a client's would, so each call counts as a state read
    // and can move a poll script on.
    const auto reply = model.answer(printersim::test::stateReadRequest(), {});
    // u16 count, u32 object, u16 attributes, u16 id, u16 length, value.
    EXPECT_EQ(reply.size(), 1u);
    EXPECT_GE(reply[0].data.size(), 13u);
    // The value follows twelve bytes of fields: 2 + 4 + 2 + 2 + 2. An answer too short to hold it
    // gives 0, which is neither of the states the test expects, so the caller's comparison fails
    // too.
    return reply.empty() || reply[0].data.size() < 13 ? 0 : reply[0].data[12];
}

} // namespace

// A poll script from a scenario: each step answers its number of state
// reads, the last one stays, and the values between two state reads belong
// to the step of the read before them.
TEST(PrinterSimScenario, PollScriptMovesOnWithTheStateReads) {
    std::string path = orv::test::makeTempDir("scenario") + "/polls.plist";
    std::ofstream(path)
        << "<plist><dict><key>Printers</key><array><dict>"
           "<key>Address</key><string>127.0.0.4</string>"
           "<key>Polls</key><dict><key>Steps</key><array>"
           "<dict><key>Polls</key><integer>2</integer><key>State</key><integer>3</integer>"
           "<key>Jobs</key><array><dict><key>Id</key><integer>7</integer>"
           "<key>Name</key><string>Lmx P Job 0</string><key>Status</key><integer>7</integer>"
           "<key>Reason</key><integer>11</integer></dict></array>"
           "<key>RemainTime</key><integer>30</integer></dict>"
           "<dict><key>State</key><integer>5</integer><key>Jobs</key><array/>"
           "<key>Completion</key><dict><key>State</key><integer>1</integer>"
           "<key>Job</key><integer>7</integer></dict>"
           "<key>ModeState</key><integer>1</integer></dict>"
           "</array></dict></dict></array></dict></plist>";
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(path, &printers, &error)) << error;
    ASSERT_EQ(printers[0].model.polls.steps.size(), 2u);
    printersim::PrinterModel model(printers[0].model);
    // This is a reference into the model, so the checks after each poll see the step and the jobs
    // of that moment.
    auto& cfg = model.config();
    // Before the first poll the first step is in force.
    ASSERT_EQ(cfg.jobs.jobs.size(), 2u) << "the stored file stays beside the scripted job";
    EXPECT_EQ(cfg.jobs.jobs.back().reason, 11);
    EXPECT_EQ(cfg.jobs.remain.currentPageTime, 30u);
    // Reads one and two use up the first step's count of 2. The third read moves to step 1 before
    // it is answered, which is why it already gives state 5, and the later reads stay there
    // because no step follows.
    const struct {
        uint8_t state;
        size_t step;
    } polls[] = {{3, 0}, {3, 0}, {5, 1}, {5, 1}, {5, 1}};
    for (const auto& p : polls) {
        EXPECT_EQ(pollState(model), p.state);
        EXPECT_EQ(cfg.polls.current, p.step);
    }
    EXPECT_EQ(cfg.polls.statePolls, 5u);
    EXPECT_EQ(cfg.jobs.completion.job, 7u);
    EXPECT_EQ(cfg.control.scriptedModeState, 1);
    // The second step's empty Jobs array takes the scripted job away and leaves the stored file,
    // known by its non-zero fileBox.
    ASSERT_EQ(cfg.jobs.jobs.size(), 1u);
    EXPECT_NE(cfg.jobs.jobs[0].fileBox, 0u);

    // A manual script moves only when told.
    cfg.polls.advance = printersim::PollScript::Advance::Manual;
    // Starting the script again puts the first step back in force, so the state is 3 once more.
    // Three reads are one more than that step's count of 2, and under Manual they still do not
    // move it.
    startPollScript(model);
    EXPECT_EQ(pollState(model), 3);
    EXPECT_EQ(pollState(model), 3);
    EXPECT_EQ(pollState(model), 3);
    // True means that the script moved on; at the last step the call returns false.
    EXPECT_TRUE(printersim::advancePollScript(model));
    EXPECT_EQ(pollState(model), 5);
    EXPECT_FALSE(printersim::advancePollScript(model)) << "the last step stays";
}
