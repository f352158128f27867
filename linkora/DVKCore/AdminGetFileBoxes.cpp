// Get groups of file boxes: the files stored in a box, the boxes and
// their space.

#include "DVKCore/AdminGetGroups.h"

#include "DVKCore/lib_hrmpGlueGetsFiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint16_t kAttrFileBoxRemain = 10650;
// Tested on the raw glue status of the file listing, so that this one status gets its own core
// error instead of the general conversion.
constexpr int32_t kStatusFileListRefused = 30;
constexpr const char* kUnknownName = "UNKNOWN";

// The characters of a Pascal string.
std::vector<uint8_t> pascalBytes(const uint8_t* p) {
    // Nothing here stops at a zero byte or swaps in a fallback text, so an empty name gives an
    // empty vector. That is the difference between the "ByData" keys and the plain name keys.
    std::string_view chars = PascalChars(p);
    return std::vector<uint8_t>(chars.begin(), chars.end());
}

// The characters of a Pascal string up to its first zero byte; "UNKNOWN"
// when that leaves nothing, so every file keeps one element per array.
std::vector<uint8_t> cStringBytes(const uint8_t* p) {
    std::string text = AdminPascalText(p, kUnknownName);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One answer array of the file list: the key, the mask bit that asks for
// it (job or document mask), and the value per file, as bytes or a number.
struct FileColumn {
    const char* key;
    // A single bit, tested against whichever mask `document` picks. The two masks number their
    // bits separately: 4 is JobName in the job mask and MediumType in the document mask.
    uint32_t bit;
    bool document;
    // Exactly one of `bytes` and `number` is set in each row. The store loop tests only `bytes`
    // and calls `number` otherwise, so a row with both null would crash there.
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
     [](const GlueFileRecord& f) { return AdminDateBytes(f.jobTime); }, nullptr},
    {ADMIN_KEY("FileStoredTimeData"), 0x40000, false,
     [](const GlueFileRecord& f) { return AdminDateBytes(f.storedTime); }, nullptr},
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
    // The nested ticket serves as question and answer: the keys it holds say what is wanted, the
    // results are set under those keys, and at the end the same ticket goes into the response.
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, ADMIN_KEY("FileList"), &nested);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    int32_t box = 0;
    // The box handle and the password are read from the outer request, not from the nested ticket.
    probe = AdminGetArrayFirstSInt32(call.request, ADMIN_KEY("FileBoxHandle"), &box);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe); // absent: nothing to list; present but empty: 15
    }
    // The password number is used for this listing only and never stored.
    int32_t password = 0;
    // The password is optional: whatever goes wrong in reading it, the listing goes on with 0.
    if (AdminGetArrayFirstSInt32(call.request, ADMIN_KEY("FileBoxPassword"), &password) !=
        kTktLibNoErr) {
        password = 0;
    }
    // Unlike the bit of a FileColumn, this one may combine several bits, so that one asked key can
    // bring more than one answer array.
    struct Asked {
        const char* key;
        uint32_t bit;
        bool document;
    };
    // Keys that may be asked for. JobDataSizeUnit, MediumSizeWidth and MediumSizeHeight are
    // missing on purpose of the masks: they share a bit with JobDataSize or MediumSizeID and are
    // answered along with them. A new column needs a bit that some row here sets, or it is never
    // stored.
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
    // Asking for JobName and MediumType gives jobMask 4 | 0x4000 = 0x4004 and documentMask 4,
    // which later stores JobName, JobNameCode and MediumType. JobNameCode alone gives 0x4000 and
    // stores just the code.
    uint32_t jobMask = 0, documentMask = 0;
    for (const Asked& a : kProbes) {
        if (AdminProbeArray(nested, a.key) == kTktLibNoErr) {
            (a.document ? documentMask : jobMask) |= a.bit;
        }
    }
    // With box 0 or no known key asked, the call succeeds without a glue call, and the response
    // gets no "FileList".
    if (box == 0 || (jobMask == 0 && documentMask == 0)) {
        return kCoreNoErr;
    }
    // The glue fills this handle, and glue_hrmpGetFileInfo then picks records out of it by index,
    // so it has to stay alive until the record loop is done.
    AdminHandle list(kGlueListRecordsAt);
    if (!list) {
        return kCoreErrMemory;
    }
    uint32_t n = 0, flags = 0;
    // Only jobMask goes down to the glue; documentMask just selects columns in the store loop.
    int32_t rc = glue_hrmpGetFileList(call.session, uint32_t(box), uint32_t(password), list.get(),
                                      &n, jobMask, &flags);
    password = 0;
    // This test has to come before the general one, which would catch the status as well.
    if (rc == kStatusFileListRefused) {
        return kCoreErrFileListRefused;
    }
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // All records are read before the nested ticket is changed, so a failing record leaves it as
    // it came. Index i means the same file in every array built from this vector.
    std::vector<GlueFileRecord> files(n);
    for (uint32_t i = 0; i < n; ++i) {
        rc = glue_hrmpGetFileInfo(list.get(), i, &files[i]);
        if (rc != kGlueOK) {
            return AdminGetterResult(rc);
        }
    }
    // The count is stored whether asked for or not. For an empty box it is the only thing set, and
    // the nested ticket still goes into the response.
    int32_t last = TktLibSetSInt32(nested, ADMIN_KEY("JobHandleCount"), int32_t(n));
    if (n > 0) {
        // A null array does not stop the loop; it clears this flag, and the memory error is
        // returned once the loop ends, before the response is touched.
        bool made = true;
        auto put = [&](const char* key, TktLibArray* array) {
            if (!array) {
                made = false;
                return;
            }
            // There is no release after this call, here or in the other getters: the code relies
            // on AdminSetArray to take over the array.
            last = AdminSetArray(nested, key, array);
        };
        // The box handle is returned as an array of one element, whatever the masks say, but only
        // when the box holds files.
        put(ADMIN_KEY("FileBoxHandle"), AdminNumbers({box}));
        for (const FileColumn& c : kFileColumns) {
            // One bit can let several rows through: 512 stores both JobDataSize and
            // JobDataSizeUnit, and document bit 8 stores the medium's ID, width and height.
            if (((c.document ? documentMask : jobMask) & c.bit) == 0) {
                continue;
            }
            if (c.bytes) {
                std::vector<std::vector<uint8_t>> v;
                for (const auto& f : files) {
                    v.push_back(c.bytes(f));
                }
                put(c.key, AdminDataArray(v));
            } else {
                std::vector<int32_t> v;
                for (const auto& f : files) {
                    v.push_back(c.number(f));
                }
                put(c.key, AdminNumbers(v));
            }
        }
        if (!made) {
            return kCoreErrMemory;
        }
    }
    if (last != kTktLibNoErr) {
        return AdminStored(last);
    }
    return AdminStored(TktLibSetTicket(call.response, ADMIN_KEY("FileList"), nested));
}

// Group 34: the file boxes, into the nested "FileBoxList".
int32_t AdminGetFileBoxList(AdminGetCall& call) {
    TktLibTicket* nested = nullptr;
    int32_t probe = TktLibGetTicket(call.request, ADMIN_KEY("FileBoxList"), &nested);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    // The count is a plain number in the ticket, so it needs a different probe from the array
    // keys.
    bool countAsked = AdminProbeSInt32(nested, ADMIN_KEY("FileBoxListCount")) == kTktLibNoErr;
    auto asked = [&](const char* key) { return AdminProbeArray(nested, key) == kTktLibNoErr; };
    bool number = asked(ADMIN_KEY("FileBoxNumber")), handle = asked(ADMIN_KEY("FileBoxHandle"));
    bool name = asked(ADMIN_KEY("FileBoxName")), nameData = asked(ADMIN_KEY("FileBoxNameByData"));
    // Asking for the name brings its code too, as in the file list. FileBoxNameByData alone does
    // not.
    bool nameCode = name || asked(ADMIN_KEY("FileBoxNameCode"));
    bool executePrint = asked(ADMIN_KEY("FileBoxExecutePrint"));
    bool hasFiles = asked(ADMIN_KEY("FileBoxHasFiles"));
    bool hasPassword = asked(ADMIN_KEY("FileBoxHasPassword"));
    AdminHandle list(kGlueListRecordsAt);
    if (!list) {
        return kCoreErrMemory;
    }
    uint64_t n = 0;
    // One flag covers both extras: it is 1 when FileBoxHasFiles or FileBoxHasPassword is asked
    // for, otherwise 0. There is no early return for an empty request here, so the list is fetched
    // in any case.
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
    // Starts as success, so that with no boxes and no count asked the nested ticket still reaches
    // the response unchanged.
    int32_t last = kTktLibNoErr;
    if (countAsked) {
        last = TktLibSetSInt32(nested, ADMIN_KEY("FileBoxListCount"), int32_t(n));
    }
    if (n > 0) {
        // Builds one number per box, in list order. The parameter is generic because the record
        // fields passed in may differ in type; each value is cast to int32_t.
        auto column = [&](auto value) {
            std::vector<int32_t> v;
            for (const auto& b : boxes) {
                v.push_back(int32_t(value(b)));
            }
            return AdminNumbers(v);
        };
        // The array argument is built before `want` is looked at, so an array nobody asked for
        // exists already and must be released here, or it would leak.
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
        // The file count itself is stored, not a yes or no: a box with three files gives 3.
        put(hasFiles, ADMIN_KEY("FileBoxHasFiles"),
            column([](const GlueFileBoxRecord& b) { return b.fileCount; }));
        put(hasPassword, ADMIN_KEY("FileBoxHasPassword"),
            column([](const GlueFileBoxRecord& b) { return b.hasPassword; }));
        if (name || nameData) {
            std::vector<std::vector<uint8_t>> whole, bytes;
            for (const auto& b : boxes) {
                // FileBoxName keeps the length byte in front, FileBoxNameByData drops it. The name
                // "AB" becomes the three bytes 2, 'A', 'B' here and the two bytes 'A', 'B' below;
                // an empty name becomes a single 0 byte here.
                whole.emplace_back(b.name, b.name + 1 + b.name[0]);
                bytes.push_back(pascalBytes(b.name));
            }
            if (name) {
                TktLibArray* a = AdminDataArray(whole);
                // Unlike the number columns, a name array that cannot be made ends the call, and
                // the response gets no list.
                if (!a) {
                    return ConvertGlueErrToCoreErr(kGlueErrMemory);
                }
                last = AdminSetArray(nested, ADMIN_KEY("FileBoxName"), a);
            }
            if (nameData) {
                TktLibArray* a = AdminDataArray(bytes);
                if (!a) {
                    return ConvertGlueErrToCoreErr(kGlueErrMemory);
                }
                last = AdminSetArray(nested, ADMIN_KEY("FileBoxNameByData"), a);
            }
        }
    }
    if (last != kTktLibNoErr) {
        return AdminStored(last);
    }
    return AdminStored(TktLibSetTicket(call.response, ADMIN_KEY("FileBoxList"), nested));
}

// Group 35: the file-box space.
int32_t AdminGetFileBoxRemainSize(AdminGetCall& call) {
    // This key sits directly in the request, and the answer goes directly into the response, with
    // no nested ticket between.
    int32_t probe = AdminProbeArray(call.request, ADMIN_KEY("FileBoxRemainSize"));
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    int32_t a = 0, b = 0;
    int32_t rc = glue_hrmpGetFileBoxSize(call.session, kAttrFileBoxRemain, &a, &b);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // Both numbers go into one array in the order the glue returned them, so readers must tell
    // them apart by position.
    TktLibArray* array = AdminNumbers({a, b});
    if (!array) {
        return kCoreErrMemory;
    }
    return AdminStored(AdminSetArray(call.response, ADMIN_KEY("FileBoxRemainSize"), array));
}
