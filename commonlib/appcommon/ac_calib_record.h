// The calibration runner's 388-byte calibration record, the result it hands
// the console
// in its finish notification: the printer's calibration history of one medium, the matching
// media-information entry's identity and flags, the medium loaded when it was made and the list
// state for the console. Host byte order; every field is copied in at its offset (the target date
// sits at an odd offset, so no structure is ever laid over the block).
#pragma once

#include "pontrel/PontrelTypes.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace orv::app {

inline constexpr size_t kCalibRecordSize = 388;

// Field offsets of the record.
namespace calib_record {
inline constexpr size_t kCalibration = 0;       // the whole 344-byte history
inline constexpr size_t kCalibrationPad1 = 5;   // 3 zero bytes
inline constexpr size_t kCalibrationPad2 = 321; // 3 zero bytes
inline constexpr size_t kRecordMediaType = 268; // the medium the history is about
inline constexpr size_t kGuid = 344;            // 17 bytes
inline constexpr size_t kTargetDate = 361;      // 12 bytes: six u16
inline constexpr size_t kFlagCommon = 373;      // entry byte 53
inline constexpr size_t kFlagUnique = 374;      // entry byte 54
inline constexpr size_t kFlagSpectro = 375;     // entry byte 55
inline constexpr size_t kFlagPanel = 376;       // entry byte 57
inline constexpr size_t kLoadedMediaType = 380; // i32, 0 when unknown
inline constexpr size_t kListState = 384;       // i32
} // namespace calib_record

// List states of a managed printer ("liststate"): what the console's
// registry keeps for each printer and what a record carries to it.
enum ListState : int32_t {
    kListStateRead = 0,          // the last device read succeeded
    kListStateNotConnected = 1,  // connection error; also a new entry's state
    kListStateQueueGone = 2,     // the system print queue no longer exists
    kListStateOtherDevice = 3,   // another model or serial at the address; final
    kListStateNoAddress = 4,     // the printer address could not be created
    kListStateNotIPv6Address = 5 // IPv6 asked for with a non-IPv6 address
};

// The record of `calibration` with the first of the `count` entries of
// `table` whose media type is the history's; bytes 344-376 stay zero when
// none matches (or `table` is null). List state 0.
QByteArray calibInfoToData(const s_calibration& calibration, const s_mit_media_info* table,
                           int32_t count, int32_t loadedMediaType);

// A record of zeros but for the list state.
QByteArray blankCalibInfo(int32_t listState);

// The i32 at `offset` of a record (0 when the record is too short).
int32_t calibRecordInt(const QByteArray& record, size_t offset);

} // namespace orv::app
