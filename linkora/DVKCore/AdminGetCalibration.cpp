// Get groups of calibration: the calibration list, measurement mode, the
// adjustment, one medium's calibration and colour-check information, the
// measurement data resource and the calibration run's and test print's
// status.

#include "DVKCore/AdminGetGroups.h"

#include "DVKCore/lib_hrmpGlueGetsFiles.h"

#include <cstring>
#include <vector>

namespace {

// Answers the calibration part of a Get request. A function looks for its keys in the request
// ticket, asks the printer through a glue call on the session and writes what came back into the
// response ticket. Glue failures go through AdminGetterResult and ticket results through
// AdminStored, so the caller gets core codes; a few outcomes, such as failed allocations and
// half-given inputs, return their core code directly. No state is kept between calls: the
// functions share just the AdminGetCall they are handed, and can run in any order.
constexpr uint8_t kOperationRead = 2;
constexpr uint8_t kTestPrint2ExPoll = 145;
// Serves twice in AdminGetAcquireResource: as the size of the handle and as the capacity reported
// to the glue call. The two must stay equal, or the call would be told of room that is not there.
constexpr size_t kResourceBuffer = 65535;

} // namespace

// Group 18: the calibration list, into the nested "CalibrationInfo".
int32_t AdminGetCalibrationList(AdminGetCall& call) {
    // The nested ticket comes out of the request, is filled in place and is then set into the
    // response, so the request's own ticket holds the answers too.
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, ADMIN_KEY("CalibrationInfo"), &nested);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    AdminHandle entries;
    if (!entries) {
        return kCoreErrMemory;
    }
    GlueCalibrationList list;
    // The list borrows the raw handle. Ownership stays with entries, which has to outlive both the
    // glue call and the loop reading the block.
    list.entries = entries.get();
    int32_t rc = glue_hrmpGetWQDCalibrationInfo(call.session, &list);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // The block pointer is taken after the glue call has filled the handle; one taken earlier
    // would not survive a block replaced during the call.
    const auto* e = reinterpret_cast<const GlueCalibrationEntry*>(entries.get()->block);
    // Parallel columns: index i describes the same calibration in each vector, so a new column
    // needs its own push in the loop to stay aligned. A count of zero leaves them empty, and empty
    // arrays are then stored.
    std::vector<int32_t> ids, types, media, calibrated, modes;
    std::vector<std::vector<uint8_t>> dates;
    for (size_t i = 0; i < list.count; ++i) {
        ids.push_back(e[i].listId);
        types.push_back(e[i].type);
        media.push_back(e[i].mediumType);
        calibrated.push_back(e[i].calibrated);
        dates.push_back(AdminDateBytes(e[i].date));
        modes.push_back(e[i].mode);
    }
    // Stops at the first failed store.
    int32_t st = TktLibSetSInt32(nested, ADMIN_KEY("CalibrationInfoMode"), list.mode);
    if (st == kTktLibNoErr) {
        st = TktLibSetSInt32(nested, ADMIN_KEY("CalibrationInfoCount"), list.count);
    }
    // The six arrays are created together, before the first one is stored. From here on, a
    // non-null array has to be either handed over or released, whatever happens to the others.
    struct Column {
        const char* key;
        TktLibArray* array;
    } columns[] = {
        {ADMIN_KEY("CalibrationInfoListID"), AdminNumbers(ids)},
        {ADMIN_KEY("CalibrationInfoType"), AdminNumbers(types)},
        {ADMIN_KEY("CalibrationInfoMediumTypeEx"), AdminNumbers(media)},
        {ADMIN_KEY("CalibrationInfoCalibrated"), AdminNumbers(calibrated)},
        {ADMIN_KEY("CalibrationInfoDateTimes"), AdminDataArray(dates)},
        {ADMIN_KEY("CalibrationInfoModeEx"), AdminNumbers(modes)},
    };
    bool made = true;
    for (auto& c : columns) {
        if (!c.array) {
            made = false;
        } else if (st == kTktLibNoErr) {
            // AdminSetArray takes over the array, hence no release on this path. After a failed
            // store the remaining arrays fall to the release branch; if the third store fails,
            // arrays four to six are released unused.
            st = AdminSetArray(nested, c.key, c.array);
            continue;
        } else {
            c.array->release();
        }
    }
    // A column that could not be made outranks a failed store. Either way the function leaves
    // before the response is touched, although the nested ticket may already hold some of the
    // keys.
    if (!made) {
        return kCoreErrMemory;
    }
    if (st != kTktLibNoErr) {
        return AdminStored(st);
    }
    return AdminStored(TktLibSetTicket(call.response, ADMIN_KEY("CalibrationInfo"), nested));
}

// Group 22: measurement mode on, off or its state.
int32_t AdminGetChangeMode(AdminGetCall& call) {
    struct Choice {
        const char* key;
        uint8_t operation;
    };
    // The order is the priority: the search stops at the first key found, so a request with both
    // On and State switches the mode on and does not read the state. With no key found, the result
    // of the State probe is what gets returned.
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
        return AdminStored(probe);
    }
    // A session without a bind counts as family 0. The link number tells the printer how it is
    // reached and later picks between port and channel in the answer.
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
    // Port and channel are answered just for a switch-on with result 1. The one that does not fit
    // the link is still written, as 0, so both keys are present together.
    if (chosen->operation == 1 && result == 1) {
        if (link == 1) {
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModePortNumber"), port);
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeChannelNumber"), 0);
        } else {
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeChannelNumber"), channel);
            TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModePortNumber"), 0);
        }
    }
    // Result, On and Off are written for whichever operation ran; On and Off are plain zeros and
    // carry no state. The outcome of the last store alone is returned, the earlier ones are not
    // looked at.
    TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeResult"), result);
    TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeOn"), 0);
    return AdminStored(TktLibSetSInt32(out, ADMIN_KEY("WQDChangeModeOff"), 0));
}

// Group 24: the calibration adjustment.
int32_t AdminGetCalibrationAdjust(AdminGetCall& call) {
    int32_t probe = AdminProbeSInt32(call.request, ADMIN_KEY("WQDCalibrationAdjustValue"));
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    // The value is passed by address because the glue call takes an operation; with kOperationRead
    // it comes back holding the printer's setting.
    uint8_t value = 0;
    int32_t result = 0;
    int32_t rc = glue_hrmpWQDCalibrationAdjust(call.session, kOperationRead, &value, &result);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibSetSInt32(call.response, ADMIN_KEY("WQDCalibrationAdjustValue"), value);
    return AdminStored(
        TktLibSetSInt32(call.response, ADMIN_KEY("WQDCalibrationAdjustResult"), result));
}

// Group 25: calibration and colour-check information of one medium; all
// three inputs or none.
int32_t AdminGetCalibrationInfo2(AdminGetCall& call) {
    int32_t mode = 0, medium = 0, language = 0;
    // Adds up three comparisons, each 0 or 1. Mode and language without a medium give 2, which is
    // refused with kCoreErrParam; 0 means the group was not asked and is a success.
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
    // The inputs are narrowed to the widths the call takes, so higher bits are dropped: a mode of
    // 257 is sent as 1.
    int32_t rc = glue_hrmpGetWQDCalibrationInfo2(call.session, uint8_t(mode), uint16_t(medium),
                                                 uint8_t(language), lcdName, &info);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // The call succeeded but has nothing for this medium, so the group ends without storing a key.
    if (info.present == 0) {
        return kCoreNoErr;
    }
    TktLibTicket* out = call.response;
    // lcdName is a length byte followed by room for 40 characters. The text is built from the
    // stated length and then cut at the first NUL: length 5 with "AB" and three NULs becomes "AB".
    std::string name(reinterpret_cast<const char*>(lcdName + 1), lcdName[0]);
    name.resize(std::strlen(name.c_str()));
    if (!name.empty()) {
        TktLibSetCString(out, ADMIN_KEY("WQDCalibrationInfo2MediaLcdName"), name.c_str());
    }
    struct Value {
        const char* key;
        int32_t value;
    };
    // The casts are needed because brace initialisation rejects narrowing to int32_t. A date or
    // time above the signed range keeps its bits and reads as negative.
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
    // The data form keeps the full stated length, including bytes after a NUL that the C string
    // lost. It is stored between the two tables, which are split to keep this key order.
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
    return AdminStored(
        TktLibSetSInt32(out, ADMIN_KEY("WQDCalibrationInfo2DotCountState"), info.dotCountState));
}

// Group 30: a binary resource; "AcquireResourceHandle" and
// "AcquireResource" both or neither.
int32_t AdminGetAcquireResource(AdminGetCall& call) {
    int32_t resource = 0;
    // One key brings the resource number in, the other marks where the bytes are wanted, so one
    // without the other cannot be served and is a parameter error.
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
    // Goes in as the capacity and comes back as the number of bytes to store.
    uint32_t size = kResourceBuffer;
    int32_t rc =
        glue_hrmpBinaryAquireResource(call.session, uint32_t(resource), buffer.get(), &size);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    int32_t st =
        AdminSetData(call.response, ADMIN_KEY("AcquireResource"), buffer.get()->block, size);
    return st == kTktLibMemErr ? kCoreErrMemory : AdminStored(st);
}

// Group 31: the calibration run's status.
int32_t AdminGetTestPrint2Ex(AdminGetCall& call) {
    AdminProbed p = AdminProbeNumbers(call.request, {ADMIN_KEY("WQDTestPrint2ExStatus"),
                                                     ADMIN_KEY("WQDTestPrint2ExType"),
                                                     ADMIN_KEY("WQDTestPrint2ExProgress")});
    if (!p.any()) {
        return AdminStored(p.last);
    }
    // The kind goes in as the poll value and is reported afterwards as the type, so the answer
    // shows what the call left there. Asking for one of the three keys gets all three answered.
    uint8_t kind = kTestPrint2ExPoll, status = 0, progress = 0;
    int32_t rc = glue_hrmpWQDTestPrint2Ex(call.session, &kind, 0, &status, &progress);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    TktLibSetSInt32(out, ADMIN_KEY("WQDTestPrint2ExStatus"), status);
    TktLibSetSInt32(out, ADMIN_KEY("WQDTestPrint2ExType"), kind);
    return AdminStored(TktLibSetSInt32(out, ADMIN_KEY("WQDTestPrint2ExProgress"), progress));
}

// Group 52: the test print's status.
int32_t AdminGetTestPrint2Status(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDTestPrint2Status"),
                            [](GlueSession* s, auto* answer) {
                                // A local of the getter's own type is needed, since the answer's
                                // type is left to AdminNumberGroup.
                                int32_t status = 0;
                                int32_t rc = glue_hrmpGetWQDTestPrint2Status(s, &status);
                                *answer = status;
                                return rc;
                            });
}
