// The measurement job file, read back by the simulated printer's decoder.
#include "c_sjob_creater.h"
#include "jobDecode.h"
#include "sjobcreate.h"

#include <gtest/gtest.h>
#include <test_support.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace sim = orv::sim::jobs;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, not an error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Also true for a folder, which the failure test uses to check that a missing folder was not
// created.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

// Limits the size files of this process may reach, for the scope.
class FileSizeLimit {
public:
    // Going over the limit raises SIGXFSZ, which by default ends the process. It is ignored before
    // the limit is lowered, so that the write fails with an error instead. Only the soft limit
    // changes, because a process without privileges could not raise a lowered hard limit again.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored first, so that the default signal action is not back in force while
    // the low limit still applies. The limit covers the whole process, so keep the scope short.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }

private:
    struct rlimit previous_ {};
    sighandler_t previousHandler_;
};

// The values the job builder passes for one job.
struct Job {
    VOLQLib_PrintSetting_t setting{};
    std::vector<VOLQLib_MChart_t> charts;
    VOLQLib_DryInfo_t drying{1, 60, 300, 600, 900, 2};
    std::string title = "Job 0 chart";
    std::string user = "operator";
    std::string host = "studio-host";
    int groupId = 4;
    int modelId = 0x1234;
    int colorimetryType = 3;
    int cutMode = 2;
    int quality = 5;
    int largeMedia = 0x21;
    int media = 0x0456;
    int printType = 1;
    unsigned labelOffset = 0;
    unsigned short language = 0;

    Job() {
        // Must come before the assignments below, which replace what it sets.
        VOLQLib_InitPrintSetting(&setting);
        strcpy(setting.paperName, "A4"); // the writer uses CUSTOM whatever the caller says
        setting.paperWidth = 6100;
        setting.paperLength = 2970;
        setting.topMargin = 30;
        setting.bottomMargin = 40;
        setting.leftMargin = 50;
        setting.rightMargin = 60;
        setting.colorMode = 5; // ignored: the measurement job keeps colour mode 3
        VOLQLib_MChart_t chart{};
        chart.chartNumber = 1;
        // This is 0x01020304: four different bytes, so a swapped or dropped byte changes the value
        // read back.
        chart.chartX = 16909060;
        chart.chartY = 2000;
        chart.patchCount = 96;
        chart.columns = 12;
        chart.rows = 8;
        chart.patchWidth = 60;
        chart.patchHeight = 60;
        chart.uvCut = 1;
        chart.patchType = 0;
        chart.barX = 100;
        chart.barY = 200;
        chart.byteA = 2;
        chart.lightSource = 1;
        chart.observer = 0;
        chart.byteB = 0;
        charts.push_back(chart);
    }

    // Returns the result of `create_sjob`, 0 on success. The pointers refer to this object's own
    // strings and vectors, so it has to live until the call returns.
    long write(const std::string& path) const {
        return create_sjob(&setting, groupId, modelId, charts.data(),
                           static_cast<int>(charts.size()), &drying, path.c_str(), title.c_str(),
                           user.c_str(), host.c_str(), colorimetryType, cutMode, quality,
                           largeMedia, media, printType, true, labelOffset, language);
    }
};

// Decoding errors are reported without stopping the test, since a function that returns a value
// cannot use ASSERT. The job handed back may then be incomplete.
sim::DecodedJob decodeFile(const std::string& path) {
    Bytes bytes = readFile(path);
    sim::DecodedJob job;
    std::string error;
    EXPECT_TRUE(sim::decodeJob(bytes.data(), bytes.size(), &job, &error)) << error;
    return job;
}

// Returns a reference into `list`, so the list must outlive it. For a missing attribute it records
// a failure and returns a static empty value, so the caller's comparison fails without a null
// pointer being followed.
const Bytes& value(const std::vector<sim::JobAttribute>& list, uint16_t id) {
    static const Bytes none;
    const sim::JobAttribute* a = sim::JobStream::find(list, id);
    EXPECT_NE(a, nullptr) << "attribute " << id;
    return a != nullptr ? a->value : none;
}

// Writes the default `Job` and follows the file from start to end: start block, attributes and
// methods, data packet, trailer, then the decoded stream and its measurement block.
TEST(SJob, OneChartJobReadBackFieldByField) {
    const std::string folder = orv::test::makeTempDir("sjob");
    const std::string path = folder + "/sjob0.prn";
    Job job;
    ASSERT_EQ(job.write(path), 0);
    const Bytes file = readFile(path);
    sim::DecodedJob decoded = decodeFile(path);
    const sim::JobStream& p = decoded.packets;

    // Header part: the job start with its block, then job, binder and
    // document attributes and methods in order.
    ASSERT_TRUE(p.started);
    // The numbers are collected in a list because their order is checked too, not just their
    // presence.
    std::vector<uint16_t> startIds;
    for (const sim::JobAttribute& a : p.startBlock)
        startIds.push_back(a.id);
    EXPECT_EQ(startIds, (std::vector<uint16_t>{240, 304, 4, 6, 280, 9}));
    EXPECT_EQ(value(p.startBlock, 240), (Bytes{1}));
    EXPECT_EQ(value(p.startBlock, 304), (Bytes{3, 0, 0}));
    // A text value is a two-byte character set number, here 3, then a length byte and the
    // characters: 11 for "Job 0 chart".
    EXPECT_EQ(value(p.startBlock, 4),
              (Bytes{0, 3, 11, 'J', 'o', 'b', ' ', '0', ' ', 'c', 'h', 'a', 'r', 't'}));
    EXPECT_EQ(value(p.startBlock, 6), (Bytes{0, 3, 8, 'o', 'p', 'e', 'r', 'a', 't', 'o', 'r'}));
    Bytes attr280(64, 0);
    const Bytes lead = {0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 9};
    std::copy(lead.begin(), lead.end(), attr280.begin());
    // The attribute is 64 bytes, with the host name in two 16-byte slots at 32 and 48.
    // "studio-host" has 11 characters, so the last 5 bytes of each slot stay zero.
    for (size_t slot : {32u, 48u})
        std::copy(job.host.begin(), job.host.end(), attr280.begin() + slot);
    EXPECT_EQ(value(p.startBlock, 280), attr280);
    EXPECT_EQ(value(p.startBlock, 9), (Bytes{0x7D, 0x17, 0x0F, 0x00, 0x0C, 0x22, 0xDA, 0xC0}));
    EXPECT_EQ(p.jobName()->utf8, job.title);

    EXPECT_EQ(value(p.jobAttributes, 2007), (Bytes{0, 1}));
    // Fatal, because the lines below index four methods.
    ASSERT_EQ(p.methods.size(), 4u);
    EXPECT_EQ(p.methods[0].method, 16401);
    EXPECT_EQ(p.methods[0].parameters, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(p.methods[1].method, 16408);
    // The group number 4 as two big-endian bytes.
    EXPECT_EQ(p.methods[1].parameters, (Bytes{0, 4}));
    EXPECT_EQ(p.methods[2].method, 16436);
    EXPECT_EQ(p.methods[2].parameters, (Bytes{2}));
    EXPECT_EQ(p.methods[3].method, 16437);
    EXPECT_EQ(p.methods[3].parameters, (Bytes{3}));
    EXPECT_EQ(value(p.binderAttributes, 2007), (Bytes{0, 1}));
    EXPECT_EQ(value(p.documentAttributes, 2140),
              (Bytes{0, 3, 11, 'J', 'o', 'b', ' ', '0', ' ', 'c', 'h', 'a', 'r', 't'}));
    EXPECT_EQ(value(p.documentAttributes, 46), (Bytes{0x7B, 0, 0}));
    EXPECT_EQ(value(p.documentAttributes, 2042), (Bytes{5}));
    EXPECT_EQ(value(p.documentAttributes, 2217), (Bytes{2}));
    EXPECT_EQ(value(p.documentAttributes, 2158), (Bytes{1, 201, 0, 0}));
    // The first byte is the `largeMedia` argument. The paper size follows as four-byte big-endian
    // numbers: 00 00 17 D4 is 6100 and 00 00 0B 9A is 2970.
    EXPECT_EQ(value(p.documentAttributes, 2029),
              (Bytes{0x21, 0xFE, 0x00, 0x13, 0, 0, 0x17, 0xD4, 0, 0, 0x0B, 0x9A, 0x03}));
    // The last two bytes are the `media` argument 0x0456, high byte first.
    EXPECT_EQ(value(p.documentAttributes, 2214), (Bytes{1, 0x04, 0x56}));
    EXPECT_EQ(value(p.documentAttributes, 2343), (Bytes{1}));
    EXPECT_EQ(value(p.documentAttributes, 2355), (Bytes{1}));
    EXPECT_EQ(value(p.documentAttributes, 2409), (Bytes{3}));
    EXPECT_EQ(value(p.documentAttributes, 2410), (Bytes{0xFF, 0xFF}));

    // Data part: one packet, flagged as the last, equal to the raw copy.
    EXPECT_EQ(p.dataPackets, 1u);
    EXPECT_TRUE(p.dataComplete);
    // On success the stream is also left next to the job, under the job's name with ".volq" added.
    const Bytes raw = readFile(path + ".volq");
    EXPECT_EQ(raw, p.data);

    // Trailer part: 87 bytes with attribute 275 = 1 and no 2006.
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(value(p.jobAttributes, 275), (Bytes{0, 0, 0, 1}));
    // Unlike the label job, whose test requires attribute 2006 with the file size, this job must
    // not have it.
    EXPECT_EQ(sim::JobStream::find(p.jobAttributes, 2006), nullptr);
    size_t trailerStart = 0;
    // The decoder gives packet lengths but no offsets, so the offset is summed up as a 20-byte
    // header plus data for each packet. The packet with op 25 starts the trailer.
    for (size_t i = 0, at = 0; i < p.packets.size(); ++i) {
        if (p.packets[i].op == 25)
            trailerStart = at;
        at += 20 + p.packets[i].dataLength;
    }
    EXPECT_EQ(file.size() - trailerStart, 87u);

    // The stream and its measurement block.
    const sim::VolqDocument& v = decoded.volq;
    EXPECT_EQ(*v.pjl("PAPER"), "CUSTOM");
    EXPECT_EQ(*v.pjl("PAPERWIDTH"), "6100");
    EXPECT_EQ(*v.pjl("PAPERLENGTH"), "2970");
    EXPECT_EQ(*v.pjl("BOTTOMMARGIN"), "40");
    EXPECT_EQ(*v.pjl("RIGHTMARGIN"), "60");
    EXPECT_TRUE(v.ended);
    ASSERT_EQ(v.images.size(), 1u);
    EXPECT_EQ(v.images[0].resolutionX, 600);
    EXPECT_EQ(v.images[0].configuration, (Bytes{2, 3, 0, 8, 8, 8}));
    ASSERT_TRUE(v.measurement.has_value());
    // Refers into `decoded`, which therefore has to stay alive for the rest of the test.
    const sim::MeasurementBlock& m = *v.measurement;
    EXPECT_EQ(m.format, 10);
    // Only the low byte of the model number 0x1234 is expected in the block.
    EXPECT_EQ(m.model, 0x34);
    EXPECT_EQ(m.fanMode, 1);
    EXPECT_EQ(m.fanDuty, 60);
    EXPECT_EQ(m.fanTime, 300);
    EXPECT_EQ(m.totalDryTime, 600u);
    EXPECT_EQ(m.naturalDryTime, 900u);
    EXPECT_EQ(m.dryPosition, 2);
    EXPECT_EQ(m.labelOffset, 0u);
    ASSERT_EQ(m.charts.size(), 1u);
    const sim::MeasurementChart& c = m.charts[0];
    EXPECT_EQ(c.number, 1);
    EXPECT_EQ(c.x, 16909060u);
    EXPECT_EQ(c.y, 2000u);
    EXPECT_EQ(c.patchCount, 96u);
    EXPECT_EQ(c.columns, 12);
    EXPECT_EQ(c.rows, 8);
    EXPECT_EQ(c.patchWidth, 60);
    EXPECT_EQ(c.patchHeight, 60);
    EXPECT_EQ(c.barX, 100u);
    EXPECT_EQ(c.barY, 200u);
    EXPECT_EQ(c.uvCut, 1);
    EXPECT_EQ(c.byteA, 2);
    EXPECT_EQ(c.lightSource, 1);
    EXPECT_EQ(c.observer, 0);
}

// Runs the same checks for languages 0, 1 and 3. Language 0 is expected to send one byte for each
// character with character set 3, the others two bytes with 1000. The job name and the panel text
// must carry the same bytes.
TEST(SJob, TextsByLanguage) {
    const std::string folder = orv::test::makeTempDir("texts");
    struct Case {
        const char* name;
        unsigned short language;
        std::string title;
        std::string host;
        Bytes jobName;  // the name's text bytes as sent
        Bytes hostSlot; // one 16-byte host slot
        uint16_t charset;
    };
    std::string forty(40, 'T');
    std::string twenty = "h0123456789abcdefghi";
    // The 20-character host name is too long for a 16-byte slot, so 15 characters and a zero byte
    // are expected.
    Bytes asciiHost(twenty.begin(), twenty.begin() + 15);
    asciiHost.push_back(0);
    Bytes unicodeHost;
    // With two bytes for each character only 7 fit: 14 bytes and a two-byte zero.
    for (int i = 0; i < 7; ++i)
        unicodeHost.insert(unicodeHost.end(), {0, static_cast<uint8_t>(twenty[i])});
    unicodeHost.insert(unicodeHost.end(), {0, 0});
    Bytes elevenUnits;
    // ASCII characters get a zero high byte, so the 11-character title becomes 22 bytes.
    for (char ch : std::string("Job 0 chart"))
        elevenUnits.insert(elevenUnits.end(), {0, static_cast<uint8_t>(ch)});
    const Case cases[] = {
        {"language 0, 40 characters", 0, forty, twenty, Bytes(31, 'T'), asciiHost, 3},
        {"language 1, 11 characters", 1, "Job 0 chart", twenty, elevenUnits, unicodeHost, 1000},
        {"language 3, 11 characters", 3, "Job 0 chart", twenty, elevenUnits, unicodeHost, 1000},
    };
    for (const Case& tc : cases) {
        Job job;
        job.language = tc.language;
        job.title = tc.title;
        job.host = tc.host;
        // The language number is part of the name, so each case writes its own file.
        const std::string path = folder + "/" + std::to_string(tc.language) + ".prn";
        ASSERT_EQ(job.write(path), 0) << tc.name;
        sim::DecodedJob decoded = decodeFile(path);
        auto name = sim::decodeJobText(value(decoded.packets.startBlock, 4));
        ASSERT_TRUE(name.has_value()) << tc.name;
        EXPECT_EQ(name->charset, tc.charset) << tc.name;
        EXPECT_EQ(name->raw, tc.jobName) << tc.name;
        auto panel = sim::decodeJobText(value(decoded.packets.documentAttributes, 2140));
        ASSERT_TRUE(panel.has_value());
        EXPECT_EQ(panel->charset, tc.charset);
        EXPECT_EQ(panel->raw, tc.jobName);
        const Bytes& attr280 = value(decoded.packets.startBlock, 280);
        ASSERT_EQ(attr280.size(), 64u);
        EXPECT_EQ(Bytes(attr280.begin() + 32, attr280.begin() + 48), tc.hostSlot) << tc.name;
        EXPECT_EQ(Bytes(attr280.begin() + 48, attr280.end()), tc.hostSlot) << tc.name;
    }
}

TEST(SJob, DoubleByteTitleCutAtACharacter) {
    // Sixteen two-byte characters: the 31-byte cut falls inside the 16th,
    // which is dropped rather than failing the job.
    std::string title;
    for (int i = 0; i < 16; ++i)
        title += "\xB0\xA1";
    Job job;
    job.language = 1;
    job.title = title;
    const std::string path = orv::test::makeTempDir("cut") + "/cut.prn";
    ASSERT_EQ(job.write(path), 0);
    sim::DecodedJob decoded = decodeFile(path);
    auto name = sim::decodeJobText(value(decoded.packets.startBlock, 4));
    ASSERT_TRUE(name.has_value());
    // The title is 32 bytes long. Of the first 31 bytes, 30 form 15 whole characters, and each is
    // sent as two bytes.
    EXPECT_EQ(name->raw.size(), 30u);
}

// Goes from jobs refused for their arguments to one that fails while writing. The cases share a
// folder, so the listing at the end also covers anything left behind by the earlier ones.
TEST(SJob, FailuresLeaveNoFile) {
    const std::string folder = orv::test::makeTempDir("fail");
    Job job;
    EXPECT_EQ(job.write(folder + "/missing/sjob.prn"), -1);
    EXPECT_FALSE(exists(folder + "/missing"));

    // 256 copies of one valid chart, so the number of charts is the only thing wrong with this
    // job.
    job.charts.resize(256, job.charts[0]);
    EXPECT_EQ(job.write(folder + "/many.prn"), VOLQLIB_BAD_ARGUMENT);
    EXPECT_FALSE(exists(folder + "/many.prn"));

    Job longUser;
    longUser.user = std::string(40, 'u');
    longUser.language = 1;
    longUser.title = "\xB0"; // half a character: the conversion fails
    // 0xB0 opens a two-byte character and nothing follows it. The converter's own error code is
    // expected back, not a general -1.
    EXPECT_EQ(longUser.write(folder + "/bad.prn"), HRMPLIB_CONVERT_MALFORMED);
    EXPECT_FALSE(exists(folder + "/bad.prn"));

    // A file that cannot grow: the job fails, its raw copy and the half
    // written file go, and an earlier job file is left as it was.
    const std::string path = folder + "/full.prn";
    // The temporary stream is closed at the end of this statement, so "old" is on disk before the
    // job runs.
    std::ofstream(path) << "old";
    {
        // The braces end the limit before the checks below, so only the job itself runs under it.
        FileSizeLimit limit(512);
        Job full;
        EXPECT_EQ(full.write(path), -1);
    }
    EXPECT_EQ(readFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(exists(path + ".volq"));
    // An exact listing also catches a temporary file under some other name, which the checks on
    // single paths would miss.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"full.prn"}));
}

// Calls the packet writer directly with a chunk that does not fit in one packet. The length field
// has 16 bits and the flag byte counts as data, so at most 65534 stream bytes fit in a packet.
TEST(SJob, LongChunkBecomesTwoPackets) {
    HRMPLib_HandleM2_t handle;
    memset(&handle, 0, sizeof handle);
    ASSERT_EQ(HRMPLib_OpenM2(&handle), 0);
    const std::string folder = orv::test::makeTempDir("chunk");
    sjob_write_context w;
    w.handle = &handle;
    w.file = fopen((folder + "/chunk.prn").c_str(), "w+b");
    ASSERT_NE(w.file, nullptr);
    // The context's buffer is given its full size before the callback is used.
    w.packet.assign(HRMPLIB_MAX_DATA_PACKET, 0);
    Bytes chunk(65535, 0x5A);
    ASSERT_EQ(c_sjob_creater::write_callback(&w, chunk.data(), 65535, 1), 0);
    // Closing flushes the buffered output, so the file is complete before it is read back.
    fclose(w.file);
    Bytes file = readFile(folder + "/chunk.prn");
    sim::JobStream stream;
    std::string error;
    ASSERT_TRUE(sim::decodeJobPackets(file.data(), file.size(), &stream, &error)) << error;
    ASSERT_EQ(stream.packets.size(), 2u);
    // The first packet is 1 flag byte plus 65534 bytes of the chunk. The one byte left over and
    // its flag byte make the second packet of 2.
    EXPECT_EQ(stream.packets[0].dataLength, 65535);
    EXPECT_EQ(stream.packets[0].flags, 0x02);
    EXPECT_EQ(stream.packets[1].dataLength, 2);
    EXPECT_EQ(stream.packets[1].flags, 0x00);
    // The flag bytes are gone from the decoded stream: 65534 + 1 gives back the 65535 bytes of the
    // chunk.
    EXPECT_EQ(stream.data, chunk);

    // A packet that cannot be written stops the stream.
    w.file = fopen("/dev/full", "wb");
    ASSERT_NE(w.file, nullptr);
    // Writes to /dev/full fail with "no space left on device", which gives a write error without
    // filling a disk. The context is the one used above, with only its file replaced.
    EXPECT_EQ(c_sjob_creater::write_callback(&w, chunk.data(), 65535, 1), -1);
    fclose(w.file);
}

} // namespace
