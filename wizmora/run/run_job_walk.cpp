/*
 * Splits a column of charts into roll jobs by asking a placement callback where each chart goes
 * and starting a new job when one would end past the longest length. walk() leaves the last job
 * open and finish() closes it, so call them once each and in that order. Both go through
 * closeCurrent, which pads the page and adds it to the closed length that the running results
 * build on.
 */
#include "run_job_walk.h"

#include <cstdint>
#include <utility>

namespace orv::wizmora {

namespace {

double bottom(const QRectF& r) {
    return r.y() + r.height();
}

} // namespace

JobWalk::JobWalk(Place place, JobWalkLengths lengths, JobWalkPolicy policy)
    : place_(std::move(place)), len_(lengths), policy_(policy) {}

bool JobWalk::walk(const std::vector<QSizeF>& sizes, const OnClose& onClose) {
    bool topjob = true, topchart = true;
    // The bottoms of the charts since the last cut, added up: what the
    // paper has run through since it was last cut, as far as the probe of a
    // job break is concerned.
    uint64_t running = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        if (i > 0) {
            const QRectF tentative = place_(size, last_, topjob, topchart);
            // The first chart is not tested, so a chart longer than the limit still gets a job.
            if (policy_.separate || bottom(tentative) > len_.maxLen) {
                closeCurrent(true);
                if (onClose && !onClose(jobs_.size() - 1, jobs_.back())) {
                    return false;
                }
                last_ = QRectF();
                const QRectF probe = place_(size, QRectF(), false, false);
                // With a limit of 1000, 700 already run and a probe ending at 400, 1100 is too
                // long: the job just closed gets the cut and the sum restarts.
                if (bottom(probe) + double(running) > len_.maxLen) {
                    jobs_.back().cutAfter = true;
                    cutMet_ = true;
                    topchart = true;
                    running = 0;
                    if (policy_.stopAtFirstCut) {
                        return true;
                    }
                }
                topjob = false;
                current_.firstChart = i;
            }
        }
        // The chart is placed again because a break has emptied last_ and may have changed the
        // flags.
        const QRectF c = place_(size, last_, topjob, topchart);
        running += uint64_t(bottom(c));
        current_.charts.push_back(c);
        last_ = c;
        const bool lastChart = i + 1 == sizes.size();
        // Only last_ grows; the stored rect keeps the chart's own height. With a gap of 50 and a
        // top margin of 20 the label's gap is 80.
        last_.setHeight(last_.height() + (lastChart && policy_.labelAfterLast
                                              ? 2 * len_.gap - len_.topMargin
                                              : len_.gap));
        topchart = false;
    }
    return true;
}

bool JobWalk::finish(double block, bool pad, const OnClose& onClose) {
    // The block goes in before the padding, so it counts towards the shortest page.
    last_.setHeight(last_.height() + block);
    lastPadding_ = closeCurrent(pad);
    finished_ = true;
    return !onClose || onClose(jobs_.size() - 1, jobs_.back());
}

double JobWalk::closeCurrent(bool pad) {
    double padding = 0;
    if (pad && len_.minLen > bottom(last_)) {
        padding = len_.minLen - bottom(last_);
        last_.setHeight(last_.height() + padding);
    }
    current_.pageHeight = bottom(last_);
    closedHeight_ += current_.pageHeight;
    jobs_.push_back(std::move(current_));
    // last_ is left alone here, as last() must still answer after finish().
    current_ = WalkJob{};
    return padding;
}

double JobWalk::runningBottom() const {
    // After finish() the last rect is already within closedHeight_ and would count twice.
    return finished_ ? closedHeight_ : closedHeight_ + bottom(last_);
}

std::vector<QRectF> JobWalk::runningRects() const {
    std::vector<QRectF> out;
    double above = 0;
    auto add = [&](const WalkJob& job) {
        for (const QRectF& r : job.charts) {
            // A chart at y 20 in the second job, below a first page of 1000, comes out at 1020.
            out.push_back(r.translated(0, above));
        }
        above += job.pageHeight;
    };
    for (const WalkJob& job : jobs_) {
        add(job);
    }
    if (!finished_) {
        add(current_);
    }
    return out;
}

} // namespace orv::wizmora
