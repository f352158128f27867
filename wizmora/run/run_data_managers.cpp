#include "run_data_managers.h"

#include <cmath>

namespace orv::wizmora {

void ImageDataManager::setLayout(std::vector<LayoutJob> jobs, QSizeF labelPixelSize) {
    jobs_ = std::move(jobs);
    labelSize_ = labelPixelSize;
}

uint16_t ImageDataManager::ChartCountOfJob(int32_t job) const {
    return (job >= 0 && size_t(job) < jobs_.size()) ? uint16_t(jobs_[job].chartPositions.size())
                                                    : 0;
}

QPointF ImageDataManager::ChartPosition(int32_t job, int32_t chart) const {
    if (job < 0 || size_t(job) >= jobs_.size() || chart < 0 ||
        size_t(chart) >= jobs_[job].chartPositions.size()) {
        return {};
    }
    return jobs_[job].chartPositions[chart];
}

QPointF ImageDataManager::PosBarPosition(int32_t job, int32_t chart) const {
    if (job < 0 || size_t(job) >= jobs_.size() || chart < 0 ||
        size_t(chart) >= jobs_[job].posBarPositions.size()) {
        return {};
    }
    return jobs_[job].posBarPositions[chart];
}

bool ImageDataManager::JobCutFlag(int32_t job) const {
    return job >= 0 && size_t(job) < jobs_.size() && jobs_[job].cutAfter;
}

QSizeF ImageDataManager::JobSize(int32_t job) const {
    if (job >= 0 && size_t(job) < jobs_.size()) {
        return jobs_[job].pixelSize;
    }
    return size_t(job) == jobs_.size() ? labelSize_ : QSizeF();
}

QSizeF ImageDataManager::JobMiliSize(int32_t job) const {
    const QSizeF px = JobSize(job);
    if (Resolution() == 0 || px.isEmpty()) {
        return {};
    }
    return QSizeF(std::ceil(px.width() * 254.0 / Resolution()),
                  std::ceil(px.height() * 254.0 / Resolution()));
}

} // namespace orv::wizmora
