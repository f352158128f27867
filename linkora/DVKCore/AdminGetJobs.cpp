// Get groups for calibration, measurement mode, jobs, file boxes and
// administration settings. Each group probes its keys, makes one getter
// call and stores the answers; a protocol status leaves its keys unanswered.

#include "DVKCore/AdminGetGroups.h"

#include "DVKCore/lib_hrmpGlueGetsFiles.h"
#include "DVKCore/lib_hrmpGlueJobList.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

namespace pl = orv::pl;

constexpr uint16_t kAttrFileBoxRemain = 10650;
constexpr uint8_t kOperationRead = 2;
constexpr uint8_t kTestPrint2ExPoll = 145;
constexpr size_t kResourceBuffer = 65535;
constexpr const char* kUnknownName = "UNKNOWN";
constexpr int32_t kStatusFileListRefused = 30;

// A ticket store's result as a core code.
int32_t stored(int32_t ticketResult) {
    return ConvertTktLibErrToCoreErr(ticketResult);
}

// A new array of numbers (one reference for the caller), or null.
TktLibArray* numbers(const std::vector<int32_t>& values) {
    return CreateNumberArray(values.data(), int32_t(values.size()));
}

// A new array of data values, or null.
TktLibArray* dataArray(const std::vector<std::vector<uint8_t>>& values) {
    auto* array = new (std::nothrow) TktLibArray;
    if (!array) {
        return nullptr;
    }
    for (const auto& v : values) {
        array->append(pl::data(v.data(), v.size()));
    }
    return array;
}

// The characters of a Pascal string.
std::vector<uint8_t> pascalBytes(const uint8_t* p) {
    return std::vector<uint8_t>(p + 1, p + 1 + p[0]);
}

// The characters of a Pascal string up to its first zero byte; "UNKNOWN"
// when that leaves nothing, so every file keeps one element per array.
std::vector<uint8_t> cStringBytes(const uint8_t* p) {
    std::string text = AdminPascalText(p, kUnknownName);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A date record as 14 bytes: seven numbers, each little-endian.
std::vector<uint8_t> dateBytes(const int16_t date[7]) {
    std::vector<uint8_t> b(14);
    for (int i = 0; i < 7; ++i) {
        b[2 * i] = uint8_t(uint16_t(date[i]) & 0xFF);
        b[2 * i + 1] = uint8_t(uint16_t(date[i]) >> 8);
    }
    return b;
}

// A number input of the request, 0 when absent.
int32_t inputNumber(TktLibTicket* t, const char* key) {
    int32_t v = 0;
    if (TktLibGetSInt32(t, key, &v) != kTktLibNoErr) {
        return 0;
    }
    return v;
}

// Which of `keys` are present as numbers; the last probe's result too.
struct Probed {
    std::vector<bool> present;
    int32_t last = kTktLibNotFoundErr;
    bool any() const {
        for (bool p : present) {
            if (p) {
                return true;
            }
        }
        return false;
    }
};
Probed probeNumbers(TktLibTicket* t, std::initializer_list<const char*> keys) {
    Probed p;
    for (const char* k : keys) {
        p.last = AdminProbeSInt32(t, k);
        p.present.push_back(p.last == kTktLibNoErr);
    }
    return p;
}

// Stores numbers for the present keys; the last store's core code.
int32_t storePresent(TktLibTicket* t, const std::vector<const char*>& keys,
                     const std::vector<bool>& present, const std::vector<int32_t>& values) {
    int32_t last = kTktLibNoErr;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (present[i]) {
            last = TktLibSetSInt32(t, keys[i], values[i]);
        }
    }
    return stored(last);
}

} // namespace

// Group 18: the calibration list, into the nested "CalibrationInfo".
int32_t AdminGetCalibrationList(AdminGetCall& call) {
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, ADMIN_KEY("CalibrationInfo"), &nested);
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    AdminHandle entries;
    if (!entries) {
        return kCoreErrMemory;
    }
    GlueCalibrationList list;
    list.entries = entries.get();
    int32_t rc = glue_hrmpGetWQDCalibrationInfo(call.session, &list);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    const auto* e = reinterpret_cast<const GlueCalibrationEntry*>(entries.get()->block);
    std::vector<int32_t> ids, types, media, calibrated, modes;
    std::vector<std::vector<uint8_t>> dates;
    for (size_t i = 0; i < list.count; ++i) {
        ids.push_back(e[i].listId);
        types.push_back(e[i].type);
        media.push_back(e[i].mediumType);
        calibrated.push_back(e[i].calibrated);
        dates.push_back(dateBytes(e[i].date));
        modes.push_back(e[i].mode);
    }
    // Stops at the first failed store.
    int32_t st = TktLibSetSInt32(nested, ADMIN_KEY("CalibrationInfoMode"), list.mode);
    if (st == kTktLibNoErr) {
        st = TktLibSetSInt32(nested, ADMIN_KEY("CalibrationInfoCount"), list.count);
    }
    struct Column {
        const char* key;
        TktLibArray* array;
    } columns[] = {
        {ADMIN_KEY("CalibrationInfoListID"), numbers(ids)},
        {ADMIN_KEY("CalibrationInfoType"), numbers(types)},
        {ADMIN_KEY("CalibrationInfoMediumTypeEx"), numbers(media)},
        {ADMIN_KEY("CalibrationInfoCalibrated"), numbers(calibrated)},
        {ADMIN_KEY("CalibrationInfoDateTimes"), dataArray(dates)},
        {ADMIN_KEY("CalibrationInfoModeEx"), numbers(modes)},
    };
    bool made = true;
    for (auto& c : columns) {
        if (!c.array) {
            made = false;
        } else if (st == kTktLibNoErr) {
            st = AdminSetArray(nested, c.key, c.array);
            continue;
        } else {
            c.array->release();
        }
    }
    if (!made) {
        return kCoreErrMemory;
    }
    if (st != kTktLibNoErr) {
        return stored(st);
    }
    return stored(TktLibSetTicket(call.response, ADMIN_KEY("CalibrationInfo"), nested));
}

// Group 20: what a job and its document say about the medium.
int32_t AdminGetJobMedium(AdminGetCall& call) {
    TktLibTicket* r = call.request;
    static const char* const kKeys[] = {
        ADMIN_KEY("JobMediumExCodeStr"), ADMIN_KEY("JobRollWidth"),
        ADMIN_KEY("JobStatusCodeList"),  ADMIN_KEY("JobMediumExCodeType"),
        ADMIN_KEY("JobMediumType"),      ADMIN_KEY("JobMediumSizeID"),
        ADMIN_KEY("JobMediumSizeWidth"), ADMIN_KEY("JobMediumSizeHeight"),
    };
    static const uint8_t kBits[] = {kMismatchExCode,     kMismatchRollWidth,  kMismatchStatusCodes,
                                    kMismatchExCodeType, kMismatchMediumType, kMismatchSizeId,
                                    kMismatchWidth,      kMismatchHeight};
    uint8_t mask = 0;
    bool present[8] = {};
    int32_t probe = kTktLibNotFoundErr;
    for (int i = 0; i < 8; ++i) {
        probe = i == 2 ? AdminProbeArray(r, kKeys[i]) : AdminProbeSInt32(r, kKeys[i]);
        present[i] = probe == kTktLibNoErr;
        if (present[i]) {
            mask = uint8_t(mask | kBits[i]);
        }
    }
    if (mask == 0) {
        return stored(probe);
    }
    AdminHandle codes;
    if (!codes) {
        return kCoreErrMemory;
    }
    GlueJobMediumMismatch m;
    m.statusCodes = codes.get();
    int32_t rc = glue_hrmpGetWQDJobMediumMismatch(
        call.session, uint32_t(inputNumber(r, ADMIN_KEY("JobHandle"))),
        uint32_t(inputNumber(r, ADMIN_KEY("DocumentHandle"))), &m, mask);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    int32_t last = kTktLibNoErr;
    const int32_t values[] = {m.exCode,         m.rollWidth,      0,
                              m.exCodeType,     m.mediumType,     m.sizeId,
                              int32_t(m.width), int32_t(m.height)};
    for (int i : {0, 1, 3, 4, 5, 6, 7}) {
        if (present[i]) {
            last = TktLibSetSInt32(out, kKeys[i], values[i]);
        }
    }
    if (present[2]) {
        TktLibArray* list =
            CreateNumberArray(codes.words() ? codes.words() : values, m.statusCodeCount);
        if (!list) {
            return last == kTktLibNoErr ? kCoreErrMemory : stored(last);
        }
        last = AdminSetArray(out, kKeys[2], list);
    }
    return stored(last);
}

// Group 22: measurement mode on, off or its state.
int32_t AdminGetChangeMode(AdminGetCall& call) {
    struct Choice {
        const char* key;
        uint8_t operation;
    };
    static const Choice kChoices[] = {{ADMIN_KEY("WQDChangeModeOn"), 1},
                                      {ADMIN_KEY("WQDChangeModeOff"), 2},
                                      {ADMIN_KEY("WQDChangeModeState"), 0}};
    const Choice* chosen = nullptr;
    int32_t probe = kTktLibNotFoundErr;
    for (const Choice& c : kChoices) {
        probe = AdminProbeSInt32(call.request, c.key);
        if (probe == kTktLibNoErr) {
            chosen = &c;
            break;
        }
    }
    if (!chosen) {
        return stored(probe);
    }
    uint16_t family = call.session->bind ? call.session->bind->endpointFamily : 0;
    bool network = family == kHrmpFamilyNet || family == kHrmpFamilyNet6 || family == 7;
    uint8_t link = network ? 1 : 2;
    uint8_t result = 0, state = 0, channel = 0;
    uint16_t port = 0;
    int32_t rc = glue_hrmpGetWQDChangeMode(call.session, chosen->operation, link, &result, &state,
                                           &port, &channel);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    if (chosen->operation == 0) {
        TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeState"), state);
    }
    if (chosen->operation == 1 && result == 1) {
        if (link == 1) {
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModePortNumber"), port);
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeChannelNumber"), 0);
        } else {
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeChannelNumber"), channel);
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModePortNumber"), 0);
        }
    }
    TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeResult"), result);
    TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeOn"), 0);
    return stored(TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeOff"), 0));
}

// Group 23: the last job's completion.
int32_t AdminGetJobComplete(AdminGetCall& call) {
    enum Kind { Number, Text, Data };
    struct Key {
        const char* key;
        Kind kind;
    };
    static const Key kKeys[] = {
        {ADMIN_KEY("WQDJobCompleteInfoState"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoDetailedReason"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobHandle"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobName"), Text},
        {ADMIN_KEY("WQDJobCompleteInfoJobNameCode"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobNameByData"), Data},
        {ADMIN_KEY("WQDJobCompleteInfoJobDetailName"), Text},
        {ADMIN_KEY("WQDJobCompleteInfoJobDetailNameCode"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobDetailNameByData"), Data},
    };
    bool present[9] = {};
    bool any = false;
    int32_t probe = kTktLibNotFoundErr;
    for (int i = 0; i < 9; ++i) {
        const Key& k = kKeys[i];
        probe = k.kind == Number ? AdminProbeSInt32(call.request, k.key)
                : k.kind == Text ? AdminProbeCString(call.request, k.key)
                                 : AdminProbeData(call.request, k.key);
        present[i] = probe == kTktLibNoErr;
        any = any || present[i];
    }
    if (!any) {
        return stored(probe);
    }
    uint8_t state = 0;
    uint16_t reason = 0, nameCode = 0, detailCode = 0;
    int32_t job = 0;
    uint8_t name[256] = {}, detail[256] = {};
    int32_t rc = glue_hrmpGetWQDJobCompleteInfo(call.session, &state, &reason, &job, &nameCode,
                                                name, &detailCode, detail);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    std::string nameText(reinterpret_cast<const char*>(name + 1), name[0]);
    std::string detailText(reinterpret_cast<const char*>(detail + 1), detail[0]);
    TktLibTicket* out = call.response;
    int32_t last = kTktLibNoErr;
    for (int i = 0; i < 9; ++i) {
        if (!present[i]) {
            continue;
        }
        const char* key = kKeys[i].key;
        switch (i) {
        case 0:
            last = TktLibSetSInt32(out, key, state);
            break;
        case 1:
            last = TktLibSetSInt32(out, key, reason);
            break;
        case 2:
            last = TktLibSetSInt32(out, key, job);
            break;
        case 3:
            last = TktLibSetCString(out, key, nameText.c_str());
            break;
        case 4:
            last = TktLibSetSInt32(out, key, nameCode);
            break;
        case 5:
            last = AdminSetData(out, key, name + 1, name[0]);
            break;
        case 6:
            last = TktLibSetCString(out, key, detailText.c_str());
            break;
        case 7:
            last = TktLibSetSInt32(out, key, detailCode);
            break;
        case 8:
            last = AdminSetData(out, key, detail + 1, detail[0]);
            break;
        }
    }
    return stored(last);
}

// Group 24: the calibration adjustment.
int32_t AdminGetCalibrationAdjust(AdminGetCall& call) {
    int32_t probe = AdminProbeSInt32(call.request, ADMIN_KEY("WQDCalibrationAdjustValue"));
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    uint8_t value = 0;
    int32_t result = 0;
    int32_t rc = glue_hrmpWQDCalibrationAdjust(call.session, kOperationRead, &value, &result);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibSetSInt32(call.response, ADMIN_KEY("WQDCalibrationAdjustValue"), value);
    return stored(TktLibSetSInt32(call.response, ADMIN_KEY("WQDCalibrationAdjustResult"), result));
}

// Group 25: calibration and colour-check information of one medium; all
// three inputs or none.
int32_t AdminGetCalibrationInfo2(AdminGetCall& call) {
    int32_t mode = 0, medium = 0, language = 0;
    int present = (TktLibGetSInt32(call.request, ADMIN_KEY("WQDCalibrationInfo2Mode"), &mode) ==
                   kTktLibNoErr) +
                  (TktLibGetSInt32(call.request, ADMIN_KEY("WQDCalibrationInfo2MediumTypeEx"),
                                   &medium) == kTktLibNoErr) +
                  (TktLibGetSInt32(call.request, ADMIN_KEY("WQDCalibrationInfo2LcdLanguage"),
                                   &language) == kTktLibNoErr);
    if (present == 0) {
        return kCoreNoErr;
    }
    if (present != 3) {
        return kCoreErrParam;
    }
    uint8_t lcdName[41] = {};
    GlueCalibrationInfo2 info;
    int32_t rc = glue_hrmpGetWQDCalibrationInfo2(call.session, uint8_t(mode), uint16_t(medium),
                                                 uint8_t(language), lcdName, &info);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    if (info.present == 0) {
        return kCoreNoErr;
    }
    TktLibTicket* out = call.response;
    std::string name(reinterpret_cast<const char*>(lcdName + 1), lcdName[0]);
    name.resize(std::strlen(name.c_str()));
    if (!name.empty()) {
        TktLibSetCString(out, ADMIN_KEY("WQDCalibrationInfo2MediaLcdName"), name.c_str());
    }
    struct Value {
        const char* key;
        int32_t value;
    };
    const Value first[] = {
        {ADMIN_KEY("WQDCalibrationInfo2CalibrationType"), info.calibrationType},
        {ADMIN_KEY("WQDCalibrationInfo2CalibrationDate"), int32_t(info.calibrationDate)},
        {ADMIN_KEY("WQDCalibrationInfo2CalibrationTime"), int32_t(info.calibrationTime)},
        {ADMIN_KEY("WQDCalibrationInfo2CalibrationTemperature"), info.calibrationTemperature},
        {ADMIN_KEY("WQDCalibrationInfo2CalibrationHumidity"), info.calibrationHumidity},
        {ADMIN_KEY("WQDCalibrationInfo2CalibrationBacking"), info.calibrationBacking},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckType"), info.colorCheckType},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckDate"), int32_t(info.colorCheckDate)},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckTime"), int32_t(info.colorCheckTime)},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckTemperature"), info.colorCheckTemperature},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckHumidity"), info.colorCheckHumidity},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckBacking"), info.colorCheckBacking},
        {ADMIN_KEY("WQDCalibrationInfo2DeltaEType"), info.deltaEType},
        {ADMIN_KEY("WQDCalibrationInfo2DeltaEValue"), info.deltaEValue},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckExecGuidance"), info.execGuidance},
        {ADMIN_KEY("WQDCalibrationInfo2CommonCalibrationMedia"), info.commonCalibrationMedia},
        {ADMIN_KEY("WQDCalibrationInfo2DotCountNotification"), info.dotCountNotification},
    };
    for (const Value& v : first) {
        TktLibSetSInt32(out, v.key, v.value);
    }
    if (!name.empty()) {
        AdminSetData(out, ADMIN_KEY("WQDCalibrationInfo2MediaLcdNameByData"), lcdName + 1,
                     lcdName[0]);
    }
    const Value rest[] = {
        {ADMIN_KEY("WQDCalibrationInfo2LcdNameCode"), info.lcdNameCode},
        {ADMIN_KEY("WQDCalibrationInfo2DeltaEThreshold"), info.deltaEThreshold},
        {ADMIN_KEY("WQDCalibrationInfo2ColorCheckResult"), info.colorCheckResult},
    };
    for (const Value& v : rest) {
        TktLibSetSInt32(out, v.key, v.value);
    }
    return stored(
        TktLibSetSInt32(out, ADMIN_KEY("WQDCalibrationInfo2DotCountState"), info.dotCountState));
}

// Group 26: the colour-check threshold.
int32_t AdminGetColorCheckThreshold(AdminGetCall& call) {
    Probed p = probeNumbers(call.request, {ADMIN_KEY("WQDColorCheckThresholdDeltaEType"),
                                           ADMIN_KEY("WQDColorCheckThresholdValue")});
    if (!p.any()) {
        return stored(p.last);
    }
    uint8_t type = 0, result = 0;
    uint16_t value = 0;
    int32_t rc = glue_hrmpColorCheckThreshold(call.session, kOperationRead, &type, &value, &result);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    TktLibSetSInt32(out, ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), type);
    TktLibSetSInt32(out, ADMIN_KEY("WQDColorCheckThresholdValue"), value);
    return stored(TktLibSetSInt32(out, ADMIN_KEY("WQDColorCheckThresholdResult"), result));
}

// Group 27: the colour-check schedule.
int32_t AdminGetColorCheckSchedule(AdminGetCall& call) {
    const std::vector<const char*> keys = {
        ADMIN_KEY("WQDColorCheckScheduleExecTiming"), ADMIN_KEY("WQDColorCheckScheduleDate"),
        ADMIN_KEY("WQDColorCheckScheduleTime"), ADMIN_KEY("WQDColorCheckScheduleExecMode"),
        ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib")};
    Probed p;
    for (const char* k : keys) {
        p.last = AdminProbeSInt32(call.request, k);
        p.present.push_back(p.last == kTktLibNoErr);
    }
    if (!p.any()) {
        return stored(p.last);
    }
    uint8_t timing = 0, mode = 0, autoCalibration = 0;
    uint32_t date = 0, time = 0;
    int32_t rc = glue_hrmpColorCheckSchedule(call.session, kOperationRead, &timing, &date, &time,
                                             &mode, &autoCalibration);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return storePresent(call.response, keys, std::vector<bool>(keys.size(), true),
                        {timing, int32_t(date), int32_t(time), mode, autoCalibration});
}

// Group 30: a binary resource; "AcquireResourceHandle" and
// "AcquireResource" both or neither.
int32_t AdminGetAcquireResource(AdminGetCall& call) {
    int32_t resource = 0;
    bool haveHandle = TktLibGetSInt32(call.request, ADMIN_KEY("AcquireResourceHandle"),
                                      &resource) == kTktLibNoErr;
    bool haveData = AdminProbeData(call.request, ADMIN_KEY("AcquireResource")) == kTktLibNoErr;
    if (!haveHandle && !haveData) {
        return kCoreNoErr;
    }
    if (haveHandle != haveData) {
        return kCoreErrParam;
    }
    AdminHandle buffer(kResourceBuffer);
    if (!buffer) {
        return kCoreNoErr; // the resource stays unanswered; the request goes on
    }
    uint32_t size = kResourceBuffer;
    int32_t rc =
        glue_hrmpBinaryAquireResource(call.session, uint32_t(resource), buffer.get(), &size);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    int32_t st =
        AdminSetData(call.response, ADMIN_KEY("AcquireResource"), buffer.get()->block, size);
    return st == kTktLibMemErr ? kCoreErrMemory : stored(st);
}

// Group 31: the calibration run's status.
int32_t AdminGetTestPrint2Ex(AdminGetCall& call) {
    Probed p = probeNumbers(call.request,
                            {ADMIN_KEY("WQDTestPrint2ExStatus"), ADMIN_KEY("WQDTestPrint2ExType"),
                             ADMIN_KEY("WQDTestPrint2ExProgress")});
    if (!p.any()) {
        return stored(p.last);
    }
    uint8_t kind = kTestPrint2ExPoll, status = 0, progress = 0;
    int32_t rc = glue_hrmpWQDTestPrint2Ex(call.session, &kind, 0, &status, &progress);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    TktLibSetSInt32(out, ADMIN_KEY("WQDTestPrint2ExStatus"), status);
    TktLibSetSInt32(out, ADMIN_KEY("WQDTestPrint2ExType"), kind);
    return stored(TktLibSetSInt32(out, ADMIN_KEY("WQDTestPrint2ExProgress"), progress));
}

namespace {

// One answer array of the file list: the key, the mask bit that asks for
// it (job or document mask), and the value per file, as bytes or a number.
struct FileColumn {
    const char* key;
    uint32_t bit;
    bool document;
    std::vector<uint8_t> (*bytes)(const GlueFileRecord&);
    int32_t (*number)(const GlueFileRecord&);
};

// In the order the answers are stored.
const FileColumn kFileColumns[] = {
    {ADMIN_KEY("JobHandle"), 2, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.handle); }},
    {ADMIN_KEY("JobName"), 4, false, [](const GlueFileRecord& f) { return cStringBytes(f.name); },
     nullptr},
    {ADMIN_KEY("JobDetailName"), 0x100000, false,
     [](const GlueFileRecord& f) { return cStringBytes(f.detailName); }, nullptr},
    {ADMIN_KEY("JobOwner"), 8, false, [](const GlueFileRecord& f) { return cStringBytes(f.owner); },
     nullptr},
    {ADMIN_KEY("JobNameByData"), 0x10000, false,
     [](const GlueFileRecord& f) { return pascalBytes(f.name); }, nullptr},
    {ADMIN_KEY("JobDetailNameByData"), 0x400000, false,
     [](const GlueFileRecord& f) { return pascalBytes(f.detailName); }, nullptr},
    {ADMIN_KEY("JobOwnerByData"), 0x20000, false,
     [](const GlueFileRecord& f) { return pascalBytes(f.owner); }, nullptr},
    {ADMIN_KEY("JobNameCode"), 0x4000, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.nameCode); }},
    {ADMIN_KEY("JobDetailNameCode"), 0x200000, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.detailNameCode); }},
    {ADMIN_KEY("JobOwnerCode"), 0x8000, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.ownerCode); }},
    {ADMIN_KEY("JobStatus"), 16, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.status); }},
    {ADMIN_KEY("ImpressionCount"), 128, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.impressions); }},
    {ADMIN_KEY("CompleteImpressionCount"), 256, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.completedImpressions); }},
    {ADMIN_KEY("JobDataSize"), 512, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.dataSize); }},
    {ADMIN_KEY("JobDataSizeUnit"), 512, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.dataSizeUnit); }},
    {ADMIN_KEY("JobTimeData"), 0x1000, false,
     [](const GlueFileRecord& f) { return dateBytes(f.jobTime); }, nullptr},
    {ADMIN_KEY("FileStoredTimeData"), 0x40000, false,
     [](const GlueFileRecord& f) { return dateBytes(f.storedTime); }, nullptr},
    {ADMIN_KEY("EstimateTimeToJobCompletion"), 0x80000, false, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.estimatedTime); }},
    {ADMIN_KEY("MediumType"), 4, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.mediumType); }},
    {ADMIN_KEY("MediumTypeEx"), 16, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.mediumExCode); }},
    {ADMIN_KEY("DocumentTrayAlias"), 32, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.trayAlias); }},
    {ADMIN_KEY("DocumentTrayNumber"), 64, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.trayNumber); }},
    {ADMIN_KEY("MediumSizeID"), 8, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.mediumSizeId); }},
    {ADMIN_KEY("MediumSizeWidth"), 8, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.mediumWidth); }},
    {ADMIN_KEY("MediumSizeHeight"), 8, true, nullptr,
     [](const GlueFileRecord& f) { return int32_t(f.mediumHeight); }},
};

} // namespace

// Group 33: the jobs stored in a file box, into the nested "FileList".
int32_t AdminGetFileList(AdminGetCall& call) {
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, ADMIN_KEY("FileList"), &nested);
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    int32_t box = 0;
    probe = AdminGetArrayFirstSInt32(call.request, ADMIN_KEY("FileBoxHandle"), &box);
    if (probe != kTktLibNoErr) {
        return stored(probe); // absent: nothing to list; present but empty: 15
    }
    // The password number is used for this listing only and never stored.
    int32_t password = 0;
    if (AdminGetArrayFirstSInt32(call.request, ADMIN_KEY("FileBoxPassword"), &password) !=
        kTktLibNoErr) {
        password = 0;
    }
    struct Asked {
        const char* key;
        uint32_t bit;
        bool document;
    };
    static const Asked kProbes[] = {
        {ADMIN_KEY("JobHandle"), 2, false},
        {ADMIN_KEY("JobName"), 4 | 0x4000, false},
        {ADMIN_KEY("JobNameByData"), 0x10000, false},
        {ADMIN_KEY("JobNameCode"), 0x4000, false},
        {ADMIN_KEY("JobDetailName"), 0x100000 | 0x200000, false},
        {ADMIN_KEY("JobDetailNameByData"), 0x400000, false},
        {ADMIN_KEY("JobDetailNameCode"), 0x200000, false},
        {ADMIN_KEY("JobOwner"), 8 | 0x8000, false},
        {ADMIN_KEY("JobOwnerByData"), 0x20000, false},
        {ADMIN_KEY("JobOwnerCode"), 0x8000, false},
        {ADMIN_KEY("JobStatus"), 16, false},
        {ADMIN_KEY("ImpressionCount"), 128, false},
        {ADMIN_KEY("CompleteImpressionCount"), 256, false},
        {ADMIN_KEY("JobDataSize"), 512, false},
        {ADMIN_KEY("JobTimeData"), 0x1000, false},
        {ADMIN_KEY("FileStoredTimeData"), 0x40000, false},
        {ADMIN_KEY("EstimateTimeToJobCompletion"), 0x80000, false},
        {ADMIN_KEY("MediumType"), 4, true},
        {ADMIN_KEY("MediumSizeID"), 8, true},
        {ADMIN_KEY("MediumTypeEx"), 16, true},
        {ADMIN_KEY("DocumentTrayAlias"), 32, true},
        {ADMIN_KEY("DocumentTrayNumber"), 64, true},
    };
    uint32_t jobMask = 0, documentMask = 0;
    for (const Asked& a : kProbes) {
        if (AdminProbeArray(nested, a.key) == kTktLibNoErr) {
            (a.document ? documentMask : jobMask) |= a.bit;
        }
    }
    if (box == 0 || (jobMask == 0 && documentMask == 0)) {
        return kCoreNoErr;
    }
    AdminHandle list(kGlueListRecordsAt);
    if (!list) {
        return kCoreErrMemory;
    }
    uint32_t n = 0, flags = 0;
    int32_t rc = glue_hrmpGetFileList(call.session, uint32_t(box), uint32_t(password), list.get(),
                                      &n, jobMask, &flags);
    password = 0;
    if (rc == kStatusFileListRefused) {
        return kCoreErrFileListRefused;
    }
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    std::vector<GlueFileRecord> files(n);
    for (uint32_t i = 0; i < n; ++i) {
        rc = glue_hrmpGetFileInfo(list.get(), i, &files[i]);
        if (rc != kGlueOK) {
            return AdminGetterResult(rc);
        }
    }
    int32_t last = TktLibSetSInt32(nested, ADMIN_KEY("JobHandleCount"), int32_t(n));
    if (n > 0) {
        bool made = true;
        auto put = [&](const char* key, TktLibArray* array) {
            if (!array) {
                made = false;
                return;
            }
            last = AdminSetArray(nested, key, array);
        };
        put(ADMIN_KEY("FileBoxHandle"), numbers({box}));
        for (const FileColumn& c : kFileColumns) {
            if (((c.document ? documentMask : jobMask) & c.bit) == 0) {
                continue;
            }
            if (c.bytes) {
                std::vector<std::vector<uint8_t>> v;
                for (const auto& f : files) {
                    v.push_back(c.bytes(f));
                }
                put(c.key, dataArray(v));
            } else {
                std::vector<int32_t> v;
                for (const auto& f : files) {
                    v.push_back(c.number(f));
                }
                put(c.key, numbers(v));
            }
        }
        if (!made) {
            return kCoreErrMemory;
        }
    }
    if (last != kTktLibNoErr) {
        return stored(last);
    }
    return stored(TktLibSetTicket(call.response, ADMIN_KEY("FileList"), nested));
}

// Group 34: the file boxes, into the nested "FileBoxList".
int32_t AdminGetFileBoxList(AdminGetCall& call) {
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, ADMIN_KEY("FileBoxList"), &nested);
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    bool countAsked = AdminProbeSInt32(nested, ADMIN_KEY("FileBoxListCount")) == kTktLibNoErr;
    auto asked = [&](const char* key) { return AdminProbeArray(nested, key) == kTktLibNoErr; };
    bool number = asked(ADMIN_KEY("FileBoxNumber")), handle = asked(ADMIN_KEY("FileBoxHandle"));
    bool name = asked(ADMIN_KEY("FileBoxName")), nameData = asked(ADMIN_KEY("FileBoxNameByData"));
    bool nameCode = name || asked(ADMIN_KEY("FileBoxNameCode"));
    bool executePrint = asked(ADMIN_KEY("FileBoxExecutePrint"));
    bool hasFiles = asked(ADMIN_KEY("FileBoxHasFiles"));
    bool hasPassword = asked(ADMIN_KEY("FileBoxHasPassword"));
    AdminHandle list(kGlueListRecordsAt);
    if (!list) {
        return kCoreErrMemory;
    }
    uint64_t n = 0;
    int32_t rc =
        glue_hrmpGetFileBoxList(call.session, (hasFiles || hasPassword) ? 1 : 0, list.get(), &n);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    std::vector<GlueFileBoxRecord> boxes(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        rc = glue_hrmpGetFileBoxInfo(list.get(), i, &boxes[size_t(i)]);
        if (rc != kGlueOK) {
            return ConvertGlueErrToCoreErr(rc);
        }
    }
    int32_t last = kTktLibNoErr;
    if (countAsked) {
        last = TktLibSetSInt32(nested, ADMIN_KEY("FileBoxListCount"), int32_t(n));
    }
    if (n > 0) {
        auto column = [&](auto value) {
            std::vector<int32_t> v;
            for (const auto& b : boxes) {
                v.push_back(int32_t(value(b)));
            }
            return numbers(v);
        };
        auto put = [&](bool want, const char* key, TktLibArray* array) {
            if (!want) {
                if (array) {
                    array->release();
                }
                return;
            }
            if (array) { // an array that cannot be made leaves its key out
                last = AdminSetArray(nested, key, array);
            }
        };
        put(number, ADMIN_KEY("FileBoxNumber"),
            column([](const GlueFileBoxRecord& b) { return b.number; }));
        put(handle, ADMIN_KEY("FileBoxHandle"),
            column([](const GlueFileBoxRecord& b) { return b.handle; }));
        put(nameCode, ADMIN_KEY("FileBoxNameCode"),
            column([](const GlueFileBoxRecord& b) { return b.nameCode; }));
        put(executePrint, ADMIN_KEY("FileBoxExecutePrint"),
            column([](const GlueFileBoxRecord& b) { return b.listingRefused; }));
        put(hasFiles, ADMIN_KEY("FileBoxHasFiles"),
            column([](const GlueFileBoxRecord& b) { return b.fileCount; }));
        put(hasPassword, ADMIN_KEY("FileBoxHasPassword"),
            column([](const GlueFileBoxRecord& b) { return b.hasPassword; }));
        if (name || nameData) {
            std::vector<std::vector<uint8_t>> whole, bytes;
            for (const auto& b : boxes) {
                whole.emplace_back(b.name, b.name + 1 + b.name[0]);
                bytes.push_back(pascalBytes(b.name));
            }
            if (name) {
                TktLibArray* a = dataArray(whole);
                if (!a) {
                    return ConvertGlueErrToCoreErr(kGlueErrMemory);
                }
                last = AdminSetArray(nested, ADMIN_KEY("FileBoxName"), a);
            }
            if (nameData) {
                TktLibArray* a = dataArray(bytes);
                if (!a) {
                    return ConvertGlueErrToCoreErr(kGlueErrMemory);
                }
                last = AdminSetArray(nested, ADMIN_KEY("FileBoxNameByData"), a);
            }
        }
    }
    if (last != kTktLibNoErr) {
        return stored(last);
    }
    return stored(TktLibSetTicket(call.response, ADMIN_KEY("FileBoxList"), nested));
}

// Group 35: the file-box space.
int32_t AdminGetFileBoxRemainSize(AdminGetCall& call) {
    int32_t probe = AdminProbeArray(call.request, ADMIN_KEY("FileBoxRemainSize"));
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    int32_t a = 0, b = 0;
    int32_t rc = glue_hrmpGetFileBoxSize(call.session, kAttrFileBoxRemain, &a, &b);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibArray* array = numbers({a, b});
    if (!array) {
        return kCoreErrMemory;
    }
    return stored(AdminSetArray(call.response, ADMIN_KEY("FileBoxRemainSize"), array));
}

// Group 38: the job list last fetched, without asking the printer.
int32_t AdminGetJobListNotComm(AdminGetCall& call) {
    return LocalRunJobList(call.session, call.request, call.response, false);
}

// Group 44: whether an administrator password is set.
int32_t AdminGetAdminPasswordState(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDGetAdministratorPassword"),
                            [](GlueSession* s, auto* answer) {
                                int32_t state = 0;
                                int32_t rc = glue_hrmpAdministratorPasswordState(s, &state);
                                *answer = state;
                                return rc;
                            });
}

// Group 45: administrator authentication. The password is read from the
// request for this call only: never stored in the response, wiped after.
int32_t AdminGetAdminAuthentication(AdminGetCall& call) {
    TktLibData* data = nullptr;
    int32_t probe =
        TktLibGetCFData(call.request, ADMIN_KEY("WQDAdministratorAuthenticationPassword"), &data);
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    uint8_t password[256] = {};
    size_t n = std::min<size_t>(data->size(), 255);
    password[0] = uint8_t(n);
    std::memcpy(password + 1, data->bytes(), n);
    int32_t result = 1;
    int32_t rc = glue_hrmpAdminAuthenticationPassword(call.session, password, &result);
    volatile uint8_t* wipe = password;
    for (size_t i = 0; i < sizeof password; ++i) {
        wipe[i] = 0;
    }
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return stored(
        TktLibSetSInt32(call.response, ADMIN_KEY("WQDAdministratorAuthenticationResult"), result));
}

// Group 46: job log printing.
int32_t AdminGetJobLogPrintSetting(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDJobLogPrintSetting"),
                            [](GlueSession* s, auto* answer) {
                                uint8_t value = 0;
                                int32_t rc = glue_hrmpJobLogPrintSetting(s, kOperationRead, &value);
                                *answer = value;
                                return rc;
                            });
}

// Group 47: a document's extended medium; "DocumentHandle" triggers it,
// also when the caller named it for the medium check.
int32_t AdminGetExtendedMediumId(AdminGetCall& call) {
    int32_t document = 0;
    int32_t probe = TktLibGetSInt32(call.request, ADMIN_KEY("DocumentHandle"), &document);
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    GlueExtendedMediumId id;
    int32_t rc = glue_hrmpGetExtendedMediumID(call.session, uint32_t(document), &id);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    int32_t st = AdminSetData(call.response, ADMIN_KEY("ExtendedMediumID"), &id, sizeof id);
    return st == kTktLibMemErr ? kCoreNoErr : stored(st);
}

// Group 48: supplemental information of a kind.
int32_t AdminGetSupplementalInfo(AdminGetCall& call) {
    int32_t kind = 0;
    int32_t probe = TktLibGetSInt32(call.request, ADMIN_KEY("WQDGetSupplementalInfoType"), &kind);
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    int32_t value = 0;
    int32_t rc = glue_hrmpSupplementalInfo(call.session, uint8_t(kind), &value);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return stored(TktLibSetSInt32(call.response, ADMIN_KEY("WQDGetSupplementalInfoValue"), value));
}

// Group 50: the job list, fetched anew.
int32_t AdminGetJobList(AdminGetCall& call) {
    return LocalRunJobList(call.session, call.request, call.response, true);
}

// Group 51: the remaining print time.
int32_t AdminGetPrintRemainTime(AdminGetCall& call) {
    const std::vector<const char*> keys = {ADMIN_KEY("PrintRemainTimePage"),
                                           ADMIN_KEY("PrintRemainTimeCurrentPageTime"),
                                           ADMIN_KEY("PrintRemainTimeJob")};
    Probed p;
    for (const char* k : keys) {
        p.last = AdminProbeSInt32(call.request, k);
        p.present.push_back(p.last == kTktLibNoErr);
    }
    if (!p.any()) {
        return stored(p.last);
    }
    GluePrintRemainTime t;
    int32_t rc = glue_hrmpGetWQDPrintRemainTime(call.session, &t);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return storePresent(call.response, keys, p.present,
                        {t.page, int32_t(t.currentPageTime), int32_t(t.job)});
}

// Group 52: the test print's status.
int32_t AdminGetTestPrint2Status(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDTestPrint2Status"),
                            [](GlueSession* s, auto* answer) {
                                int32_t status = 0;
                                int32_t rc = glue_hrmpGetWQDTestPrint2Status(s, &status);
                                *answer = status;
                                return rc;
                            });
}

// Group 55: the documents of a job; needs "JobHandle" and
// "DocumentHandleList".
int32_t AdminGetDocumentList(AdminGetCall& call) {
    int32_t job = 0;
    if (TktLibGetSInt32(call.request, ADMIN_KEY("JobHandle"), &job) != kTktLibNoErr) {
        return kCoreNoErr;
    }
    int32_t probe = AdminProbeArray(call.request, ADMIN_KEY("DocumentHandleList"));
    if (probe != kTktLibNoErr) {
        return stored(probe);
    }
    AdminHandle ids;
    if (!ids) {
        return kCoreErrMemory;
    }
    int32_t count = 0;
    int32_t rc = glue_hrmpGetWQDDocumentList(call.session, uint32_t(job), ids.get(), &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    std::vector<int32_t> list(ids.words(), ids.words() + count);
    TktLibArray* array = numbers(list);
    if (!array) {
        return kCoreErrMemory;
    }
    return stored(AdminSetArray(call.response, ADMIN_KEY("DocumentHandleList"), array));
}
