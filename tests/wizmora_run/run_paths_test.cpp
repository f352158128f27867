// The run's file names and the maker's print queues with their lookups.
#include "run_data_managers.h"
#include "run_path_string.h"
#include "run_printer_data.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::wizmora;

namespace {

TEST(PathString, NamesLiveBelowTheWorkFolder) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // Without a work folder the names must come back empty; joining anyway would give paths such
    // as "/preview.tif" at the root of the disk.
    task.setCurrentWorkDirectory("");
    EXPECT_EQ(PathString::pjobDirectory(), "") << "no work folder yet";
    EXPECT_EQ(PathString::previewFile(), "");

    task.setCurrentWorkDirectory("/w/0A1B2C3D");
    // The names are computed while this table is built, so the work folder has to be set before
    // it.
    const std::pair<std::string, std::string> cases[] = {
        {PathString::previewFile(), "/w/0A1B2C3D/preview.tif"},
        {PathString::chartDirectory(), "/w/0A1B2C3D/Tmp/chart"},
        {PathString::compositeFileDirectoryForPrint(), "/w/0A1B2C3D/Tmp/composite_print"},
        {PathString::colorConvertedChartDirectory(), "/w/0A1B2C3D/Tmp/_chart"},
        {PathString::colorConvertedUserImageFile(), "/w/0A1B2C3D/Tmp/_userimage.tif"},
        {PathString::pjobDirectory(), "/w/0A1B2C3D/Tmp/printjob"},
        {PathString::sjobDirectory(), "/w/0A1B2C3D/Tmp/scanjob"},
        {PathString::ljobImageFile(), "/w/0A1B2C3D/Tmp/labeljob.bmp"},
        {PathString::ljobPrintFile(), "/w/0A1B2C3D/Tmp/ljob.prn"},
        {PathString::ljobPreveiwFile(), "/w/0A1B2C3D/Tmp/labeljob.tif"},
    };
    for (const auto& [got, want] : cases) {
        EXPECT_EQ(got, want);
    }
    // The task object is shared, so the folder is cleared for later tests.
    task.setCurrentWorkDirectory("");
}

TEST(PathString, CreateDirectoryMakesMissingLevelsOnly) {
    const std::string top = orv::test::makeTempDir("dirs");
    // A marker file: if createDirectory() emptied or replaced the folder, the file would be gone.
    std::ofstream(top + "/keep") << "x";
    EXPECT_TRUE(PathString::createDirectory(top));
    EXPECT_TRUE(fs::exists(top + "/keep")) << "an existing folder is left alone";

    // Both a and b are missing and the path ends in a slash, so several levels are made in one
    // call.
    EXPECT_TRUE(PathString::createDirectory(top + "/a/b/"));
    EXPECT_TRUE(fs::is_directory(top + "/a/b"));

    std::ofstream(top + "/file") << "x";
    EXPECT_FALSE(PathString::createDirectory(top + "/file")) << "a file is not a folder";
    // A file in the middle of the path also makes the call fail, as no folder can be created below
    // it.
    EXPECT_FALSE(PathString::createDirectory(top + "/file/sub"));
    EXPECT_FALSE(PathString::createDirectory(""));
}

TEST(PrinterData, OnlyTheMakersLocalQueuesAreListed) {
    // Only Q1 and Q2 qualify. R1 has its flag set to true, O1 is from another maker, N1 and S1
    // lack the "(CUPS)" ending, and P1 starts with spaces, so its text does not begin with the
    // maker's name.
    const std::vector<std::pair<PrintQueueEntry, bool>> queues = {
        {{"Big One", "Orvane Lmx X-1 (CUPS)", "usb://x", "Q1"}, false},
        {{"Shared", "Orvane Lmx X-1 (CUPS)", "ipp://other/q", "R1"}, true},
        {{"Office", "Other Laser 5 (CUPS)", "ipp://o", "O1"}, false},
        {{"No driver", "Orvane Lmx X-2", "usb://y", "N1"}, false},
        {{"Short", "Orvane Lmx", "usb://z", "S1"}, false},
        {{"Padded", "  Orvane Lmx Y-7   (CUPS)", "lpd://h/q", "P1"}, false},
        {{"Trailing", "Orvane Lmx Y-7   (CUPS)", "lpd://h/q", "Q2"}, false},
    };
    const PrinterDataManager printers(queues);
    ASSERT_EQ(printers.PrintersAllInfo().size(), 2u);
    EXPECT_EQ(printers.PrinterLongName("Q2"), "Orvane Lmx Y-7") << "trimmed before \"(CUPS)\"";
    EXPECT_EQ(printers.PrinterName("Q1"), "Big One");
    EXPECT_EQ(printers.DeviceURI("Q1"), "usb://x");
    EXPECT_EQ(printers.PrinterLongName("Q1"), "Orvane Lmx X-1");
    // The short name is the long name without its first word; the name for the main window adds
    // the queue id in brackets.
    EXPECT_EQ(printers.PrinterShortName("Q1"), "Lmx X-1");
    EXPECT_EQ(printers.PrinterParamKeyName("Q1"), "Lmx X-1");
    EXPECT_EQ(printers.PrinterNameForMainUI("Q1"), "Lmx X-1 (Q1)");
    // Besides the queues left out above, this tries "q1", as ids are case-sensitive, and an empty
    // id. Each lookup must answer without a value instead of using another queue.
    for (const std::string id : {"R1", "O1", "N1", "S1", "P1", "q1", ""}) {
        EXPECT_FALSE(printers.PrinterName(id)) << id;
        EXPECT_FALSE(printers.PrinterParamKeyName(id)) << id;
        EXPECT_FALSE(printers.PrinterNameForMainUI(id)) << id;
    }

    EXPECT_TRUE(PrinterDataManager(std::vector<std::pair<PrintQueueEntry, bool>>{})
                    .PrintersAllInfo()
                    .empty());
}

TEST(PrinterData, ResolutionValues) {
    // Ids 0 to 3 have their own resolution; the ones past them, tried here with 4 and 7, fall back
    // to 300 dpi.
    const std::tuple<uint16_t, uint16_t, const char*> cases[] = {
        {0, 150, "150x150dpi"},    {1, 300, "300x300dpi"}, {2, 600, "600x600dpi"},
        {3, 1200, "1200x1200dpi"}, {4, 300, "300x300dpi"}, {7, 300, "300x300dpi"},
    };
    for (const auto& [id, dpi, text] : cases) {
        EXPECT_EQ(PrinterDataManager::ResolutionValue(id), dpi) << id;
        EXPECT_EQ(PrinterDataManager::ResolutionString(id), text) << id;
    }
}

} // namespace
