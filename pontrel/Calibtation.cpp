// Calibration requests, answers and the media-information table.

#include "Calibtation.h"

#include "bytes/by_bytes.h"
#include "text_encoding.h"
#include "ticket_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace pontrel {

namespace {

// Byte offsets inside one media-information entry.
constexpr size_t kMitMediaType = 0;
// Entry layout as byte ranges from the entry's start: the GUID takes 16 to 31, the flag bytes
// follow at 32 to 34, the name takes 55 to 74 and the six date words 315 to 326. mitInfoWithData
// reads up to that last byte, so kMitEntrySize must be at least 327.
constexpr size_t kMitGuid = 16;
constexpr size_t kMitGuidSize = 16;
constexpr size_t kMitFlagsA = 32;
constexpr size_t kMitFlagsB = 33;
constexpr size_t kMitFlagsC = 34;
constexpr size_t kMitLcdName = 55;
constexpr size_t kMitLcdNameSize = 20;
constexpr size_t kMitTargetDate = 315;
constexpr size_t kMitTargetDateWords = 6;

constexpr uint32_t kNameBuffer = 256;
constexpr int32_t kThresholdAccepted = 1;
constexpr int32_t kAutoCalibrationYes = 1;
constexpr int32_t kAutoCalibrationNo = 2;

// The number keys of the history record after the panel name, in record order.
constexpr const char* kHistoryKeys[] = {PWL_KEY("WQDCalibrationInfo2CalibrationType"),
                                        PWL_KEY("WQDCalibrationInfo2CalibrationDate"),
                                        PWL_KEY("WQDCalibrationInfo2CalibrationTime"),
                                        PWL_KEY("WQDCalibrationInfo2CalibrationTemperature"),
                                        PWL_KEY("WQDCalibrationInfo2CalibrationHumidity"),
                                        PWL_KEY("WQDCalibrationInfo2CalibrationBacking"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckType"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckDate"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckTime"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckTemperature"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckHumidity"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckBacking"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckExecGuidance"),
                                        PWL_KEY("WQDCalibrationInfo2ColorCheckResult"),
                                        PWL_KEY("WQDCalibrationInfo2DeltaEType"),
                                        PWL_KEY("WQDCalibrationInfo2DeltaEValue"),
                                        PWL_KEY("WQDCalibrationInfo2DeltaEThreshold"),
                                        PWL_KEY("WQDCalibrationInfo2DotCountState")};
// Eighteen keys. ticketGetCalibrationInformation pairs them by index with its own field list and
// picks out index 12 by number, so a key added, dropped or moved here needs the same change there.
constexpr size_t kHistoryCount = sizeof kHistoryKeys / sizeof kHistoryKeys[0];

// This order is shared by setAttributes, ticketGetScheduleInfo and setScheduleInfo, which carry
// the schedule as five plain words: 0 timing, 1 date, 2 time, 3 mode, 4 automatic calibration.
constexpr const char* kScheduleKeys[] = {
    PWL_KEY("WQDColorCheckScheduleExecTiming"), PWL_KEY("WQDColorCheckScheduleDate"),
    PWL_KEY("WQDColorCheckScheduleTime"), PWL_KEY("WQDColorCheckScheduleExecMode"),
    PWL_KEY("WQDColorCheckScheduleExecAutoCalib")};

} // namespace

// Stores the selectors that the next kItemCalibrationInfo request sends. They stay in the object,
// so a later request reuses them unless they are set again. The type and mode are also copied into
// the result, which therefore names what was asked for, not what the printer reported.
void Calibtation::setTargetMediaEx(int32_t mediaTypeEx, int32_t lcdLanguage, int32_t mode) {
    targetTypeEx_ = mediaTypeEx;
    targetLcdLang_ = lcdLanguage;
    targetMode_ = mode;
}

int32_t Calibtation::executeCalibration(int32_t kind) {
    return controlTransaction(PWL_KEY("WQDTestPrint2Ex"), kind,
                              [this](Ticket* response) { return controlResult(response); });
}

int32_t Calibtation::cancelCalibration(int32_t kind) {
    return controlTransaction(PWL_KEY("WQDTestPrint2ExCancel"), kind,
                              [this](Ticket* response) { return controlResult(response); });
}

// Builds the question for one item: the keys asked for here are those ticketValues later reads
// from the response, so both switches must be kept in step. An item without a case adds nothing
// and still succeeds.
int32_t Calibtation::appendTicketAttributes(Ticket* request, int32_t item) {
    switch (item) {
    case kItemMitMediaInfo:
        return requestKeys(request, {PWL_KEY("MitMediaInfo")}, kDVKTypeData);
    case kItemCalibrationAdjust:
        return requestKeys(request, {PWL_KEY("WQDCalibrationAdjustValue")}, kDVKTypeSInt32);
    case kItemCalibrationProgress:
        return requestKeys(request,
                           {PWL_KEY("WQDTestPrint2ExStatus"), PWL_KEY("WQDTestPrint2ExProgress")},
                           kDVKTypeSInt32);
    case kItemCalibrationInfo: {
        // The three selectors go in as values, while the keys after them are only requested. Each
        // step runs only if the one before succeeded, so the first error is what the caller gets.
        int32_t rc = dvk_->setSint32Value(request, PWL_KEY("WQDCalibrationInfo2MediumTypeEx"),
                                          targetTypeEx_);
        if (rc == kPrinterResultSuccess)
            rc = dvk_->setSint32Value(request, PWL_KEY("WQDCalibrationInfo2LcdLanguage"),
                                      targetLcdLang_);
        if (rc == kPrinterResultSuccess)
            rc = dvk_->setSint32Value(request, PWL_KEY("WQDCalibrationInfo2Mode"), targetMode_);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request,
                             {PWL_KEY("WQDCalibrationInfo2CommonCalibrationMedia"),
                              PWL_KEY("WQDCalibrationInfo2DotCountNotification")},
                             kDVKTypeSInt32);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("WQDCalibrationInfo2MediaLcdNameByData")},
                             kDVKTypeData);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("WQDCalibrationInfo2LcdNameCode")}, kDVKTypeSInt32);
        for (size_t i = 0; i < kHistoryCount && rc == kPrinterResultSuccess; ++i) {
            rc = requestKeys(request, {kHistoryKeys[i]}, kDVKTypeSInt32);
        }
        return rc;
    }
    case kItemDeltaE:
        return requestKeys(request,
                           {PWL_KEY("WQDColorCheckThresholdDeltaEType"),
                            PWL_KEY("WQDColorCheckThresholdValue"),
                            PWL_KEY("WQDColorCheckThresholdResult")},
                           kDVKTypeSInt32);
    case kItemSchedule: {
        int32_t rc = kPrinterResultSuccess;
        for (const char* key : kScheduleKeys) {
            if (rc == kPrinterResultSuccess)
                rc = requestKeys(request, {key}, kDVKTypeSInt32);
        }
        return rc;
    }
    default:
        return kPrinterResultSuccess;
    }
}

// Looks at the answer to a set. Only the threshold has a verdict here; for other items, the
// schedule included, it reports success without reading the response.
int32_t Calibtation::setResponseValues(Ticket* response, int32_t item) {
    if (item != kItemDeltaE) {
        return kPrinterResultSuccess;
    }
    // The set answers the printer's verdict on the threshold; without one
    // the read-back that follows decides.
    int32_t result = 0;
    // A key that cannot be read, or one holding INT32_MIN, counts as no verdict and passes.
    if (dvk_->sint32Value(response, PWL_KEY("WQDColorCheckThresholdResult"), nullptr, &result) !=
            kPrinterResultSuccess ||
        result == INT32_MIN) {
        return kPrinterResultSuccess;
    }
    // A verdict of 1 accepts the threshold; another number, such as 0 or 2, is a refusal.
    return result == 1 ? kPrinterResultSuccess : kPrinterResultThresholdRefused;
}

int32_t Calibtation::setAttributes(Ticket* request, int32_t item, const void* value) {
    if (item != kItemDeltaE && item != kItemSchedule) {
        return kPrinterResultSuccess;
    }
    // The caller must pass int32 words in a fixed order, as the array length cannot be checked
    // here: two for the threshold (type, value) and five for the schedule in kScheduleKeys order.
    const auto* values = static_cast<const int32_t*>(value);
    if (!values) {
        return kPrinterResultBadArgument;
    }
    if (item == kItemDeltaE) {
        int32_t rc =
            dvk_->setSint32Value(request, PWL_KEY("WQDColorCheckThresholdDeltaEType"), values[0]);
        return rc != kPrinterResultSuccess
                   ? rc
                   : dvk_->setSint32Value(request, PWL_KEY("WQDColorCheckThresholdValue"),
                                          values[1]);
    }
    for (size_t i = 0; i < 5; ++i) {
        int32_t rc = dvk_->setSint32Value(request, kScheduleKeys[i], values[i]);
        if (rc != kPrinterResultSuccess) {
            return rc;
        }
    }
    return kPrinterResultSuccess;
}

// The item decides what value must point to, since the casts are unchecked: a byte, an
// s_calibProgress, an s_calibration, an s_cchk_deltae or an s_cchk_schedule. kItemMitMediaInfo
// ignores value and fills the object's own table, to be fetched with mitInfoAndCount.
int32_t Calibtation::ticketValues(Ticket* response, int32_t item, void* value) {
    switch (item) {
    case kItemMitMediaInfo:
        return ticketGetMitMediaInfo(response);
    case kItemCalibrationAdjust: {
        auto* adjust = static_cast<uint8_t*>(value);
        if (!adjust) {
            return kPrinterResultBadArgument;
        }
        *adjust = 0;
        int32_t v = 0;
        int32_t rc = dvk_->sint32Value(response, PWL_KEY("WQDCalibrationAdjustValue"), nullptr, &v);
        // The byte is the reverse of the number read: 0 gives 1, while 3 gives 0. A failed read
        // leaves it at 0 and returns the error.
        if (rc == kPrinterResultSuccess && v == 0) {
            *adjust = 1;
        }
        return rc;
    }
    case kItemCalibrationProgress: {
        auto* progress = static_cast<s_calibProgress*>(value);
        if (!progress) {
            return kPrinterResultBadArgument;
        }
        int32_t rc = dvk_->sint32Value(response, PWL_KEY("WQDTestPrint2ExStatus"), nullptr,
                                       &progress->status);
        return rc != kPrinterResultSuccess
                   ? rc
                   : dvk_->sint32Value(response, PWL_KEY("WQDTestPrint2ExProgress"), nullptr,
                                       &progress->progress);
    }
    case kItemCalibrationInfo:
        return ticketGetCalibrationInformation(response, static_cast<s_calibration*>(value));
    case kItemDeltaE:
        return ticketGetDeltaEInfo(response, static_cast<s_cchk_deltae*>(value));
    case kItemSchedule:
        return ticketGetScheduleInfo(response, static_cast<s_cchk_schedule*>(value));
    default:
        return kPrinterResultSuccess;
    }
}

// Fetches the table in two passes: the first passes no buffer and learns the size, the second
// fills a buffer of that size. A failure in either pass returns before mitInfoWithData, so the
// earlier table stays as it was.
int32_t Calibtation::ticketGetMitMediaInfo(Ticket* response) {
    int32_t size = 0;
    int32_t rc = dvk_->dataValue(response, PWL_KEY("MitMediaInfo"), nullptr, nullptr, &size);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    std::vector<uint8_t> bytes;
    try {
        // A size of zero or less gives an empty buffer and skips the second pass; parsing then
        // clears the table and the call succeeds.
        bytes.resize(size_t(size > 0 ? size : 0));
    } catch (const std::bad_alloc&) {
        return kPrinterResultNoMemory;
    }
    if (size > 0) {
        rc = dvk_->dataValue(response, PWL_KEY("MitMediaInfo"), nullptr, bytes.data(), &size);
        if (rc != kPrinterResultSuccess) {
            return rc;
        }
    }
    return mitInfoWithData(bytes.data(), bytes.size());
}

// Replaces the table with the entries decoded from size bytes at data. Only whole entries count:
// the division drops a shorter tail, and null data or fewer bytes than one entry give an empty
// table with success. The fields are copied out, so the caller may free data afterwards.
int32_t Calibtation::mitInfoWithData(const uint8_t* data, size_t size) {
    // The old table goes first, so pointers from an earlier mitInfoAndCount end here, and running
    // out of memory leaves the table empty.
    deleteMitInfo();
    const size_t count = data ? size / kMitEntrySize : 0;
    try {
        mitInfo_.assign(count, s_mit_media_info{});
    } catch (const std::bad_alloc&) {
        return kPrinterResultNoMemory;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + i * kMitEntrySize;
        s_mit_media_info& m = mitInfo_[i];
        m.mediaType = int32_t(orv::bytes::be32(e + kMitMediaType));
        std::memcpy(m.guid, e + kMitGuid, kMitGuidSize);
        m.guid[kMitGuidSize] = '\0';
        // Each big-endian word is stored in the host's byte order: bytes 07 E8 become 2024, which
        // a little-endian machine keeps as E8 07. Copying with memcpy puts no alignment demand on
        // targetDate.
        for (size_t w = 0; w < kMitTargetDateWords; ++w) {
            const uint8_t* p = e + kMitTargetDate + 2 * w;
            uint16_t v = orv::bytes::be16(p);
            std::memcpy(m.targetDate + 2 * w, &v, 2);
        }
        std::memcpy(m.lcdName, e + kMitLcdName, kMitLcdNameSize);
        m.flag1 = e[kMitFlagsB] == 1;
        m.flag2 = e[kMitFlagsB] == 2;
        m.flag3 = e[kMitFlagsC] == 2;
        // flag4 covers flag3: a byte of 1 sets flag4 alone, 2 sets both, and another value sets
        // neither.
        m.flag4 = e[kMitFlagsC] == 1 || e[kMitFlagsC] == 2;
        m.flag5 = e[kMitFlagsA] == 1;
    }
    return kPrinterResultSuccess;
}

// The pointer leads into the object's own vector and is good only until the table is next replaced
// or deleted. An empty table gives null and a count of 0; count may be null if it is not wanted.
s_mit_media_info* Calibtation::mitInfoAndCount(int32_t* count) {
    if (count) {
        *count = int32_t(mitInfo_.size());
    }
    return mitInfo_.empty() ? nullptr : mitInfo_.data();
}

void Calibtation::deleteMitInfo() {
    mitInfo_.clear();
    mitInfo_.shrink_to_fit();
}

// Reads the whole answer into locals and copies it to value only after the last read succeeded, so
// an error leaves the caller's record untouched.
int32_t Calibtation::ticketGetCalibrationInformation(Ticket* response, s_calibration* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t common = 0, dotNotice = 0, charset = 0;
    int32_t rc = dvk_->sint32Value(response, PWL_KEY("WQDCalibrationInfo2CommonCalibrationMedia"),
                                   nullptr, &common);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Value(response, PWL_KEY("WQDCalibrationInfo2DotCountNotification"),
                               nullptr, &dotNotice);
    char name[kNameBuffer] = {};
    int32_t nameSize = 0;
    if (rc == kPrinterResultSuccess)
        rc = dvk_->dataValue(response, PWL_KEY("WQDCalibrationInfo2MediaLcdNameByData"), nullptr,
                             nullptr, &nameSize);
    if (rc == kPrinterResultSuccess) {
        // A name longer than the record holds is cut to it, not refused.
        std::vector<uint8_t> full(size_t(nameSize > 0 ? nameSize : 0) + 1, 0);
        // The buffer has one byte more than the name, so data() is a real address even for an
        // empty name.
        int32_t got = nameSize;
        rc = dvk_->dataValue(response, PWL_KEY("WQDCalibrationInfo2MediaLcdNameByData"), nullptr,
                             full.data(), &got);
        // A 300-byte name is read whole into full, then cut to 256 here; the terminator set
        // further down takes the last byte of the record's field.
        nameSize = std::min<int32_t>(got, int32_t(kNameBuffer));
        if (rc == kPrinterResultSuccess && nameSize > 0) {
            std::memcpy(name, full.data(), size_t(nameSize));
        }
    }
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Value(response, PWL_KEY("WQDCalibrationInfo2LcdNameCode"), nullptr,
                               &charset);
    int32_t history[kHistoryCount] = {};
    for (size_t i = 0; i < kHistoryCount && rc == kPrinterResultSuccess; ++i) {
        rc = dvk_->sint32Value(response, kHistoryKeys[i], nullptr, &history[i]);
    }
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // The conversion needs charset, which is read after the name, and must come before name is
    // copied into the record.
    changeEncoding(name, nameSize, int32_t(kNameBuffer), charset);
    value->commonCalibrationMedia = common;
    value->dotCountNotification = dotNotice == 1;
    value->mode = targetMode_;
    std::memcpy(value->mediaLcdName, name, kNameBuffer);
    value->mediaLcdName[kNameBuffer - 1] = '\0';
    value->mediaTypeEx = targetTypeEx_;
    // Same order as kHistoryKeys. The null at index 12 marks the guidance word, which is stored
    // below as a yes or no (only 1 is yes) rather than as a number.
    int32_t* fields[] = {&value->calibrationType,
                         &value->calibrationDate,
                         &value->calibrationTime,
                         &value->calibrationTemperature,
                         &value->calibrationHumidity,
                         &value->calibrationBacking,
                         &value->colorCheckType,
                         &value->colorCheckDate,
                         &value->colorCheckTime,
                         &value->colorCheckTemperature,
                         &value->colorCheckHumidity,
                         &value->colorCheckBacking,
                         nullptr,
                         &value->colorCheckResult,
                         &value->deltaEType,
                         &value->deltaEValue,
                         &value->deltaEThreshold,
                         &value->dotCountState};
    for (size_t i = 0; i < kHistoryCount; ++i) {
        if (fields[i]) {
            *fields[i] = history[i];
        }
    }
    value->colorCheckExecGuidance = history[12] == 1;
    return kPrinterResultSuccess;
}

// Unlike setResponseValues, this treats a missing verdict as an error. On a refusal the type and
// threshold have already been stored, so value is filled although the return code is not success.
int32_t Calibtation::ticketGetDeltaEInfo(Ticket* response, s_cchk_deltae* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = dvk_->sint32Value(response, PWL_KEY("WQDColorCheckThresholdDeltaEType"), nullptr,
                                   &value->deltaEType);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Value(response, PWL_KEY("WQDColorCheckThresholdValue"), nullptr,
                               &value->threshold);
    int32_t result = 0;
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Value(response, PWL_KEY("WQDColorCheckThresholdResult"), nullptr, &result);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    return result == kThresholdAccepted ? kPrinterResultSuccess : kPrinterResultThresholdRefused;
}

int32_t Calibtation::ticketGetScheduleInfo(Ticket* response, s_cchk_schedule* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    // The words are gathered first, so value changes only when all five could be read.
    int32_t words[5] = {};
    for (size_t i = 0; i < 5; ++i) {
        int32_t rc = dvk_->sint32Value(response, kScheduleKeys[i], nullptr, &words[i]);
        if (rc != kPrinterResultSuccess) {
            return rc;
        }
    }
    value->execTiming = words[0];
    value->date = words[1];
    value->time = words[2];
    value->execMode = words[3];
    value->autoCalibration = words[4] == kAutoCalibrationYes;
    return kPrinterResultSuccess;
}

// ---- the printer's calibration operations

int32_t mitMediaInfo(Calibtation& calib, const s_mit_media_info** list, int32_t* count) {
    if (!list || !count) {
        return kPrinterResultBadArgument;
    }
    *list = nullptr;
    *count = 0;
    // The entries stay owned by calib: the caller must not free the list and must copy what it
    // needs before the next fetch. Both outputs are cleared beforehand, so a failure leaves null
    // and 0.
    int32_t rc = calib.valuesFromPrinter(kItemMitMediaInfo, nullptr);
    if (rc == kPrinterResultSuccess) {
        *list = calib.mitInfoAndCount(count);
    }
    return rc;
}

int32_t isCalibrationAdjust(Calibtation& calib, uint8_t* adjust) {
    if (!adjust) {
        return kPrinterResultBadArgument;
    }
    *adjust = 0;
    return calib.valuesFromPrinter(kItemCalibrationAdjust, adjust);
}

int32_t calibrationStatus(Calibtation& calib, int32_t* status, int32_t* progress) {
    if (!status || !progress) {
        return kPrinterResultBadArgument;
    }
    // The local record keeps a half-read answer away from the caller, whose two values change only
    // on success.
    s_calibProgress p{};
    int32_t rc = calib.valuesFromPrinter(kItemCalibrationProgress, &p);
    if (rc == kPrinterResultSuccess) {
        *status = p.status;
        *progress = p.progress;
    }
    return rc;
}

int32_t calibrationInfo(Calibtation& calib, int32_t mediaTypeEx, int32_t lcdLanguage, int32_t mode,
                        s_calibration* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    std::memset(out, 0, sizeof *out);
    // The targets must be set before the request is built, because appendTicketAttributes sends
    // them and the reader copies type and mode back into out.
    calib.setTargetMediaEx(mediaTypeEx, lcdLanguage, mode);
    return calib.valuesFromPrinter(kItemCalibrationInfo, out);
}

int32_t setDeltaEInfo(Calibtation& calib, s_cchk_deltae value) {
    const int32_t words[2] = {value.deltaEType, value.threshold};
    int32_t rc = calib.setValuesToPrinter(kItemDeltaE, words);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // The numbers read back are dropped; the read is made for its return code, which tells whether
    // the printer accepted the threshold.
    s_cchk_deltae confirmed{};
    return calib.valuesFromPrinter(kItemDeltaE, &confirmed);
}

int32_t deltaEInfo(Calibtation& calib, s_cchk_deltae* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    std::memset(out, 0, sizeof *out);
    return calib.valuesFromPrinter(kItemDeltaE, out);
}

// Sends the schedule without reading it back, unlike setDeltaEInfo, so success speaks only for the
// set itself.
int32_t setScheduleInfo(Calibtation& calib, s_cchk_schedule value) {
    // The words follow kScheduleKeys. Automatic calibration is sent as 1 for on and 2 for off, and
    // ticketGetScheduleInfo reads the 2 back as false.
    const int32_t words[5] = {value.execTiming, value.date, value.time, value.execMode,
                              value.autoCalibration ? kAutoCalibrationYes : kAutoCalibrationNo};
    return calib.setValuesToPrinter(kItemSchedule, words);
}

int32_t scheduleInfo(Calibtation& calib, s_cchk_schedule* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    // As the record is cleared first and filled only from a complete answer, a failure leaves
    // zeros, not a partial schedule.
    std::memset(out, 0, sizeof *out);
    return calib.valuesFromPrinter(kItemSchedule, out);
}

} // namespace pontrel
