// The stand-in printer driver run directly the way CUPS runs a filter, and
// its captured job decoded by the simulated printer's decoder.
#include "capture_job.h"
#include "cups_operator.h"
#include "defaults/df_local_folders.h"
#include "fsutil/fs_file.h"
#include "jobDecode.h"
#include "test_support.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace sim = orv::sim::jobs;

namespace {

std::string readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    orv::fsutil::readFile(path, &bytes, size_t{64} << 20);
    return std::string(bytes.begin(), bytes.end());
}

// A 2 x 1 inch page: left half red, right half white.
std::string makeChartPdf(const std::string& dir) {
    const std::string path = dir + "/chart.pdf";
    // Cairo measures a PDF page in points of 1/72 inch, so 144 x 72 is 2 x 1 inches. At 150 dpi
    // this becomes 300 x 150 pixels, with red in columns 0 to 149.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 144, 72);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 72, 72);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Finishing the surface writes out the rest of the PDF, so the file is complete when its path
    // is returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return path;
}

// A capture folder and a PPD that names it.
struct Queue {
    std::string folder;
    std::string ppd;
    std::string pdf;
    Queue() {
        const std::string dir = orv::test::makeTempDir("capture");
        folder = dir + "/VOLQ";
        fs::create_directories(folder);
        ppd = dir + "/queue.ppd";
        std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n*OrvaneCaptureFolder: \"" << folder << "\"\n";
        pdf = makeChartPdf(dir);
        // CUPS gives a filter its PPD through this environment variable. The final 1 replaces the
        // value set by an earlier Queue in the same process, so the Queue built last is the one in
        // force.
        setenv("PPD", ppd.c_str(), 1);
    }
    int run(const std::string& options, std::string* log) const {
        // The arguments follow the order of the CUPS filter interface: job id, user, title,
        // copies, options, file. The title is the job name that the decoded capture is checked
        // for.
        return orv::test::runProgram({CAPTURE_FILTER, "7", "lp", "Lmx P Job 0", "1", options, pdf},
                                     log);
    }
};

// Reads the first four bytes as a big-endian number: 00 01 00 00 gives 65536. Fewer than four
// bytes give 0, which no non-empty capture's size can equal.
uint32_t be32(const std::vector<uint8_t>& v) {
    return v.size() < 4 ? 0 : (uint32_t{v[0]} << 24) | (v[1] << 16) | (v[2] << 8) | v[3];
}

TEST(CaptureFilter, CapturesAJobThePrinterDecodesAndDeletesIt) {
    Queue q;
    // The option carries one more leading slash than the folder itself, and the filter has to take
    // it as the same place. `file` below is the plain form of the path.
    const std::string path = "/" + q.folder + "/QVCA4242PJob0_sendData.dat";
    std::string log;
    ASSERT_EQ(q.run("isQVCA QVCASavedPath=" + path +
                        " QVCAJobType=1 QVCAJobLogRec=0 Resolution=150x150dpi ColorModel=RGB",
                    &log),
              0)
        << log;
    EXPECT_TRUE(log.empty()) << "nothing on standard output: " << log;
    const std::string file = q.folder + "/QVCA4242PJob0_sendData.dat";
    const std::string bytes = readAll(file);
    ASSERT_FALSE(bytes.empty());
    // Counts the folder's entries. Exactly one means that the capture is there and nothing else
    // was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(q.folder), fs::directory_iterator()), 1)
        << "no temporary file left";

    sim::DecodedJob job;
    std::string error;
    ASSERT_TRUE(
        sim::decodeJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &job, &error))
        << error;
    EXPECT_TRUE(job.packets.started);
    EXPECT_TRUE(job.packets.ended);
    // The CUPS job title names the job on the printer.
    ASSERT_TRUE(job.packets.jobName());
    EXPECT_EQ(job.packets.jobName()->utf8, "Lmx P Job 0");
    for (uint16_t method : {16436, 16437}) {
        bool found = false;
        for (const auto& m : job.packets.methods)
            found = found || m.method == method;
        EXPECT_TRUE(found) << "method " << method;
    }
    for (uint16_t attr : {2029, 2140, 2217})
        EXPECT_NE(sim::JobStream::find(job.packets.documentAttributes, attr), nullptr) << attr;
    const auto* total = sim::JobStream::find(job.packets.jobAttributes, 2006);
    ASSERT_NE(total, nullptr);
    // Attribute 2006 must equal the length of the whole capture file, so the total includes the
    // bytes that carry the attribute itself.
    EXPECT_EQ(be32(total->value), bytes.size());

    const sim::VolqDocument& volq = job.volq;
    // The pointer is asserted before it is dereferenced, since pjl gives null for a name that is
    // not there.
    ASSERT_NE(volq.pjl("HRESOLUTION"), nullptr);
    EXPECT_EQ(*volq.pjl("HRESOLUTION"), "150");
    EXPECT_EQ(*volq.pjl("PAPER"), "CUSTOM");
    EXPECT_NE(volq.pjl("PAPERWIDTH"), nullptr);
    EXPECT_NE(volq.pjl("SAVE_PAPER"), nullptr);
    EXPECT_TRUE(volq.ended);
    ASSERT_EQ(volq.images.size(), 1u);
    const sim::RasterImage& image = volq.images[0];
    EXPECT_EQ(image.resolutionX, 150);
    // The middle row: red on the left inch, white (possibly cut) on the right.
    const sim::RasterRow* middle = nullptr;
    // Rows are found by their own y, not by their position in the list. The page is 150 rows high,
    // so row 75 lies in the middle. The pointer refers into `job` and is valid only while that
    // stays unchanged.
    for (const auto& row : image.rows)
        if (row.y == 75)
            middle = &row;
    ASSERT_NE(middle, nullptr);
    ASSERT_EQ(middle->planes.size(), 3u);
    // A row may be stored without its white end, so a column past the end of a plane reads as
    // 0xFF, which is white.
    auto at = [&](int plane, size_t x) -> int {
        const auto& p = middle->planes[plane];
        return x < p.size() ? p[x] : 0xFF;
    };
    // Column 50 is a third of an inch from the left, inside the red half: the first plane is full
    // and the other two are zero.
    EXPECT_EQ(at(0, 50), 0xFF);
    EXPECT_EQ(at(1, 50), 0x00);
    EXPECT_EQ(at(2, 50), 0x00);
    // Column 250 lies at 1.67 inches, in the white half. The second plane is tested because it
    // differs between red (0x00) and white (0xFF); the first is 0xFF in both.
    EXPECT_EQ(at(1, 250), 0xFF);

    // The delete option is given here as a bare word and further down as "=true"; both forms have
    // to work.
    ASSERT_EQ(q.run("isQVCA_Delete isQVCA_Delete_File=" + path, &log), 0) << log;
    EXPECT_FALSE(fs::exists(file));
    // Deleting what is already gone is not an error.
    EXPECT_EQ(q.run("isQVCA_Delete=true isQVCA_Delete_File=" + path, &log), 0) << log;
}

TEST(CaptureFilter, RefusesNamesOutsideItsFolderOrForm) {
    Queue q;
    const std::string outside = orv::test::makeTempDir("outside");
    const std::string victim = outside + "/QVCA1PJob0_sendData.dat";
    std::ofstream(victim) << "keep";
    // Each name breaks one rule: another folder, a step through "..", a path continuing after the
    // file name, a letter for the process number, no job number, an added ending, a subfolder, no
    // slash after the folder, and no name at all. The first is well formed apart from its folder.
    const std::string names[] = {
        victim,
        q.folder + "/../VOLQ/QVCA1PJob0_sendData.dat",
        q.folder + "/QVCA1PJob0_sendData.dat/x",
        q.folder + "/QVCAxPJob0_sendData.dat",
        q.folder + "/QVCA1PJob_sendData.dat",
        q.folder + "/QVCA1PJob0_sendData.dat.bak",
        q.folder + "/sub/QVCA1PJob0_sendData.dat",
        q.folder + "QVCA1PJob0_sendData.dat",
        "",
    };
    for (const std::string& name : names) {
        std::string log;
        // Capture and delete are both tried with each name, as either could harm a file outside
        // the folder. The single quotes keep the value together and let the empty name be passed.
        EXPECT_NE(q.run("isQVCA QVCASavedPath='" + name + "'", &log), 0) << name;
        EXPECT_NE(q.run("isQVCA_Delete isQVCA_Delete_File='" + name + "'", &log), 0) << name;
    }
    // The file outside kept its content, so it was neither overwritten nor deleted; the next check
    // shows that no refused capture left anything in the folder.
    EXPECT_EQ(readAll(victim), "keep");
    EXPECT_TRUE(fs::is_empty(q.folder));
    // A planted link under the expected name is replaced, never followed.
    const std::string planted = q.folder + "/QVCA5PJob1_sendData.dat";
    fs::create_symlink(victim, planted);
    std::string log;
    EXPECT_EQ(q.run("isQVCA QVCASavedPath=" + planted + " Resolution=150x150dpi", &log), 0) << log;
    EXPECT_EQ(readAll(victim), "keep");
    // The entry is now a file of its own. Together with the unchanged victim, this shows that the
    // link was replaced and not written through.
    EXPECT_FALSE(fs::is_symlink(planted));
}

TEST(CaptureFilter, BadInputFailsWithoutAFile) {
    Queue q;
    const std::string notPdf = orv::test::makeTempDir("bad") + "/not.pdf";
    // The header looks like a PDF but nothing usable follows, so the failure comes from reading
    // the document and not from the options, which are well formed.
    std::ofstream(notPdf) << "%PDF-1.4 broken";
    std::string log;
    EXPECT_NE(orv::test::runProgram(
                  {CAPTURE_FILTER, "7", "lp", "t", "1",
                   "isQVCA QVCASavedPath=" + q.folder + "/QVCA1PJob0_sendData.dat", notPdf},
                  &log),
              0);
    EXPECT_TRUE(fs::is_empty(q.folder));
    // A plain job without capture options prints nothing and succeeds.
    EXPECT_EQ(q.run("Resolution=300x300dpi", &log), 0) << log;
    // A call with too few arguments must end with exactly 1, not just with some failure.
    EXPECT_EQ(orv::test::runProgram({CAPTURE_FILTER, "7"}, &log), 1);
}

// The folder the driver gives whoever sets up its queue, and where it
// captures when its PPD names none, is the one the wizard names its
// captures in: a capture path the wizard forms is taken, one formed below
// any other caches folder is refused.
TEST(CaptureFilter, ItsOwnFolderIsTheWizardsCaptureFolder) {
    std::string printed;
    ASSERT_EQ(orv::test::runProgram({CAPTURE_FILTER, "--capture-folder"}, &printed), 0);
    ASSERT_FALSE(printed.empty());
    ASSERT_EQ(printed.back(), '\n');
    // The program prints the folder as one line; its newline is removed before the comparison.
    const std::string folder = printed.substr(0, printed.size() - 1);
    EXPECT_EQ(orv::standin::captureFolderFromPpd(""), folder);
    const std::string wizards =
        orv::jobs::captureFilePath(orv::defaults::localCachesFolder(), 4242, 1);
    // captureNameIn gives the bare file name when the path lies directly in the folder, and an
    // empty string when it refuses. Process 4242 and job 1 form QVCA4242PJob1_sendData.dat.
    EXPECT_EQ(orv::standin::captureNameIn(folder, wizards), "QVCA4242PJob1_sendData.dat");
    EXPECT_EQ(orv::standin::captureNameIn(
                  folder, orv::jobs::captureFilePath(orv::test::makeTempDir("caches"), 4242, 1)),
              "");
}

} // namespace
