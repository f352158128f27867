/*
 * Resets and serves the data that the steps of a run share: task settings, the layout of charts
 * and jobs, and status flags. Many fields come from macro lists, which ORV_RESET turns into
 * assignments of their initial values; the others are reset by hand. Layout tables are handed over
 * whole by setters and read back by index, an index outside the table giving an empty value.
 * Resetting the image data looks up its height limits with the printer key held by the task data,
 * so the printer has to be chosen before that reset.
 */
#include "run_data_managers.h"

#include "ac_param_manager.h"
#include "mivo_accessor.h"

#include <cmath>

namespace orv::wizmora {

namespace {

// Entry `i` of `table`; `empty` for an index outside it.
template <class T>
T entry(const std::vector<T>& table, int32_t i, T empty = T()) {
    // With three entries, index 2 gives the last one, while 3 and -1 give `empty`. The result is a
    // copy, so it stays valid when the table is replaced.
    return (i >= 0 && size_t(i) < table.size()) ? table[size_t(i)] : empty;
}

} // namespace

// The initial value passes through a local of the field's own type, so a braced initializer works
// as well as a plain value. The block keeps the repeated name `initial` from clashing between
// fields.
#define ORV_RESET(Type, Name, Init)                                                                \
    {                                                                                              \
        Type initial = Init;                                                                       \
        Name##_ = std::move(initial);                                                              \
    }

// ---- TaskDataManager ----

std::string TaskDataManager::PrinterParamKey() const {
    // The key is empty both without a printer data manager and for a printer id it has no key name
    // for.
    if (!PrinterDataMgr_) {
        return {};
    }
    return PrinterDataMgr_->PrinterParamKeyName(PrinterId_).value_or("");
}

void TaskDataManager::initializeMember() {
    ORV_TASK_SCALARS(ORV_RESET)
    ORV_TASK_OBJECTS(ORV_RESET)
    PrinterDataMgr_.reset();
    // These fields are in neither macro list, so each needs its own line here; a new field outside
    // the lists would otherwise keep its value from the previous task.
    CupsJobPath_.clear();
    ResolutionQuialityID_ = 0;
    isMilli_ = true;
    CertificationAvgDeltaE_ = 0;
}

void TaskDataManager::releaseMemory() {
// Only the object fields are emptied, with Type{} and not their listed initial value; the scalar
// settings keep their values.
#define ORV_RELEASE(Type, Name, Init) Name##_ = Type{};
    ORV_TASK_OBJECTS(ORV_RELEASE)
#undef ORV_RELEASE
    PrinterDataMgr_.reset();
}

// ---- ImageDataManager ----

ImageDataManager::ImageDataManager() {
    initializeMember();
}

void ImageDataManager::initializeMember() {
    // The settings manager is a temporary that lasts until the call returns; the other overload
    // takes one from the caller.
    initializeMember(app::ExternalParamManager());
}

void ImageDataManager::initializeMember(const app::ExternalParamManager& params) {
    ORV_IMAGE_VALUES(ORV_RESET)
    printerMargin_ = {};
    minimumPaperHeight_ = 0;
    releaseMemory();

    // The limits are read once, at reset. A printer chosen later does not change them until the
    // next reset.
    const std::string key = TaskDataManager::sharedDataManager().PrinterParamKey();
    // The settings manager answers its built-in default for a value out of
    // range, so neither limit is ever negative.
    maxJobHeight_ = uint32_t(std::max(0, params.nestJobMaxHeight(key)));
    chartHeight_ = uint32_t(std::max(0, params.chartMaxHeight(key)));
}

void ImageDataManager::releaseMemory() {
    // After this the indexed getters answer with empty values until the tables are set again;
    // margins and height limits stay.
    baseChartHeights_.clear();
    chartCountOfJobs_.clear();
    jobSizes_.clear();
    jobPixelSizes_.clear();
    chartPositions_.clear();
    posBarPositions_.clear();
    jobCutFlags_.clear();
}

void ImageDataManager::setPrinterMargin(mivo::MivoAccessor& media) {
    uint32_t x = 0, y = 0;
    media.Offset(&x, &y);
    // The media gives one offset per axis, so opposite margins are equal.
    printerMargin_.left = printerMargin_.right = uint16_t(x);
    printerMargin_.top = printerMargin_.bottom = uint16_t(y);
}

void ImageDataManager::setMinimumPaperHeight(mivo::MivoAccessor& media) {
    uint32_t length = 0;
    media.MinLength(&length);
    minimumPaperHeight_ = length;
}

void ImageDataManager::setBaseChartHeights(std::vector<uint16_t> heights) {
    baseChartHeights_ = std::move(heights);
}

uint16_t ImageDataManager::BaseChartHeight(int32_t i) const {
    return entry(baseChartHeights_, i);
}

void ImageDataManager::setChartCountOfJobs(std::vector<uint16_t> counts) {
    chartCountOfJobs_ = std::move(counts);
}

uint16_t ImageDataManager::ChartCountOfJob(int32_t job) const {
    return entry(chartCountOfJobs_, job);
}

void ImageDataManager::setJobSizes(std::vector<QSizeF> points) {
    jobSizes_ = std::move(points);
}

void ImageDataManager::setJobPixelSizes(std::vector<QSizeF> pixels) {
    jobPixelSizes_ = std::move(pixels);
}

QSizeF ImageDataManager::JobPointSize(int32_t job) const {
    return entry(jobSizes_, job, QSizeF(0, 0));
}

QSizeF ImageDataManager::JobPixelSize(int32_t job) const {
    return entry(jobPixelSizes_, job, QSizeF(0, 0));
}

QSizeF ImageDataManager::JobMiliSize(int32_t job) const {
    const QSizeF px = JobPixelSize(job);
    // Without a resolution there is no physical size, and the division below would be by zero.
    if (Resolution_ == 0) {
        return QSizeF(0, 0);
    }
    // Computed in double, rounded up in single precision: a side that comes
    // out a hair above a whole number in double stays that number.
    auto side = [this](double pixels) {
        // The unit is a tenth of a millimetre: 720 pixels at a resolution of 720 per inch give
        // 254, and 1000 pixels give 352.8, rounded up to 353.
        const double tenths = pixels * 2.54 * 100 / Resolution_;
        // For example, 100.0000001 becomes exactly 100 as a float and stays 100, where rounding up
        // the double would give 101.
        return double(std::ceil(float(tenths)));
    };
    return QSizeF(side(px.width()), side(px.height()));
}

void ImageDataManager::setChartPositions(std::vector<std::vector<QPointF>> positions) {
    chartPositions_ = std::move(positions);
}

void ImageDataManager::setPosBarPositions(std::vector<std::vector<QPointF>> positions) {
    posBarPositions_ = std::move(positions);
}

QPointF ImageDataManager::ChartPosition(int32_t job, int32_t chart) const {
    // A job outside the table yields an empty row, and any chart index in that yields the point
    // (0, 0), so both indexes are covered.
    return entry(entry(chartPositions_, job), chart);
}

QPointF ImageDataManager::PosBarPosition(int32_t job, int32_t chart) const {
    return entry(entry(posBarPositions_, job), chart);
}

void ImageDataManager::setJobCutFlags(std::vector<bool> flags) {
    jobCutFlags_ = std::move(flags);
}

bool ImageDataManager::JobCutFlag(int32_t job) const {
    // An index without a flag means no cut.
    return job >= 0 && size_t(job) < jobCutFlags_.size() && jobCutFlags_[size_t(job)];
}

#undef ORV_RESET

// ---- StatusDataManager ----

void StatusDataManager::initializeMember() {
    // The run takes a cleared proceeding flag as a stop by the user, so it has to be set again
    // after this reset before the run's steps start.
    proceeding_.store(false);
    newTask_.store(true);
    shownRegBtn_.store(false);
    errOrder_.store(false);
    lJob_.store(false);
    pJob_.store(false);
    closeWindow_.store(true);
    favorite_.store(false);
    newTaskBacking_.store(false);
}

} // namespace orv::wizmora
