// The roll-job walk over synthetic chart heights at 300 dpi with the
// built-in settings (gap 60, left edge 355, top margin 1182, longest job
// 18661, blank chart height 708 without paper saving): job breaks, cuts,
// padding, the label's gap and the running coordinates of the preview.
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_job_walk.h"

#include <gtest/gtest.h>

using namespace orv::wizmora;

namespace {

struct ExpectedJob {
    std::vector<double> chartY;
    // Roll length of the whole job. A chart at 1182 that is 3000 high ends at 4182, and the gap of
    // 60 below it makes 4242; padding up to the shortest page counts too.
    double pageHeight;
    bool cut;
};

struct WalkCase {
    const char* name;
    bool savePaper;
    // Three flags in order: the first gives each chart a job of its own (drying per chart), the
    // second leaves room for the label, the third stops the walk at the first cut.
    JobWalkPolicy policy;
    double minLen;
    std::vector<double> heights;
    std::vector<ExpectedJob> jobs;
    double lastPadding;
};

class JobWalkTest : public ::testing::Test {
protected:
    // The image data manager is shared, so values left by one test would reach the next; setting
    // them here keeps the tests independent of their order. 18661 has to agree with the longest
    // job walker() passes in JobWalkLengths.
    void SetUp() override {
        ImageDataManager& images = ImageDataManager::sharedDataManager();
        images.setResolution(300);
        images.setPatchHeight(110);
        images.setChartHeight(600);
        images.setMaxJobHeight(18661);
    }
    // Also writes the case's paper saving into the shared task settings, so use one walk before
    // making the next. The callback captures the fixture for its composer, so the walk must not
    // outlive the test.
    JobWalk walker(const WalkCase& c) {
        TaskDataManager::sharedDataManager().setSavePaper(c.savePaper);
        return JobWalk(
            [this](QSizeF size, QRectF last, bool topjob, bool topchart) {
                return composer.makeChartRect(size, last, topjob, topchart);
            },
            JobWalkLengths{18661, c.minLen, 60, 50}, c.policy);
    }
    static std::vector<QSizeF> sizes(const std::vector<double>& heights) {
        std::vector<QSizeF> out;
        for (double h : heights) {
            out.emplace_back(4000, h);
        }
        return out;
    }
    const ImageManager composer{""};
};

// With three charts of 8000 the second brings its job to 9302 + 8060 = 17362, and a third would
// pass 18661, so a new job begins; the cut makes it start at the top margin 1182 again. With 8000
// and 9400 the second chart would end at 18702, also too long, but without a cut the new job
// starts just one gap, 60, down.
TEST_F(JobWalkTest, BreaksCutsAndPadding) {
    const JobWalkPolicy plain{}, separate{true, false, false}, label{false, true, false};
    const WalkCase cases[] = {
        {"one chart: one job ending one gap below it",
         true,
         plain,
         0,
         {3000},
         {{{1182}, 1182 + 3000 + 60, false}},
         0},
        {"one chart padded to the shortest page",
         true,
         plain,
         5000,
         {3000},
         {{{1182}, 5000, false}},
         5000 - 4242},
        {"one chart and the label: 2 x gap - top margin after it",
         true,
         label,
         0,
         {3000},
         {{{1182}, 1182 + 3000 + 120 - 50, false}},
         0},
        {"charts share a job; without paper saving a blank chart height between",
         false,
         plain,
         0,
         {3000, 3000},
         {{{1182, 1182 + 3060 + 708}, 1182 + 3060 + 708 + 3060, false}},
         0},
        {"drying per chart, paper saving off: each later job starts with a blank chart height",
         false,
         separate,
         0,
         {3000, 3000, 3000},
         {{{1182}, 4242, false}, {{708}, 708 + 3060, false}, {{708}, 708 + 3060, false}},
         0},
        {"drying per chart, paper saving on: each later job starts one gap down",
         true,
         separate,
         0,
         {3000, 3000},
         {{{1182}, 4242, false}, {{60}, 60 + 3060, false}},
         0},
        {"a chart past the longest job breaks it and the paper run needs a cut",
         true,
         plain,
         0,
         {8000, 8000, 8000},
         {{{1182, 9242 + 60}, 9302 + 8060, true}, {{1182}, 1182 + 8060, false}},
         0},
        {"a break the paper run can take without a cut",
         true,
         plain,
         0,
         {8000, 9400},
         {{{1182}, 9242, false}, {{60}, 60 + 9460, false}},
         0},
        {"without paper saving the probe's blank chart height asks for the cut; the next job "
         "still starts a blank chart height down",
         false,
         plain,
         0,
         {8000, 9400},
         {{{1182}, 9242, true}, {{708}, 708 + 9460, false}},
         0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobWalk walk = walker(c);
        ASSERT_TRUE(walk.walk(sizes(c.heights)));
        // The walk leaves its last job open; finish closes it, so the checks on the job list come
        // after it.
        ASSERT_TRUE(walk.finish(0, true));
        ASSERT_EQ(walk.jobs().size(), c.jobs.size());
        double total = 0;
        for (size_t j = 0; j < c.jobs.size(); ++j) {
            SCOPED_TRACE(j);
            const WalkJob& job = walk.jobs()[j];
            ASSERT_EQ(job.charts.size(), c.jobs[j].chartY.size());
            for (size_t k = 0; k < job.charts.size(); ++k) {
                // Comparing doubles exactly works here: heights, gaps and margins are whole
                // numbers and so are their sums.
                EXPECT_EQ(job.charts[k].y(), c.jobs[j].chartY[k]);
                EXPECT_EQ(job.charts[k].x(), 355);
            }
            EXPECT_EQ(job.pageHeight, c.jobs[j].pageHeight);
            EXPECT_EQ(job.cutAfter, c.jobs[j].cut);
            total += job.pageHeight;
        }
        EXPECT_FALSE(walk.jobs().back().cutAfter) << "the last job is never cut";
        EXPECT_EQ(walk.lastPadding(), c.lastPadding);
        // The pages lie end to end: 17362 + 9242 = 26604 for the three charts of 8000.
        EXPECT_EQ(walk.runningBottom(), total);
    }
}

// The third flag is on and finish() is not called: walk() alone has to settle the question, and it
// still returns true when it stops early.
TEST_F(JobWalkTest, CutQuestionStopsAtTheFirstCut) {
    const struct {
        const char* name;
        std::vector<double> heights;
        bool cut;
    } cases[] = {
        {"one chart", {3000}, false},
        {"a break without a cut", {8000, 9400}, false},
        {"a break with a cut", {8000, 8000, 8000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobWalk walk = walker({c.name, true, {false, false, true}, 0, {}, {}, 0});
        ASSERT_TRUE(walk.walk(sizes(c.heights)));
        EXPECT_EQ(walk.cutMet(), c.cut);
    }
}

TEST_F(JobWalkTest, RunningRectsStackThePages) {
    JobWalk walk = walker({"", true, {true, false, false}, 5000, {}, {}, 0});
    ASSERT_TRUE(walk.walk(sizes({3000, 2000})));
    // The first page is padded to 5000; the open second job follows it.
    const std::vector<QRectF> rects = walk.runningRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], QRectF(355, 1182, 4000, 3000));
    EXPECT_EQ(rects[1], QRectF(355, 5000 + 60, 4000, 2000));
    // The open job's bottom already counts the gap below its chart: 5060 + 2000 + 60 = 7120.
    EXPECT_EQ(walk.runningBottom(), 5000 + 60 + 2060);
}

// With a job per chart the callback comes when the first job closes. Its false must end the walk
// at once, or the counter would pass 1 as the later charts close more jobs.
TEST_F(JobWalkTest, RefusedPageEndsTheWalk) {
    JobWalk walk = walker({"", true, {true, false, false}, 0, {}, {}, 0});
    size_t closed = 0;
    EXPECT_FALSE(walk.walk(sizes({100, 100, 100}), [&](size_t, const WalkJob&) {
        ++closed;
        return false;
    }));
    EXPECT_EQ(closed, 1u);
}

} // namespace
