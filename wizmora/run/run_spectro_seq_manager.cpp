#include "run_spectro_seq_manager.h"

#include "ac_cdl_loader.h"
#include "ac_cgats_data_manager.h"
#include "ac_measured_file.h"
#include "run_data_managers.h"

#include <QString>

#include <new>

namespace orv::wizmora {

namespace {

QString spectKey(uint32_t wavelength) {
    return QStringLiteral("spect_") + QString::number(wavelength);
}

// The wavelength range all patches of a result share.
struct Range {
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t step = 0;
    uint32_t bands = 0;
};

// The range a patch dictionary names; nothing unless it is a usable one:
// a rising range that the step divides exactly, of a sane band count. The
// values come from printer data, so an end below the start must not wrap.
std::optional<Range> rangeOf(const QVariantMap& patch) {
    bool okStart = false, okEnd = false, okStep = false;
    const uint32_t start = patch.value("startnm").toUInt(&okStart);
    const uint32_t end = patch.value("endnm").toUInt(&okEnd);
    const uint32_t step = patch.value("stepnm").toUInt(&okStep);
    if (!okStart || !okEnd || !okStep || start == 0 || step == 0 || end <= start ||
        end > UINT16_MAX || step > UINT16_MAX || (end - start) % step != 0)
        return std::nullopt;
    const uint32_t bands = (end - start) / step + 1;
    if (bands > SpectroSeqManager::kMaxBands)
        return std::nullopt;
    return Range{uint16_t(start), uint16_t(end), uint16_t(step), bands};
}

// True when the patch names the same range as the first and holds a value
// for each of its wavelengths.
bool patchHasRange(const QVariantMap& patch, const Range& range) {
    const std::optional<Range> own = rangeOf(patch);
    if (!own || own->start != range.start || own->end != range.end || own->step != range.step)
        return false;
    for (uint32_t i = 0; i < range.bands; ++i) {
        if (!patch.contains(spectKey(range.start + i * range.step)))
            return false;
    }
    return true;
}

} // namespace

SpectroSeqManager::SpectroSeqManager() : cgatsMgr_(CGATSDataManager::create()) {}

SpectroSeqManager::~SpectroSeqManager() = default;

bool SpectroSeqManager::pickupSpectro(const void* block) {
    if (!cgatsMgr_ || block == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(block);
    try {
        uint32_t idCount = 0;
        if (LMXCDLWRAP_GetMChartIDList(bytes, nullptr, &idCount) != 0)
            return false;
        std::vector<uint8_t> ids(idCount);
        if (idCount > 0 && LMXCDLWRAP_GetMChartIDList(bytes, ids.data(), &idCount) != 0)
            return false;
        ids.resize(idCount);
        cdlSensorInfo sensor{};
        QVariantList blockPatches;
        // The printer lists its charts first printed first; the run's patches
        // come last chart first, as the chart file orders them.
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            uint32_t patchCount = 0, waveCount = 0;
            if (LMXCDLWRAP_GetSpectrorefByMChartID(bytes, *id, nullptr, &patchCount, &waveCount,
                                                   nullptr) != 0)
                return false;
            if (waveCount == 0 || waveCount > kMaxBands)
                return false;
            // Only this chart's records are held while it is decoded.
            std::vector<double> values(size_t(patchCount) * waveCount);
            std::vector<cdlSPECTRO_REF> records(patchCount);
            for (uint32_t p = 0; p < patchCount; ++p)
                records[p].values = values.data() + size_t(p) * waveCount;
            if (LMXCDLWRAP_GetSpectrorefByMChartID(bytes, *id, records.data(), &patchCount,
                                                   &waveCount, &sensor) != 0)
                return false;
            blockPatches.append(CGATSDataManager::cimSpectrotoArray(records.data(), patchCount,
                                                                    uint16_t(waveCount)));
        }
        spectArray_.append(blockPatches);
        sensorInfo_ = sensor;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SpectroSeqManager::buildSpectro() {
    spectro_.clear();
    spectroValues_.clear();
    if (spectArray_.isEmpty())
        return false;
    const std::optional<Range> range = rangeOf(spectArray_.first().toMap());
    if (!range)
        return false;
    // Every patch is read with the first one's wavelengths, so each must
    // carry exactly those.
    for (const QVariant& patch : spectArray_) {
        if (!patchHasRange(patch.toMap(), *range))
            return false;
    }
    const size_t count = size_t(spectArray_.size());
    spectroValues_.assign(count * range->bands, 0.0);
    spectro_.assign(count, cdlSPECTRO_REF{});
    for (size_t i = 0; i < count; ++i)
        spectro_[i].values = spectroValues_.data() + i * range->bands;
    return CGATSDataManager::arraytocimSpectro(spectArray_, spectro_.data(), count,
                                               uint16_t(range->bands)) == count;
}

template <class Record, class Convert, class Store>
bool SpectroSeqManager::convertAndStore(Convert convert, int32_t illuminant, uint32_t observer,
                                        Store store) const {
    std::vector<Record> out(spectro_.size());
    for (size_t i = 0; i < spectro_.size(); ++i) {
        if (convert(illuminant, spectro_[i], observer, &out[i]) != 0)
            return false;
    }
    return store(out.data(), uint32_t(out.size())) == 0;
}

bool SpectroSeqManager::writeFileAndCalcDeltaE() {
    if (!cgatsMgr_)
        return false;
    try {
        if (!buildSpectro())
            return false;
        spectArray_.clear();
        const TaskDataManager& task = TaskDataManager::sharedDataManager();
        const uint32_t count = uint32_t(spectro_.size());
        // The n-th measured patch belongs to the n-th RGB entry of the chart:
        // a measurement of another length has no pairing, and writing it
        // would leave colour groups of different lengths in one file.
        const std::vector<RgbPatch>& rgb = task.RGBArray();
        if (rgb.empty() || rgb.size() != spectro_.size())
            return false;
        const int32_t illuminant = task.LightSource();
        const auto observer = uint32_t(task.ObserverDegree());
        if (task.ResultApplyLab() &&
            !convertAndStore<cdlCIELab>(
                LMXCDLWRAP_SpectroRefToLAB, illuminant, observer,
                [&](const cdlCIELab* r, uint32_t n) { return cgatsMgr_->setLAB(r, n); }))
            return false;
        if (task.ResultApplyXYZ() &&
            !convertAndStore<cdlCIEXYZ>(
                LMXCDLWRAP_SpectroRefToXYZ, illuminant, observer,
                [&](const cdlCIEXYZ* r, uint32_t n) { return cgatsMgr_->setXYZ(r, n); }))
            return false;
        if (task.ResultApplySpectro() && cgatsMgr_->setSpectroRef(spectro_.data(), count) != 0)
            return false;
        if (sensorInfo_ && cgatsMgr_->setSensorInfo(*sensorInfo_) != 0)
            return false;
        std::vector<cdlRGB> records;
        records.reserve(rgb.size());
        for (const RgbPatch& p : rgb)
            records.push_back(cdlRGB{p.r, p.g, p.b});
        if (cgatsMgr_->setRGB(records.data(), count) != 0)
            return false;

        const QString internal = QString::fromStdString(task.InternalCgatsPath());
        if (internal.isEmpty() || cgatsMgr_->writeCGATS(internal) != 0)
            return false;
        const QString saved = QString::fromStdString(task.SavedCgatsPath());
        if (saved.isEmpty())
            return false;
        return app::writeMeasuredFile(*cgatsMgr_, saved, task.SavedCgatsFormat()) == LMXCDL_OK;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace orv::wizmora
