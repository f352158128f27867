// What the printer's spectrophotometer measured during one run, and the
// result files written from it: each colorimetry block is decoded as it
// arrives (its charts from the last chart id to the first) and kept as one
// dictionary per patch ("startnm", "endnm", "stepnm", "spect_<nm>"); at the
// end the spectra are converted as the task asks, joined with the chart's
// RGB values and the instrument record, and written as the work folder's
// CGATS file and the user's file.
#pragma once

#include "lmxcdl.h"

#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CGATSDataManager;

namespace orv::wizmora {

class SpectroSeqManager {
public:
    // Wavelength bands a spectrum may have; more cannot come from a real
    // instrument and would size the write's arrays from printer data.
    static constexpr uint32_t kMaxBands = 1024;

    SpectroSeqManager();
    ~SpectroSeqManager();
    SpectroSeqManager(const SpectroSeqManager&) = delete;
    SpectroSeqManager& operator=(const SpectroSeqManager&) = delete;

    // Decodes one colorimetry block (already checked against its size by
    // the device operator) and appends its patches; false when the chart
    // list or any chart cannot be read, or the colour-data instance is
    // missing. A failed block appends nothing.
    bool pickupSpectro(const void* block);

    // Converts and writes both result files from the task data; false at the
    // first failing step (files written before it stay). Measured patches
    // and chart RGB values must be equally many: they are paired by position.
    bool writeFileAndCalcDeltaE();

    // The patches measured so far, in measurement order.
    const QVariantList& spectra() const { return spectArray_; }
    // The instrument record of the last block, if any.
    const std::optional<cdlSensorInfo>& sensorInfo() const { return sensorInfo_; }

private:
    // The spectral records of every patch; false when the list is empty or
    // any patch's range differs from the first or lacks a value.
    bool buildSpectro();
    // Converts every record with `convert` and hands the results to `store`
    // (0 is success); false at the first failure.
    template <class Record, class Convert, class Store>
    bool convertAndStore(Convert convert, int32_t illuminant, uint32_t observer, Store store) const;

    std::unique_ptr<CGATSDataManager> cgatsMgr_;
    QVariantList spectArray_;
    std::vector<cdlSPECTRO_REF> spectro_;
    std::vector<double> spectroValues_; // one block of every record's values
    std::optional<cdlSensorInfo> sensorInfo_;
};

} // namespace orv::wizmora
