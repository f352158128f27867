// The roll-job walk: the run's charts stacked top to bottom into roll jobs no
// longer than the printer takes. The print composition, the print length
// and job count, the cut question and the preview all walk the charts the
// same way; what differs between them is said by a policy, so that each
// difference shows here and nowhere else.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <functional>
#include <vector>

namespace orv::wizmora {

// What one purpose of the walk asks of it.
struct JobWalkPolicy {
    // Every chart starts a job of its own: the print and the print length
    // break for fan drying and for drying per chart, the preview for fan
    // drying alone.
    bool separate = false;
    // The last chart is followed by the label's gap (2 x gap - top margin)
    // instead of the gap.
    bool labelAfterLast = false;
    // The cut question: the walk ends at the first break that needs a cut.
    bool stopAtFirstCut = false;
};

// Lengths of the walk, pixels at the layout's resolution.
struct JobWalkLengths {
    double maxLen = 0;    // longest job
    double minLen = 0;    // shortest page
    double gap = 0;       // between charts
    double topMargin = 0; // the page's top margin
};

// One closed roll job.
struct WalkJob {
    size_t firstChart = 0;
    std::vector<QRectF> charts; // y down from the top of the job's page
    double pageHeight = 0;      // with the padding to the shortest page
    bool cutAfter = false;
};

class JobWalk {
public:
    // Where a chart of a size goes after the previous rect of its job (empty:
    // nothing before it), for the first job and the first chart after a cut.
    using Place = std::function<QRectF(QSizeF size, QRectF last, bool topjob, bool topchart)>;
    // Told of each job as it closes (its cut flag is decided after); false
    // ends the walk.
    using OnClose = std::function<bool(size_t index, const WalkJob& job)>;

    JobWalk(Place place, JobWalkLengths lengths, JobWalkPolicy policy);

    // Walks the charts of `sizes` in order. The last job stays open: its
    // charts are in current() until finish(). False when onClose refused.
    bool walk(const std::vector<QSizeF>& sizes, const OnClose& onClose = {});
    // Closes the last job: `block` pixels (the label's) are added after its
    // last chart, then the page is padded to the shortest page when `pad`.
    bool finish(double block, bool pad, const OnClose& onClose = {});

    const std::vector<WalkJob>& jobs() const { return jobs_; }
    // The job being walked (the last one before finish()).
    const WalkJob& current() const { return current_; }
    // The last chart of the current job with its gap, the padding and any
    // block added by finish().
    QRectF last() const { return last_; }
    // The padding finish() added to reach the shortest page.
    double lastPadding() const { return lastPadding_; }
    // A job break whose probe asked for a cut was met.
    bool cutMet() const { return cutMet_; }
    // The length from the first job's top to the current job's last rect:
    // the closed pages one after the other and the current job below them.
    double runningBottom() const;
    // Every chart's rect with the closed pages stacked above its job's.
    std::vector<QRectF> runningRects() const;

private:
    // Pads the current job (when `pad`), closes it and starts the next;
    // answers the padding.
    double closeCurrent(bool pad);

    Place place_;
    JobWalkLengths len_;
    JobWalkPolicy policy_;
    std::vector<WalkJob> jobs_;
    WalkJob current_;
    QRectF last_;
    double closedHeight_ = 0;
    double lastPadding_ = 0;
    bool cutMet_ = false;
    bool finished_ = false;
};

} // namespace orv::wizmora
