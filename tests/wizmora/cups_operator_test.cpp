// The chart print's option sets as a golden table, and the job watch driven
// through a scripted CUPS seam (no scheduler, no real waiting).
#include "comma_locale.h"
#include "cups_operator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <map>

namespace {

using namespace orv::jobs;

// Makes the comparison independent of option order. Repeated keys collapse into one entry, so a
// test that cares about duplicates must also check the size of the list.
std::map<std::string, std::string> asMap(const CupsOptions& options) {
    return {options.begin(), options.end()};
}

ChartPrintSettings sample() {
    ChartPrintSettings s;
    // Above 2147483647, so the id reaches the option text intact only if it is handled as
    // unsigned.
    s.rollWidthId = 4000000001u;
    s.rollWidthHrmpId = 12;
    s.mediaTypeId = 65535;
    s.optimizeId = 2;
    s.qualityId = 5;
    s.resolutionId = 2;
    s.trayId = 1;
    s.maxPass = true;
    s.databitId = 2;
    s.highest = false;
    // A short fraction shows the fixed six decimals of the media name: 1190.5 becomes 1190.500000.
    s.widthPoints = 1190.5;
    s.heightPoints = 841.889764;
    s.capturePath = "//var/cache/Orvane/VOLQ/QVCA77PJob0_sendData.dat";
    s.preferredLanguage = "Korean";
    s.loginName = "operator";
    return s;
}

TEST(CupsOptions, ChartPrintGolden) {
    const CupsOptions options = cupsOptionDictionary(sample());
    // Checked on the list itself, because a key given twice would vanish in the map below.
    EXPECT_EQ(options.size(), 29u);
    const std::string ps = "com.apple.print.PrintSettings.";
    const std::map<std::string, std::string> expected = {
        {ps + "kRollPaperWidth_v2..n.", "4000000001"},
        {ps + "kRollPaperHRMPID..n.", "12"},
        {ps + "kMediumID_v2..n.", "65535"},
        {ps + "kOptimization_v2..n.", "2"},
        {ps + "kQuality_v2..n.", "5"},
        {"Resolution", "600x600dpi"},
        {ps + "kResolutionID_v2..n.", "2"},
        {ps + "kPaperSource_v2..n.", "1"},
        {ps + "kMaxPass_v2..b.", "true"},
        {"ColorModel", "RGB48"},
        {ps + "HighestQuality..b.", "false"},
        {ps + "kMatchingMode_v2..n.", "0"},
        {ps + "kColorType_v2..n.", "11"},
        {"ZRStandardBackEnd", "True"},
        {"ZRDirectModePrint", "False"},
        {"ZRPermitKind", "1"},
        {"media", "Custom.1190.500000x841.889764"},
        {"com.orvane.pwl.StorePrint..b.", "FALSE"},
        {"com.apple.print.JobInfo.PMApplicationName", "qvca_check"},
        {"com.apple.print.JobInfo.PMJobOwner", "operator"},
        {ps + "kJobOwnerName", "operator"},
        {"ZRPDFRIP_ON", "FALSE"},
        {"isQVCA", "true"},
        {"QVCASavedPath", "//var/cache/Orvane/VOLQ/QVCA77PJob0_sendData.dat"},
        {ps + "kPaperCut_v2..n.", "2"},
        {"QVCAJobLogRec", "0"},
        {"QVCAJobType", "1"},
        {"com.apple.print.JobInfo.PMJobName", "print job"},
        {ps + "kRegionCode..n.", "51"},
    };
    EXPECT_EQ(asMap(options), expected);
    EXPECT_EQ(asMap(cupsDeleteOptions("/x")),
              (std::map<std::string, std::string>{{"isQVCA_Delete", "true"},
                                                  {"isQVCA_Delete_File", "/x"}}));
}

TEST(CupsOptions, ValueTables) {
    struct Lang {
        const char* name;
        int32_t code;
    };
    // Dutch and the empty name are not in the table and get 0, the same code as English.
    for (Lang l : {Lang{"English", 0}, Lang{"Japanese", 14}, Lang{"French", 1}, Lang{"Italian", 4},
                   Lang{"German", 3}, Lang{"Spanish", 8}, Lang{"zh_CN", 52}, Lang{"Korean", 51},
                   Lang{"Dutch", 0}, Lang{"", 0}})
        EXPECT_EQ(panelLang(l.name), l.code) << l.name;
    // The index is the resolution id. Id 4 gives 300 dpi again, as do ids outside the table on
    // either side.
    const char* dpi[] = {"150x150dpi", "300x300dpi", "600x600dpi", "1200x1200dpi", "300x300dpi"};
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ(resolutionString(id), dpi[id]);
    EXPECT_EQ(resolutionString(7), "300x300dpi");
    EXPECT_EQ(resolutionString(-1), "300x300dpi");
    // Only 1 and 2 select 48-bit colour; 0 and 3 fall to RGB. Were the option absent, the lookup
    // would give an empty string and fail for every value.
    for (int bit : {0, 1, 2, 3}) {
        ChartPrintSettings s = sample();
        s.databitId = bit;
        EXPECT_EQ(asMap(cupsOptionDictionary(s))["ColorModel"],
                  bit == 1 || bit == 2 ? "RGB48" : "RGB");
    }
    // The root already begins with a slash and one more is put in front, so the double slash is
    // part of the expected path.
    EXPECT_EQ(captureFilePath("/var/cache", 4242, 3),
              "//var/cache/Orvane/VOLQ/QVCA4242PJob3_sendData.dat");
}

// The printf family follows LC_NUMERIC and would write 595,275591 under such a locale.
TEST(CupsOptions, MediaSizeIgnoresTheLocale) {
    // A locale with a decimal comma must not reach the option text.
    ORV_ENTER_COMMA_LOCALE(comma, LC_NUMERIC);
    EXPECT_EQ(customMediaName(595.275591, 841.889764), "Custom.595.275591x841.889764");
}

// A scripted scheduler: each round pops the next listing; the last repeats.
class ScriptedCups final : public CupsSeam {
public:
    // Must hold at least one listing before a watch starts, since jobState reads the front without
    // checking.
    std::deque<CupsJobListing> script;
    int32_t nextId = 41;
    int rounds = 0;
    int waits = 0;
    std::vector<int32_t> cancelled;
    std::vector<CupsOptions> submitted;

    int32_t printFile(const std::string&, const std::string&, const std::string&,
                      const CupsOptions& options) override {
        // Recorded before the id is returned, so a submission that yields id 0 is counted too.
        submitted.push_back(options);
        return nextId;
    }
    CupsJobListing jobState(const std::string&, int32_t) override {
        ++rounds;
        CupsJobListing l = script.front();
        // Keeping the last listing lets a single entry stand for a job that stays pending forever.
        if (script.size() > 1)
            script.pop_front();
        return l;
    }
    bool cancelJob(const std::string&, int32_t id) override {
        cancelled.push_back(id);
        return true;
    }
    void waitOneRound() override { ++waits; }
};

// The first flag says that the scheduler answered, the second that the job was in its listing.
CupsJobListing in(int32_t state) {
    return {true, true, state};
}
// An answered listing without the job counts as a finished print, whereas no answer is a failure
// that is tolerated a limited number of times.
const CupsJobListing kGone{true, false, 0};
const CupsJobListing kNoAnswer{false, false, 0};

TEST(CupsWatch, StateMachine) {
    struct Case {
        const char* name;
        std::vector<CupsJobListing> script;
        bool expected;
        int rounds;
        bool cancelled;
    };
    // Held, stopped and aborted jobs fail and are cancelled, as are those that run out of rounds
    // or listings. A job already cancelled, or in an unknown state such as 42, fails without a
    // cancel request. In the last case four listings fail in all, but an answered one lies between
    // them and the print still succeeds.
    const Case cases[] = {
        {"gone at once", {kGone}, true, 1, false},
        {"pending then completed",
         {in(kJobPending), in(kJobProcessing), in(kJobCompleted)},
         true,
         3,
         false},
        {"pending forever", {in(kJobPending)}, false, CupsOperator::kMaxRounds, true},
        {"held", {in(kJobHeld)}, false, 1, true},
        {"stopped", {in(kJobStopped)}, false, 1, true},
        {"aborted", {in(kJobProcessing), in(kJobAborted)}, false, 2, true},
        {"canceled", {in(kJobCanceled)}, false, 1, false},
        {"unknown state", {in(42)}, false, 1, false},
        {"listing fails for good", {kNoAnswer}, false, CupsOperator::kMaxListingFailures, true},
        {"listing fails once then gone", {kNoAnswer, kGone}, true, 2, false},
        {"listing fails, recovers, fails",
         {kNoAnswer, kNoAnswer, in(kJobPending), kNoAnswer, kNoAnswer, in(kJobCompleted)},
         true,
         6,
         false},
    };
    for (const Case& c : cases) {
        ScriptedCups cups;
        cups.script.assign(c.script.begin(), c.script.end());
        CupsOperator op(cups, "queue", [] { return true; });
        EXPECT_EQ(op.executeCupsPrint("/c.pdf", "Lmx P Job 0", sample()), c.expected) << c.name;
        // The id stays readable after the watch, whether it succeeded or failed.
        EXPECT_EQ(op.lastJobId(), 41) << c.name;
        EXPECT_EQ(cups.rounds, c.rounds) << c.name;
        // Waiting happens only between rounds: the first listing is taken at once and none follows
        // the last, so three rounds wait twice.
        EXPECT_EQ(cups.waits, c.rounds - 1) << c.name;
        EXPECT_EQ(cups.cancelled, c.cancelled ? std::vector<int32_t>{41} : std::vector<int32_t>{})
            << c.name;
    }
}

TEST(CupsWatch, UserStopCancelsAtTheNextRound) {
    ScriptedCups cups;
    cups.script = {in(kJobProcessing)};
    int asked = 0;
    // Says go on twice and stop at the third question. The job would otherwise stay in processing
    // until the round limit, so three rounds show that the stop ended the watch.
    CupsOperator op(cups, "queue", [&] { return ++asked < 3; });
    EXPECT_FALSE(op.deleteCupsFile("/c.pdf", "Lmx P Job 0", "/cap"));
    EXPECT_EQ(cups.rounds, 3);
    EXPECT_EQ(cups.cancelled, std::vector<int32_t>{41});
    ASSERT_EQ(cups.submitted.size(), 1u);
    EXPECT_EQ(asMap(cups.submitted[0])["isQVCA_Delete_File"], "/cap");
}

TEST(CupsWatch, NothingSubmittedWithoutPathTitleOrJobId) {
    ScriptedCups cups;
    // Any watch that did start would succeed at once with this script, so a false result cannot
    // come from the watch itself.
    cups.script = {kGone};
    CupsOperator op(cups, "queue", nullptr);
    EXPECT_FALSE(op.executeCupsPrint("", "t", sample()));
    EXPECT_FALSE(op.executeCupsPrint("/c.pdf", "", sample()));
    EXPECT_TRUE(cups.submitted.empty());
    // Id 0 means that the submission failed: no listing is asked for, and the last job id is 0.
    cups.nextId = 0;
    EXPECT_FALSE(op.executeCupsPrint("/c.pdf", "t", sample()));
    EXPECT_EQ(cups.rounds, 0);
    EXPECT_EQ(op.lastJobId(), 0);
    CupsOperator noQueue(cups, "", nullptr);
    EXPECT_FALSE(noQueue.executeCupsPrint("/c.pdf", "t", sample()));
    // The one submission is the attempt that got id 0; the operator with an empty queue name added
    // none.
    EXPECT_EQ(cups.submitted.size(), 1u);
}

} // namespace
