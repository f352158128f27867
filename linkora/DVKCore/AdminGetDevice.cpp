// Get groups for the device, its status, media and consumables, and the two
// printer-status groups.

#include "DVKCore/AdminGetGroups.h"

#include "tavowrapper/tavoTypes.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers the device, status, media and consumables part of a Get request. A group function probes
// the request ticket for its keys, calls a glue function on the session and stores the results in
// the response ticket; two groups answer without asking the printer. The helpers in the unnamed
// namespace carry the repeated shapes: number lists, Pascal-string lists, raw data lists and
// attribute strings. Memory from the glue calls sits in AdminHandle objects that live until the
// function returns. Where several keys are stored, the outcome is often that of the last store, so
// the order of stores affects what the caller sees.
constexpr const char* kProtocolName = "HRMPv2.0";
// Stored as the detail code when the state could not be read, in place of a code from the printer.
constexpr int32_t kStatusFailureDetail = 1003;
constexpr uint16_t kCustomMediumAll = 0x9999;
constexpr uint16_t kListWordStrings = 25;
// The form word has to equal this before a block is parsed as Pascal strings; kListWordData plays
// the same part for raw data. A list in another form leaves its key unanswered.
constexpr uint16_t kListWordData = 24;
// Starting size in bytes of a list's handle. Parsing and copying are bounded by the size that
// readList reports, not by this number.
constexpr uint64_t kListExFirstSize = 512;
// Starting charset of a string read; it is what the Code key reports if the glue call succeeds
// without setting one.
constexpr uint32_t kCharsetUnset = 0;

// State and reason as one number: state in bits 16-23, reason in 0-7.
int32_t stateAndReason(uint8_t state, uint8_t reason) {
    return int32_t(uint32_t(state) << 16 | reason);
}

// A new data value of a text's characters; null when it cannot be made.
TktLibData* textData(const std::string& text) {
    return new (std::nothrow) TktLibData(text.data(), text.size());
}

// One key of a group and the kind it is probed as.
struct Probe {
    const char* key;
    int32_t (*probe)(TktLibTicket*, const char*);
};

// Probes the keys in order: bit i of the result is set when key i is
// present; *last gets the last probe's ticket result.
uint32_t probeKeys(TktLibTicket* ticket, std::initializer_list<Probe> keys, int32_t* last) {
    uint32_t present = 0;
    // One bit for each key limits a table to 32 keys. With keys 0 and 2 present the result is
    // binary 101, or 5.
    uint32_t bit = 1;
    *last = kTktLibNotFoundErr;
    for (const auto& p : keys) {
        *last = p.probe(ticket, p.key);
        // A later absent key overwrites *last but not the mask, so callers need both: the mask
        // says what to answer, *last how the probing ended.
        present |= *last == kTktLibNoErr ? bit : 0;
        bit <<= 1;
    }
    return present;
}

// A number array of `count` words of a handle.
TktLibArray* handleNumbers(const AdminHandle& h, int64_t count) {
    return AdminNumberArray(h.words(), count);
}

// The strings of a Pascal-string list (count strings back to back in size
// bytes) as a data array; a string that does not lie wholly within the
// bytes ends the list. With `byteOrderMark`, a leading UTF-8 marker is
// dropped. *lost is set when a string's data could not be made.
TktLibArray* pascalList(const uint8_t* bytes, uint64_t size, uint16_t count, bool byteOrderMark,
                        bool* lost) {
    auto* array = new (std::nothrow) TktLibArray;
    if (!array) {
        return nullptr;
    }
    uint64_t at = 0;
    // The length byte must be smaller than the bytes left, itself included. With size 6 and at 4,
    // a length of 1 fits exactly, while 2 ends the list. Testing at < size first keeps the read
    // inside the block and the subtraction from wrapping.
    for (uint16_t i = 0; i < count && at < size && bytes[at] < size - at; ++i) {
        const uint8_t* pascal = bytes + at;
        // Moves on before the string is made, so that a failed allocation below does not stall the
        // walk on the same string.
        at += 1 + uint64_t(pascal[0]);
        size_t skip = 0;
        // The length is tested before the three marker bytes are read, as a shorter string may end
        // before them. A 5-byte string of marker plus "AB" is passed on as 2 characters.
        if (byteOrderMark && pascal[0] >= 3 && pascal[1] == 0xEF && pascal[2] == 0xBB &&
            pascal[3] == 0xBF) {
            skip = 3;
        }
        TktLibData* data = textData(AdminCText(pascal + 1 + skip, pascal[0] - skip));
        // The remaining strings are still collected, so the array may be shorter than the list;
        // the caller turns the flag into a memory error after storing it.
        if (!data) {
            *lost = true;
            continue;
        }
        array->append(data);
        // The array holds its own reference after append; without this release the data would
        // leak.
        data->release();
    }
    return array;
}

// A group of one array key answered with the numbers that `get` (session,
// handle, count) puts into a handle.
template <class Count, class Getter>
int32_t numberListGroup(AdminGetCall& call, const char* key, Getter get) {
    bool present = false;
    // AdminProbeOne reports presence and outcome apart: when the key is absent, the code it
    // returned is the group's result and the printer is not asked.
    int32_t rc = AdminProbeOne(call.request, key, AdminProbeArray, &present);
    if (!present) {
        return rc;
    }
    AdminHandle h;
    if (!h) {
        return kCoreErrMemory;
    }
    // The template type has to match the counter the getter writes through its pointer, which is
    // why the callers name int32_t or uint32_t.
    Count count = 0;
    rc = get(call.session, h.get(), &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return ConvertTktLibErrToCoreErr(AdminSetArray(call.response, key, handleNumbers(h, count)));
}

// Reads a list of object 101 by its list key; *word says its form.
int32_t readList(GlueSession* s, uint16_t key, uint16_t* word, AdminHandle& h, uint64_t* size,
                 uint16_t* count) {
    *word = 0;
    *size = 0;
    *count = 0;
    // The three outputs are cleared beforehand, so a failed read leaves an empty list rather than
    // values from an earlier one. The caller keeps ownership of the handle and must check the word
    // before interpreting the block.
    return glue_hrmpListEx_ushort(s, kObjectDevice, key, word, h.get(), size, count);
}

// A group of one Pascal-string list key, answered as a data array of its
// strings; an array that cannot be made leaves the key unanswered.
int32_t stringListGroup(AdminGetCall& call, const char* key, uint16_t listKey) {
    bool present = false;
    int32_t rc = AdminProbeOne(call.request, key, AdminProbeArray, &present);
    if (!present) {
        return rc;
    }
    // Declared before the read and used until the strings have been copied out; pascalList works
    // directly on this block.
    AdminHandle h(kListExFirstSize);
    if (!h) {
        return kCoreErrMemory;
    }
    uint16_t word = 0, count = 0;
    uint64_t size = 0;
    rc = readList(call.session, listKey, &word, h, &size, &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    if (word != kListWordStrings) {
        return kCoreNoErr;
    }
    bool lost = false;
    // The marker is kept here, unlike in AdminGetReportStrings, which passes true for its lists.
    TktLibArray* array = pascalList(h.get()->block, size, count, false, &lost);
    if (!array) {
        return kCoreNoErr;
    }
    int32_t stored = ConvertTktLibErrToCoreErr(AdminSetArray(call.response, key, array));
    // A failed store is reported first. If the store worked but a string was lost, the shortened
    // array is already in the response and the caller still gets kCoreErrMemory.
    return stored != kCoreNoErr ? stored : (lost ? kCoreErrMemory : kCoreNoErr);
}

// One data-list pass: the outcome as a core code (0 when answered or left
// unanswered after a protocol status).
int32_t dataListPass(AdminGetCall& call, const char* key, uint16_t listKey) {
    AdminHandle h(kListExFirstSize);
    if (!h) {
        return kCoreErrMemory;
    }
    uint16_t word = 0, count = 0;
    uint64_t size = 0;
    int32_t rc = readList(call.session, listKey, &word, h, &size, &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // Checked before the copy so that a list of strings is not handed out as raw data.
    if (word != kListWordData) {
        return kCoreNoErr;
    }
    int32_t stored = AdminSetData(call.response, key, h.get()->block, size_t(size));
    // Running out of memory while storing counts as success here and leaves the key unanswered;
    // other ticket errors are passed on. A handle that could not be made, by contrast, is reported
    // as kCoreErrMemory above.
    return stored == kTktLibMemErr ? kCoreNoErr : ConvertTktLibErrToCoreErr(stored);
}

// One string of groups 8 and 9: its C-string key, ByData key and Code key
// and the attribute of object 101 behind them.
struct StringKeys {
    const char* text;
    const char* byData;
    const char* code;
    uint16_t attribute;
};

// Groups 8 and 9: each present key reads its string anew; the most recent
// read decides the group's outcome, store results are not looked at.
int32_t stringGroup(AdminGetCall& call, std::initializer_list<StringKeys> strings) {
    int32_t lastRead = kGlueOK;
    bool read = false;
    // Found by position, so the list must not be empty. It is compared by address further down,
    // which works because the loop iterates by reference.
    const StringKeys* lastString = std::data(strings) + strings.size() - 1;
    for (const auto& k : strings) {
        // The text form comes first, then the data form. A request with both keys makes two reads
        // of the same attribute.
        for (bool byData : {false, true}) {
            const char* key = byData ? k.byData : k.text;
            int32_t probe =
                byData ? AdminProbeData(call.request, key) : AdminProbeCString(call.request, key);
            if (probe != kTktLibNoErr) {
                continue;
            }
            uint16_t charset = kCharsetUnset;
            // A length byte plus 255 characters, the most that one length byte can announce.
            uint8_t text[256] = {};
            lastRead = glue_hrmpGetStringAttribute(call.session, kObjectDevice, k.attribute,
                                                   &charset, text);
            read = true;
            // The failure is not final: a later successful read overwrites lastRead. If the first
            // string fails and the last one succeeds, the group reports success with the first
            // left unanswered.
            if (lastRead != kGlueOK) {
                continue;
            }
            // The data form stores the bytes as received, while the C-string form goes through
            // AdminPascalText first.
            int32_t stored =
                byData ? AdminSetData(call.response, key, text + 1, text[0])
                       : TktLibSetCString(call.response, key, AdminPascalText(text).c_str());
            if (stored == kTktLibNoErr) {
                // Comes after the text so that a charset is not reported for a string that was not
                // stored.
                TktLibSetSInt32(call.response, k.code, charset);
            } else if (byData && &k == lastString && stored == kTktLibMemErr) {
                // The one store failure that ends the group: memory running out on the data form
                // of the final string.
                return kCoreErrMemory;
            }
        }
    }
    // Without a single read the group is a success, since none of its text keys was asked.
    return read ? AdminGetterResult(lastRead) : kCoreNoErr;
}

} // namespace

// Group 1: the protocol name, answered without asking the printer.
int32_t AdminGetProtocolName(AdminGetCall& call) {
    // The request's value is not used; its key merely has to be there for the constant to be
    // answered.
    int32_t probe = AdminProbeCString(call.request, ADMIN_KEY("ProtocolName"));
    if (probe != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(probe);
    }
    return ConvertTktLibErrToCoreErr(
        TktLibSetCString(call.response, ADMIN_KEY("ProtocolName"), kProtocolName));
}

// Group 2: the model name.
int32_t AdminGetComponentModel(AdminGetCall& call) {
    int32_t probe = AdminProbeCString(call.request, ADMIN_KEY("ComponentModel"));
    if (probe != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(probe);
    }
    // Room for the longest Pascal string, 255 characters after the length byte, cleared so that an
    // unfilled buffer reads as empty.
    uint8_t model[256] = {};
    int32_t rc = glue_hrmpGetComponentModel(call.session, model);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    std::string text = AdminPascalText(model, kTktLibCStringPlaceholder);
    return ConvertTktLibErrToCoreErr(
        TktLibSetCString(call.response, ADMIN_KEY("ComponentModel"), text.c_str()));
}

// Group 3: account resources.
int32_t AdminGetAccountResources(AdminGetCall& call) {
    return numberListGroup<int32_t>(call, ADMIN_KEY("AccountResourceCount"),
                                    glue_hrmpGetAccountResourceCount);
}

// Group 4: the printer's status. A refused connection answers from what the
// session saw when it opened; another failure answers "FAILURE" values.
int32_t AdminGetPrinterStatus(AdminGetCall& call) {
    const char* kOnline = ADMIN_KEY("PrinterOnline");
    const char* kDetail = ADMIN_KEY("PrinterDetailCode");
    const char* kState = ADMIN_KEY("PrinterStateAndReason");
    bool online = AdminProbeBoolean(call.request, kOnline) == kTktLibNoErr;
    bool detail = AdminProbeSInt32(call.request, kDetail) == kTktLibNoErr;
    // The state probe runs last and supplies the code returned when none of the three keys is
    // present.
    int32_t last = AdminProbeSInt32(call.request, kState);
    bool state = last == kTktLibNoErr;
    if (!online && !detail && !state) {
        return ConvertTktLibErrToCoreErr(last);
    }
    // Starting values for the glue call. They are answered as they are if a successful call leaves
    // one of them unset.
    uint8_t componentState = 1, reason = 0, onlineByte = 1;
    uint32_t detailCode = 0;
    int32_t rc = glue_hrmpGetComponentState2(call.session, &componentState, &reason, &onlineByte,
                                             &detailCode);
    // The outcome is turned into success after the values are replaced, so the normal store path
    // below runs unchanged. It has to precede the failure branch, which would otherwise answer
    // failure values.
    if (rc == kTavoErrRefusedAtOnce) {
        GlueSession* s = call.session;
        componentState = s->componentState;
        reason = s->stateReason;
        onlineByte = s->online;
        detailCode = s->detailCode;
        rc = kGlueOK;
    }
    // The failure values go into the response even though an error may be returned, so a caller
    // that reads the ticket anyway finds a marked answer and not a gap. Keys that were not asked
    // stay out.
    if (rc != kGlueOK) {
        if (online) {
            TktLibSetBoolean(call.response, kOnline, kTktLibBoolFailure);
        }
        if (detail) {
            TktLibSetSInt32(call.response, kDetail, kStatusFailureDetail);
        }
        if (state) {
            // The Boolean failure constant is reused as a number, so it is not a packed state and
            // reason.
            TktLibSetSInt32(call.response, kState, int32_t(kTktLibBoolFailure));
        }
        return AdminGetterResult(rc);
    }
    // Overwritten by each store that runs, so the result of the last asked key decides; an earlier
    // failed store does not stop the later ones.
    int32_t stored = kTktLibNoErr;
    if (online) {
        stored = TktLibSetBoolean(call.response, kOnline, onlineByte);
    }
    if (detail) {
        // The code is passed through LocalCompareAndGetStatusCode with the session, so the answer
        // may differ from the code the printer sent.
        stored = TktLibSetSInt32(call.response, kDetail,
                                 int32_t(LocalCompareAndGetStatusCode(call.session, detailCode)));
    }
    if (state) {
        stored = TktLibSetSInt32(call.response, kState, stateAndReason(componentState, reason));
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 5: the detail codes as the printer lists them.
int32_t AdminGetDetailCodeList(AdminGetCall& call) {
    return numberListGroup<int32_t>(call, ADMIN_KEY("PrinterDetailCodeList"),
                                    glue_hrmpGetComponentStatus2CodeList);
}

// Group 6: two-sided printing.
int32_t AdminGetPlexSupport(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("PlexSupport"), [](GlueSession* s, auto* answer) {
        // The answer adds 1 when the first flag is 1 and 2 when the second is 1: both give 3,
        // neither gives 0. A flag with another value counts as not set.
        uint8_t a = 0, b = 0;
        int32_t rc = glue_hrmpGetPlexSupport(s, &a, &b);
        *answer = (a == 1 ? 1 : 0) + (b == 1 ? 2 : 0);
        return rc;
    });
}

// Group 7: the input trays (nested ticket).
int32_t AdminGetInputTrayList(AdminGetCall& call) {
    const char* kClass = ADMIN_KEY("InputTrayList");
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, kClass, &nested);
    if (probe != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(probe);
    }
    // The number columns, in store order after "TrayCount" and "TrayName".
    using Field = int32_t (*)(const GlueTrayRecord&);
    // Position matters twice: it is the store order and the index into the column vectors. A null
    // field marks the Boolean column, which is collected separately and must be handled wherever
    // the field would be called. The detect flag passes through int8_t, so byte 255 is answered as
    // -1. The alias column gives the first byte of the alias as a number.
    static const struct {
        const char* key;
        Field field;
    } kColumns[] = {
        {ADMIN_KEY("TrayNumber"), [](const GlueTrayRecord& t) { return int32_t(t.trayNumber); }},
        {ADMIN_KEY("TrayType"), [](const GlueTrayRecord& t) { return int32_t(t.trayType); }},
        {ADMIN_KEY("TrayOrientation"),
         [](const GlueTrayRecord& t) { return int32_t(t.trayOrientation); }},
        {ADMIN_KEY("TrayAlias"), [](const GlueTrayRecord& t) { return int32_t(t.trayAlias[0]); }},
        {ADMIN_KEY("TrayMaxCountCapacity"),
         [](const GlueTrayRecord& t) { return int32_t(t.trayMaxCountCapacity); }},
        {ADMIN_KEY("MediumType"), [](const GlueTrayRecord& t) { return int32_t(t.mediumType); }},
        {ADMIN_KEY("MediumColor"), [](const GlueTrayRecord& t) { return int32_t(t.mediumColor); }},
        {ADMIN_KEY("MediumOrientation"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumOrientation); }},
        {ADMIN_KEY("MediumSizeID"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumSizeID); }},
        {ADMIN_KEY("MediumSizeWidth"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumSizeWidth); }},
        {ADMIN_KEY("MediumSizeHeight"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumSizeHeight); }},
        {ADMIN_KEY("MediumLinger"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumLinger); }},
        {ADMIN_KEY("MediumCodeType"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumCodeType); }},
        {ADMIN_KEY("IsMediumEx"), nullptr}, // a Boolean column
        {ADMIN_KEY("MediumTypeEx"),
         [](const GlueTrayRecord& t) { return int32_t(t.mediumTypeEx); }},
        {ADMIN_KEY("TrayExtendedMediumTrayNumber"),
         [](const GlueTrayRecord& t) { return int32_t(t.extendedMediumTrayNumber); }},
        {ADMIN_KEY("TrayExtendedMediumDetectFlag"),
         [](const GlueTrayRecord& t) { return int32_t(int8_t(t.extendedMediumDetectFlag)); }},
    };
    const char* kCount = ADMIN_KEY("TrayCount");
    const char* kName = ADMIN_KEY("TrayName");
    const char* kMediumId = ADMIN_KEY("TrayExtendedMediumMediumID");
    // Presence is tested for the group as a whole: one key found in the nested ticket is enough to
    // have the full set answered. Once it is true, the short-circuit skips the remaining probes.
    bool present = AdminProbeSInt32(nested, kCount) == kTktLibNoErr;
    for (const char* key : {kName, kMediumId}) {
        present = present || AdminProbeArray(nested, key) == kTktLibNoErr;
    }
    for (const auto& c : kColumns) {
        present = present || AdminProbeArray(nested, c.key) == kTktLibNoErr;
    }
    if (!present) {
        return kCoreNoErr;
    }
    // The tray list is read once and then passed with an index to the tray calls, so the handle
    // has to live through the whole loop.
    AdminHandle list(sizeof(uint64_t));
    if (!list) {
        return kCoreErrMemory;
    }
    uint64_t count = 0;
    int32_t rc = glue_hrmpGetInputTrayList(call.session, list.get(), &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // One vector for each table row. The Boolean column's vector stays empty, which keeps the
    // indexes equal to the table's.
    std::vector<std::vector<int32_t>> columns(std::size(kColumns));
    std::vector<uint32_t> isMediumEx;
    // Gives CreateBooleanArray a valid address when there are no trays, because data() of an empty
    // vector may be null.
    static const uint32_t kNoBoolean = 0;
    orv::pl::Ref<TktLibArray> names = orv::pl::make<TktLibArray>();
    orv::pl::Ref<TktLibArray> mediumIds = orv::pl::make<TktLibArray>();
    bool nameLost = false;
    int32_t lastRead = kGlueOK;
    for (uint64_t i = 0; i < count; ++i) {
        GlueTrayRecord tray;
        lastRead = glue_hrmpGetInputTrayInfo(call.session, list.get(), i, &tray);
        // A failed tray is skipped as a whole, so the number columns and the Boolean column stay
        // aligned with each other.
        if (lastRead != kGlueOK) {
            continue;
        }
        if (TktLibData* name = textData(AdminPascalText(tray.trayName))) {
            names->append(name);
            name->release();
        } else {
            nameLost = true;
        }
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            if (kColumns[c].field) {
                columns[c].push_back(kColumns[c].field(tray));
            }
        }
        // Read as signed: 1 is true, 0 is false and other values are unknown. Byte 255 becomes -1
        // and so counts as unknown.
        int8_t ex = int8_t(tray.isMediumEx);
        isMediumEx.push_back(ex == 1   ? kTktLibBoolTrue
                             : ex == 0 ? kTktLibBoolFalse
                                       : kTktLibBoolUnknown);
        // The medium ID is stored as 16 raw bytes, with no search for a terminator.
        if (auto* id = new (std::nothrow) TktLibData(tray.extendedMediumId, 16)) {
            mediumIds->append(id);
            id->release();
        }
    }
    // Holds the result of the final tray's read, so a failure on an earlier tray does not end the
    // group. With no trays it still has its starting value of kGlueOK.
    if (lastRead != kGlueOK) {
        return ConvertGlueErrToCoreErr(lastRead);
    }
    if (nameLost) {
        return kCoreErrMemory;
    }
    // Stored into the request's nested ticket, which then goes into the
    // response as it is; the first failed store ends the group.
    int32_t stored = TktLibSetSInt32(nested, kCount, int32_t(count));
    if (stored == kTktLibNoErr) {
        stored = TktLibSetCFArray(nested, kName, names.get());
    }
    // The test on stored in the loop condition stops before another array is created, so none is
    // left over to release.
    for (size_t c = 0; c < std::size(kColumns) && stored == kTktLibNoErr; ++c) {
        const auto& values = columns[c];
        TktLibArray* array =
            kColumns[c].field
                ? AdminNumberArray(values.data(), int64_t(values.size()))
                : CreateBooleanArray(isMediumEx.empty() ? &kNoBoolean : isMediumEx.data(),
                                     int32_t(isMediumEx.size()));
        // The array passes to AdminSetArray, whereas names and mediumIds are held by Ref objects
        // that drop them at the end of the function.
        stored = AdminSetArray(nested, kColumns[c].key, array);
    }
    if (stored == kTktLibNoErr) {
        stored = TktLibSetCFArray(nested, kMediumId, mediumIds.get());
    }
    // The response is reached after the last column has been stored, so a failure on the way
    // leaves it without a partial tray list.
    if (stored == kTktLibNoErr) {
        stored = TktLibSetTicket(call.response, kClass, nested);
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 8: the administrator strings.
int32_t AdminGetManagerStrings(AdminGetCall& call) {
    // The order has an effect in stringGroup: the comments come last, so theirs is the data form
    // whose memory failure is reported, and a read of them decides the outcome.
    return stringGroup(
        call, {{ADMIN_KEY("ManagerName"), ADMIN_KEY("ManagerNameByData"),
                ADMIN_KEY("ManagerNameCode"), 1017},
               {ADMIN_KEY("ManagerTelephoneNumber"), ADMIN_KEY("ManagerTelephoneNumberByData"),
                ADMIN_KEY("ManagerTelephoneNumberCode"), 1018},
               {ADMIN_KEY("ManagerComments"), ADMIN_KEY("ManagerCommentsByData"),
                ADMIN_KEY("ManagerCommentsCode"), 1019}});
}

// Group 9: the device strings.
int32_t AdminGetDeviceStrings(AdminGetCall& call) {
    // The locations are the last string here and so take the deciding place in stringGroup.
    return stringGroup(call, {{ADMIN_KEY("DeviceName"), ADMIN_KEY("DeviceNameByData"),
                               ADMIN_KEY("DeviceNameCode"), 1035},
                              {ADMIN_KEY("DeviceLocations"), ADMIN_KEY("DeviceLocationsByData"),
                               ADMIN_KEY("DeviceLocationsCode"), 1039}});
}

// Group 10: the main firmware version.
int32_t AdminGetFirmVersion(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("FirmVersion"), [](GlueSession* s, auto* answer) {
        // The answer packs two of the words: 2 and 5 give 2 * 65536 + 5 = 131077. The others are
        // read and dropped, and null is passed for the outputs not wanted.
        uint16_t word = 0, b = 0, c = 0, d = 0;
        int32_t rc = glue_hrmpGetFirmMainVersion(s, &word, nullptr, &b, &c, &d, nullptr);
        // Formed unsigned: a major word of 32768 or more must not overflow.
        *answer = int32_t(uint32_t(c) << 16 | d);
        return rc;
    });
}

// Group 11: ink levels.
int32_t AdminGetMarkerLevels(AdminGetCall& call) {
    // Key, level index and the presence bit of byte 0 that allows it.
    struct Level {
        const char* key;
        int index;
        uint8_t bit;
    };
    // The presence bits do not follow the row order: matt black is row 1 but has bit 64, while
    // cyan in row 2 has bit 2. Row position gives the request bit, so the two masks must not be
    // mixed.
    static const Level kLevels[] = {
        {ADMIN_KEY("BlackMarkerLinger"), 0, 1},         {ADMIN_KEY("MattBlackMarkerLinger"), 1, 64},
        {ADMIN_KEY("CyanMarkerLinger"), 2, 2},          {ADMIN_KEY("MagentaMarkerLinger"), 3, 4},
        {ADMIN_KEY("YellowMarkerLinger"), 4, 8},        {ADMIN_KEY("LightCyanMarkerLinger"), 5, 16},
        {ADMIN_KEY("LightMagentaMarkerLinger"), 6, 32},
    };
    const char* kAll = ADMIN_KEY("AllMarkerLingerList");
    uint32_t present = 0;
    int32_t last = kTktLibNotFoundErr;
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        last = AdminProbeSInt32(call.request, kLevels[i].key);
        present |= last == kTktLibNoErr ? 1u << i : 0;
    }
    last = AdminProbeArray(call.request, kAll);
    bool all = last == kTktLibNoErr;
    // An error from the probe of the list key ends the group even when level keys were found.
    // Otherwise the group ends with success if nothing was asked.
    if (int32_t end = ConvertTktLibErrToCoreErr(last); end != kCoreNoErr || (!present && !all)) {
        return end;
    }
    // Six handles are needed for the call to fill, although pairs is the one read afterwards.
    AdminHandle lists[5], pairs;
    GlueColorantInfo info;
    // The info structure borrows the raw handles; the AdminHandle objects above keep ownership and
    // must outlive its use.
    for (int i = 0; i < 5; ++i) {
        info.lists[i] = lists[i].get();
    }
    info.pairs = pairs.get();
    if (!pairs ||
        std::any_of(std::begin(lists), std::end(lists), [](const AdminHandle& h) { return !h; })) {
        return kCoreErrMemory;
    }
    int32_t rc = glue_hrmpGetMarkerColorantInfo(call.session, &info);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    int32_t stored = kTktLibNoErr;
    bool madeAll = true;
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        // A level needs both bits, asked by the caller and reported by the printer. Cyan is
        // answered when present has bit 4 and presence[0] has bit 2; an unreported level stays
        // unanswered rather than being given as 0.
        if ((present & (1u << i)) && (info.presence[0] & kLevels[i].bit)) {
            stored = TktLibSetSInt32(call.response, kLevels[i].key, info.level[kLevels[i].index]);
        }
    }
    // The list has its own presence bit, in byte 3, independent of the single levels.
    if (all && (info.presence[3] & 128)) {
        TktLibArray* array = handleNumbers(pairs, info.pairCount);
        madeAll = array != nullptr;
        if (array) {
            stored = AdminSetArray(call.response, kAll, array);
        }
    }
    int32_t end = ConvertTktLibErrToCoreErr(stored);
    // A ticket error outranks the array that could not be made. With neither, the levels already
    // stored stand and the group succeeds.
    return end == kCoreNoErr && !madeAll ? kCoreErrMemory : end;
}

// Group 12: the waste ink level.
int32_t AdminGetWasteInk(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WasteInkLinger"), [](GlueSession* s, auto* answer) {
        uint8_t waste = 0, presence[2] = {};
        int32_t rc = glue_hrmpGetMarkerSupplyCounterInfo(s, &waste, presence);
        // The answer is left untouched otherwise, so an unreported level is not given as the
        // starting value 0.
        if (presence[1] & 32) { // only when the printer reported it
            *answer = waste;
        }
        return rc;
    });
}

// Group 13: ink tank capacities.
int32_t AdminGetInkTankMaxAmount(AdminGetCall& call) {
    // The getter counts in uint32_t, unlike those of the other number lists, so the template type
    // differs here.
    return numberListGroup<uint32_t>(call, ADMIN_KEY("InkTankMaxAmount"),
                                     glue_hrmpGetInktankMaxAmount);
}

// Group 14: roll paper amounts.
int32_t AdminGetPaperAmount(AdminGetCall& call) {
    const struct {
        const char* key;
        uint32_t selector;
    } passes[] = {{ADMIN_KEY("PaperAmount"), 0}, {ADMIN_KEY("PaperAmountRollUnit2"), 2}};
    for (const auto& p : passes) {
        bool present = false;
        int32_t rc = AdminProbeOne(call.request, p.key, AdminProbeArray, &present);
        if (!present) {
            // An absent key whose probe result converts to no error moves on to the second key; a
            // real ticket error ends the group.
            if (rc != kCoreNoErr) {
                return rc;
            }
            continue;
        }
        // The selector is copied for each pass because the glue call takes it by address and may
        // change it. The table keeps the original.
        uint32_t amount = 0, a = 0, b = 0, selector = p.selector;
        rc = glue_hrmpGetWQDPaperAmount(call.session, &amount, &a, &b, &selector);
        if (rc != kGlueOK) {
            // Some glue failures convert to no error. Those leave this key unanswered and let the
            // next pass run.
            if (int32_t end = AdminGetterResult(rc); end != kCoreNoErr) {
                return end;
            }
            continue;
        }
        // The three numbers are the amount, the two halves joined and the selector as the call
        // left it. Halves 1 and 2 give 65536 + 2 = 65538.
        int32_t values[3] = {int32_t(amount), int32_t(a * 65536 + b), int32_t(selector)};
        int32_t end = ConvertTktLibErrToCoreErr(
            AdminSetArray(call.response, p.key, CreateNumberArray(values, 3)));
        if (end != kCoreNoErr) {
            return end;
        }
    }
    return kCoreNoErr;
}

// Group 15: printed report strings.
int32_t AdminGetReportStrings(AdminGetCall& call) {
    const struct {
        const char* key;
        uint16_t listKey;
    } passes[] = {{ADMIN_KEY("StatusPrintStrings"), 1},
                  {ADMIN_KEY("JobLogStrings"), 5},
                  {ADMIN_KEY("ServicePrintStrings"), 9},
                  {ADMIN_KEY("StatusPrintStringsUser"), 11}};
    for (const auto& p : passes) {
        bool present = false;
        int32_t rc = AdminProbeOne(call.request, p.key, AdminProbeArray, &present);
        if (!present) {
            if (rc != kCoreNoErr) {
                return rc;
            }
            continue;
        }
        // Made anew in each pass, so one report's block cannot run into the next and is released
        // before the following read.
        AdminHandle h(kListExFirstSize);
        if (!h) {
            return kCoreErrMemory;
        }
        uint16_t word = 0, count = 0;
        uint64_t size = 0;
        rc = readList(call.session, p.listKey, &word, h, &size, &count);
        if (rc != kGlueOK) {
            if (int32_t end = AdminGetterResult(rc); end != kCoreNoErr) {
                return end;
            }
            continue;
        }
        // A list in another form is skipped without an error, and the later reports are still
        // tried.
        if (word != kListWordStrings) {
            continue;
        }
        bool lost = false;
        // True drops a leading UTF-8 marker from each string, so the texts start with their first
        // real character.
        TktLibArray* array = pascalList(h.get()->block, size, count, true, &lost);
        int32_t end = ConvertTktLibErrToCoreErr(AdminSetArray(call.response, p.key, array));
        // The check follows the store, so the strings that could be made are in the response even
        // when the group ends with a memory error. Later reports are then not read.
        if (end == kCoreNoErr && lost) {
            end = kCoreErrMemory;
        }
        if (end != kCoreNoErr) {
            return end;
        }
    }
    return kCoreNoErr;
}

// Group 16: media editor data.
int32_t AdminGetMediaEditorData(AdminGetCall& call) {
    const struct {
        const char* key;
        uint16_t listKey;
    } passes[] = {{ADMIN_KEY("MediaEditorInfo"), 6},
                  {ADMIN_KEY("MediaEditorHeadInfo"), 10},
                  {ADMIN_KEY("MediaEditorInfo2"), 12},
                  {ADMIN_KEY("MitMediaInfo"), 13}};
    // Every pass runs; only the last one's outcome counts, and only when its
    // key was asked.
    int32_t outcome = kCoreNoErr;
    for (const auto& p : passes) {
        int32_t probe = AdminProbeData(call.request, p.key);
        // Set in each pass, which wipes the previous outcome. If the first list fails and the last
        // key is absent, the group returns what the last probe converts to and the failure is not
        // seen.
        outcome = ConvertTktLibErrToCoreErr(probe);
        if (probe == kTktLibNoErr) {
            outcome = dataListPass(call, p.key, p.listKey);
        }
    }
    return outcome;
}

// Group 17: the device number.
int32_t AdminGetDeviceNumber(AdminGetCall& call) {
    const char* key = ADMIN_KEY("DeviceNumber");
    bool present = false;
    int32_t rc = AdminProbeOne(call.request, key, AdminProbeCString, &present);
    if (!present) {
        return rc;
    }
    uint8_t number[256] = {};
    // The call writes a Pascal string, so the buffer is passed through AdminPascalText before it
    // can be stored as a C string.
    rc = glue_hrmpGetDeviceNumber(call.session, number);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return ConvertTktLibErrToCoreErr(
        TktLibSetCString(call.response, key, AdminPascalText(number).c_str()));
}

// Group 19: loaded media.
int32_t AdminGetLoadedMediaInfo(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("LoadedMediaInfo"), [](GlueSession* s, auto* answer) {
        uint8_t value = 0;
        int32_t rc = glue_hrmpGetWQDLoadedMediaInfo(s, &value);
        *answer = value;
        return rc;
    });
}

// Group 21: the spectrophotometer's state.
int32_t AdminGetSpectrophotometerState(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("SpectrophotometerState"),
                            [](GlueSession* s, auto* answer) {
                                // The state is 64 bits wide but the answer has 32, so the upper
                                // half is dropped: 0x100000002 is answered as 2. The unsigned step
                                // keeps the low bits as they are.
                                uint64_t state = 0;
                                int32_t rc = glue_hrmpGetSpectrophotometer(s, &state);
                                *answer = int32_t(uint32_t(state));
                                return rc;
                            });
}

// Group 28: multi-sensor data.
int32_t AdminGetMultiSensorInfo(AdminGetCall& call) {
    const char* key = ADMIN_KEY("MultiSensorInfo");
    bool present = false;
    int32_t rc = AdminProbeOne(call.request, key, AdminProbeData, &present);
    // Shares the data-list path with the media editor groups, so a list in another form, or memory
    // running out while storing, leaves the key unanswered with success.
    return present ? dataListPass(call, key, 14) : rc;
}

// Group 29: the spectrophotometer sensor texts.
int32_t AdminGetSpectrophotometerSensor(AdminGetCall& call) {
    return stringListGroup(call, ADMIN_KEY("WQDSpectrophotometerSensor"), 15);
}

// Group 32: the status the session saw when it opened, without asking.
int32_t AdminGetPrinterStatusNotComm(AdminGetCall& call) {
    const char* kOnline = ADMIN_KEY("PrinterOnlineNotComm");
    const char* kDetail = ADMIN_KEY("PrinterDetailCodeNotComm");
    bool online = AdminProbeBoolean(call.request, kOnline) == kTktLibNoErr;
    int32_t last = AdminProbeSInt32(call.request, kDetail);
    bool detail = last == kTktLibNoErr;
    // With neither key present, the detail probe's result is returned, as it was the last one
    // made.
    if (!online && !detail) {
        return ConvertTktLibErrToCoreErr(last);
    }
    int32_t stored = kTktLibNoErr;
    if (online) {
        // These are the session fields that AdminGetPrinterStatus falls back to on a refused
        // connection, so both groups then give the same answer.
        stored = TktLibSetBoolean(call.response, kOnline, call.session->online);
    }
    if (detail) {
        // The stored code takes the same translation as a freshly read one. Its store result
        // replaces that of the online store.
        stored = TktLibSetSInt32(
            call.response, kDetail,
            int32_t(LocalCompareAndGetStatusCode(call.session, call.session->detailCode)));
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 36: optional units.
int32_t AdminGetOptionalUnits(AdminGetCall& call) {
    const char* kHD = ADMIN_KEY("HDExist");
    const char* kHDState = ADMIN_KEY("HDState");
    const char* kMemory = ADMIN_KEY("MemoryExist");
    const char* kMemorySize = ADMIN_KEY("MemorySize");
    const char* kFont = ADMIN_KEY("FontExist");
    const char* kFontName = ADMIN_KEY("FontName");
    const char* kCard = ADMIN_KEY("CardUnitExist");
    const char* kCardName = ADMIN_KEY("CardUnitName");
    // The table order below fixes the masks used further down: HDExist is 0x01, HDState 0x02 and
    // so on to CardUnitName at 0x80. Inserting a key in the middle would shift the later masks.
    int32_t last = kTktLibNotFoundErr;
    // The names are asked as arrays but answered as C strings.
    uint32_t present = probeKeys(call.request,
                                 {{kHD, AdminProbeBoolean},
                                  {kHDState, AdminProbeSInt32},
                                  {kMemory, AdminProbeBoolean},
                                  {kMemorySize, AdminProbeSInt32},
                                  {kFont, AdminProbeBoolean},
                                  {kFontName, AdminProbeArray},
                                  {kCard, AdminProbeBoolean},
                                  {kCardName, AdminProbeArray}},
                                 &last);
    // The card name's probe comes last, so an error from it ends the group even if the other keys
    // were found.
    if (int32_t end = ConvertTktLibErrToCoreErr(last); end != kCoreNoErr || !present) {
        return end;
    }
    uint8_t disk = 0, memory = 0, font = 0, card = 0;
    uint64_t diskState = 0, memorySize = 0;
    // A length byte and up to 32 characters for each name.
    uint8_t fontName[33] = {}, cardName[33] = {};
    int32_t rc = glue_hrmpGetOptionalUnitsSupport(call.session, &disk, &diskState, &memory,
                                                  &memorySize, &font, fontName, &card, cardName);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* r = call.response;
    // One call has read the units together; the stores below are filtered by what was asked, and
    // the last of them sets the outcome.
    int32_t stored = kTktLibNoErr;
    if (present & 0x01) {
        stored = TktLibSetBoolean(r, kHD, disk);
    }
    if (present & 0x02) {
        // The low 32 bits of the 64-bit state are kept; the memory size is cut in the same way.
        stored = TktLibSetSInt32(r, kHDState, int32_t(uint32_t(diskState)));
    }
    if (present & 0x04) {
        stored = TktLibSetBoolean(r, kMemory, memory);
    }
    if (present & 0x08) {
        stored = TktLibSetSInt32(r, kMemorySize, int32_t(uint32_t(memorySize)));
    }
    if (present & 0x10) {
        stored = TktLibSetBoolean(r, kFont, font);
    }
    if (present & 0x20) {
        // "UNKNOWN" is handed to AdminPascalText as the substitute text, as it is for the card
        // unit's name.
        stored = TktLibSetCString(r, kFontName, AdminPascalText(fontName, "UNKNOWN").c_str());
    }
    if (present & 0x40) {
        stored = TktLibSetBoolean(r, kCard, card);
    }
    if (present & 0x80) {
        stored = TktLibSetCString(r, kCardName, AdminPascalText(cardName, "UNKNOWN").c_str());
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 37: the print monitor's functions.
int32_t AdminGetFuncForMonitor(AdminGetCall& call) {
    const char* key = ADMIN_KEY("FuncForMonitor");
    bool present = false;
    int32_t rc = AdminProbeOne(call.request, key, AdminProbeArray, &present);
    if (!present) {
        return rc;
    }
    // Cleared so that a byte the call leaves alone counts as no function supported.
    uint8_t flags[4] = {};
    rc = glue_hrmpGetfunc_forMonitor(call.session, flags);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    const struct {
        int byte;
        uint8_t bit;
        const char* name;
    } functions[] = {
        {0, 2, "interrupt"}, {0, 4, "promote"}, {0, 8, "pauseResume"}, {1, 2, "fileBox"}};
    auto* array = new (std::nothrow) TktLibArray;
    if (!array) {
        return kCoreErrMemory;
    }
    for (const auto& f : functions) {
        // A first byte of 10 has bits 2 and 8, which gives "interrupt" and "pauseResume", in table
        // order.
        if (flags[f.byte] & f.bit) {
            array->append(orv::pl::str(f.name));
        }
    }
    // With no function supported the key is left out of the response instead of being answered
    // with an empty array. The array has not been handed over yet, so it is released here.
    if (array->size() == 0) {
        array->release();
        return kCoreNoErr;
    }
    return ConvertTktLibErrToCoreErr(AdminSetArray(call.response, key, array));
}

// Group 39: supported job attributes.
int32_t AdminGetJobAttributesSupported(AdminGetCall& call) {
    return numberListGroup<int32_t>(call, ADMIN_KEY("JobAttributesSupported"),
                                    glue_hrmpSupportJobAttributeList);
}

// Group 40: supported methods.
int32_t AdminGetMethodsSupported(AdminGetCall& call) {
    return numberListGroup<int32_t>(call, ADMIN_KEY("MethodsSupported"),
                                    glue_hrmpSupportMethodList);
}

// Group 41: status report strings without the job log.
int32_t AdminGetStatusStringsNoJoblog(AdminGetCall& call) {
    // Differs from the list read by AdminGetReportStrings in its list key, 17 instead of 1, and in
    // keeping a leading UTF-8 marker.
    return stringListGroup(call, ADMIN_KEY("StatusPrintStringsNoJoblog"), 17);
}

// Group 42: user status report strings without the job log.
int32_t AdminGetUserStatusStringsNoJoblog(AdminGetCall& call) {
    return stringListGroup(call, ADMIN_KEY("StatusPrintStringsUserNoJoblog"), 18);
}

// Group 43: job log strings without the job log.
int32_t AdminGetJobLogStringsNoJoblog(AdminGetCall& call) {
    return stringListGroup(call, ADMIN_KEY("JobLogStringsNoJoblog"), 19);
}

// Group 49: whether a firmware update is available.
int32_t AdminGetUpdateAvailableState(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDGetUpdateAvailableState"),
                            [](GlueSession* s, auto* answer) {
                                // Starts at 1, so a call that returns without writing the state
                                // gives 1 and not 0.
                                uint8_t state = 1;
                                int32_t rc = glue_hrmpUpdateAvailableState(s, &state);
                                *answer = state;
                                return rc;
                            });
}

// Group 53: custom medium settings.
int32_t AdminGetCustomMedia(AdminGetCall& call) {
    // Each setting's Value and Auto keys and its item number.
    static const struct {
        const char* value;
        const char* automatic;
        uint32_t item;
    } kItems[] = {
        {ADMIN_KEY("WQDcMediaHeadHeightValue"), ADMIN_KEY("WQDcMediaHeadHeightAuto"), 1},
        {ADMIN_KEY("WQDcMediaAdsorptionPowerValue"), ADMIN_KEY("WQDcMediaAdsorptionPowerAuto"), 2},
        {ADMIN_KEY("WQDcMediaRollPaperCutValue"), ADMIN_KEY("WQDcMediaRollPaperCutAuto"), 3},
        {ADMIN_KEY("WQDcMediaBoderlessPrintValue"), ADMIN_KEY("WQDcMediaBoderlessPrintAuto"), 4},
        {ADMIN_KEY("WQDcMediaInkDryingTimeValue"), ADMIN_KEY("WQDcMediaInkDryingTimeAuto"), 6},
    };
    uint32_t present = 0;
    int32_t last = kTktLibNotFoundErr;
    for (size_t i = 0; i < std::size(kItems); ++i) {
        last = AdminProbeSInt32(call.request, kItems[i].value);
        // A row takes two bits, 2i for the value and 2i + 1 for the automatic flag. The last row's
        // Auto key is therefore bit 9, or 512.
        present |= last == kTktLibNoErr ? 1u << (2 * i) : 0;
        last = AdminProbeSInt32(call.request, kItems[i].automatic);
        present |= last == kTktLibNoErr ? 1u << (2 * i + 1) : 0;
    }
    // The last probe is that of the ink drying time's Auto key; an error there ends the group
    // whatever was found before.
    if (int32_t end = ConvertTktLibErrToCoreErr(last); end != kCoreNoErr || !present) {
        return end;
    }
    // Parallel lists: the same index in the three handles belongs to one setting. They have to be
    // filled by the same call to stay matched.
    AdminHandle items, automatic, values;
    if (!items || !automatic || !values) {
        return kCoreErrMemory;
    }
    int32_t count = 0;
    int32_t rc = glue_hrmpGetWQDCustomMediaInfo(call.session, kCustomMediumAll, items.get(),
                                                automatic.get(), values.get(), &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    int32_t stored = kTktLibNoErr;
    for (size_t i = 0; i < std::size(kItems); ++i) {
        // The printer's order need not match the table, so the item number is searched for. With
        // items 1, 3 and 6 returned, item 3 is found at index 1 and its value is word 1 of the
        // other lists.
        const int32_t* found =
            std::find(items.words(), items.words() + count, int32_t(kItems[i].item));
        if (found == items.words() + count) {
            continue; // the printer has no such setting: left unanswered
        }
        size_t at = size_t(found - items.words());
        // A setting the printer has is stored only in the forms asked for, so a request for the
        // value alone gets no Auto key.
        if (present & (1u << (2 * i))) {
            stored = TktLibSetSInt32(call.response, kItems[i].value, values.words()[at]);
        }
        if (present & (1u << (2 * i + 1))) {
            stored = TktLibSetSInt32(call.response, kItems[i].automatic, automatic.words()[at]);
        }
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 54: loaded media per tray.
int32_t AdminGetLoadedMediaPerTray(AdminGetCall& call) {
    const char* keys[] = {ADMIN_KEY("WQDLoadedMediaTrayAlias"),
                          ADMIN_KEY("WQDLoadedMediaLoadStatus"),
                          ADMIN_KEY("WQDLoadedMediaExMediumCode")};
    int32_t last = kTktLibNotFoundErr;
    uint32_t present = probeKeys(
        call.request,
        {{keys[0], AdminProbeArray}, {keys[1], AdminProbeArray}, {keys[2], AdminProbeArray}},
        &last);
    // The extended medium code is probed last, so its probe decides whether the group ends with an
    // error. No key present ends it with success.
    if (int32_t end = ConvertTktLibErrToCoreErr(last); end != kCoreNoErr || !present) {
        return end;
    }
    AdminHandle lists[3];
    if (!lists[0] || !lists[1] || !lists[2]) {
        return kCoreErrMemory;
    }
    int32_t count = 0;
    int32_t rc = glue_hrmpGetWQDLoadedMediaInfo2(call.session, lists[0].get(), lists[1].get(),
                                                 lists[2].get(), &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // The three lists share one count and are stored together even if one key was asked. The first
    // failed store ends the group, and the arrays stored before it remain in the response.
    for (int i = 0; i < 3; ++i) {
        int32_t end = ConvertTktLibErrToCoreErr(
            AdminSetArray(call.response, keys[i], handleNumbers(lists[i], count)));
        if (end != kCoreNoErr) {
            return end;
        }
    }
    return kCoreNoErr;
}
