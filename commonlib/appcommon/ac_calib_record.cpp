/*
 * Builds and reads the fixed-size calibration record as raw bytes. calibInfoToData starts from a
 * zeroed block, copies the history in, then uses the medium found inside that copy to pick the
 * matching table entry. Fields pass through memcpy at the header's offsets, so alignment never
 * matters.
 */
#include "ac_calib_record.h"

#include <cstring>

namespace orv::app {

namespace cr = calib_record;

// These tie the offsets to the plug-in's structure sizes: 344 bytes of history, then 361 - 344 =
// 17 for the guid and 373 - 361 = 12 for the date. A changed structure stops the build instead of
// shifting fields.
static_assert(sizeof(s_calibration) == cr::kGuid);
static_assert(sizeof(s_mit_media_info::guid) == cr::kTargetDate - cr::kGuid);
static_assert(sizeof(s_mit_media_info::targetDate) == cr::kFlagCommon - cr::kTargetDate);

namespace {

// Does no bounds check: the record must already reach offset + 4 bytes, as the full-size blocks
// made here do.
void putInt(QByteArray& record, size_t offset, int32_t value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

} // namespace

QByteArray calibInfoToData(const s_calibration& calibration, const s_mit_media_info* table,
                           int32_t count, int32_t loadedMediaType) {
    QByteArray record(int(kCalibRecordSize), '\0');
    putInt(record, cr::kLoadedMediaType, loadedMediaType);
    std::memcpy(record.data() + cr::kCalibration, &calibration, sizeof calibration);
    // The history's padding is the plug-in's memory, not data: the console
    // reads these bytes as zero.
    std::memset(record.data() + cr::kCalibrationPad1, 0, 3);
    std::memset(record.data() + cr::kCalibrationPad2, 0, 3);

    // Read back from the copy, so the history must be in place before this line.
    const int32_t mediaType = calibRecordInt(record, cr::kRecordMediaType);
    // A null table or a count of zero or less skips the search and leaves the identity and flags
    // zero.
    for (int32_t i = 0; table && i < count; ++i) {
        const s_mit_media_info& entry = table[i];
        if (entry.mediaType != mediaType) {
            continue;
        }
        std::memcpy(record.data() + cr::kGuid, entry.guid, sizeof entry.guid);
        std::memcpy(record.data() + cr::kTargetDate, entry.targetDate, sizeof entry.targetDate);
        record[int(cr::kFlagCommon)] = char(entry.flag1);
        record[int(cr::kFlagUnique)] = char(entry.flag2);
        record[int(cr::kFlagSpectro)] = char(entry.flag3);
        record[int(cr::kFlagPanel)] = char(entry.flag5);
        // The first match wins; later entries for the same medium are ignored.
        break;
    }
    putInt(record, cr::kListState, kListStateRead);
    return record;
}

QByteArray blankCalibInfo(int32_t listState) {
    QByteArray record(int(kCalibRecordSize), '\0');
    putInt(record, cr::kListState, listState);
    return record;
}

int32_t calibRecordInt(const QByteArray& record, size_t offset) {
    int32_t value = 0;
    // The whole integer must fit: offset 384 needs a record of at least 388 bytes, and a shorter
    // one gives 0.
    if (size_t(record.size()) >= offset + sizeof value) {
        std::memcpy(&value, record.constData() + offset, sizeof value);
    }
    return value;
}

} // namespace orv::app
