// Getters for calibration information 2, a job's medium check, documents,
// files and file boxes. Every count and string read from a reply is bounded
// by the reply; answers of multi-object queries are matched to their records
// by object id, so an object the printer skips never shifts later records.

#include "DVKCore/lib_hrmpGlueGetsFiles.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Fetches calibration, job, document and file-box data from a printer and turns the replies into
// host-side structs or list handles. Attribute queries go through askObjects, which passes the
// answer data to walkAnswers; that calls the getter's visitor for each attribute it finds, and the
// visitor fills fields by reference. List getters collect ids with listIds, keep one record per id
// in a vector and write the vector to the caller's handle with storeRecords. The Info getters read
// single records back out of such a handle without contacting the printer, so the matching list
// getter has to fill it first.
constexpr uint16_t kMethodCalibrationInfo2 = 16439;
constexpr size_t kCalibrationInfo2Input = 84;
// The last byte read from a full reply is at offset 82, so 83 bytes are the least that cover every
// field.
constexpr size_t kCalibrationInfo2Reply = 83;
constexpr size_t kCalibrationInfo2Head = 5; // bytes 0-4 hold what a "not present" reply has
// The name fills bytes 10 to 49, since 10 + 40 = 50, and the calibration type follows directly at
// byte 50.
constexpr size_t kLcdNameAt = 10;
constexpr size_t kMethodReply = 512;

// Job, document and file-box attributes.
constexpr uint16_t kAttrName = 4;
constexpr uint16_t kAttrOwner = 6;
constexpr uint16_t kAttrTime = 9;
constexpr uint16_t kAttrDataSize = 263;
constexpr uint16_t kAttrImpressions = 275;
constexpr uint16_t kAttrCompleted = 277;
constexpr uint16_t kAttrDetailName = 279;
// This attribute is read in two ways: the file list takes its first byte as the status, while the
// medium check takes byte 3 as a count of the u32 codes that start at byte 4.
constexpr uint16_t kAttrState = 283;
constexpr uint16_t kAttrEstimatedTime = 311;
constexpr uint16_t kAttrDocuments = 2027;
constexpr uint16_t kAttrStoredTime = 10909;
constexpr uint16_t kAttrMedium = 2029;
constexpr uint16_t kAttrMediumCode = 2214;
constexpr uint16_t kAttrTray = 2158;
constexpr uint16_t kAttrRollWidth = 2410;
constexpr uint16_t kAttrExtendedMedium = 2435;
constexpr uint16_t kAttrBoxNumber = 10617;
constexpr uint16_t kAttrBoxName = 10601;
constexpr uint16_t kAttrBoxHasPassword = 10911;
constexpr uint32_t kObjectFileBoxService = 2002;
constexpr uint64_t kSupportBoxPassword = 0x1;

// Files in a box are listed as objects of this class, so a file handle is a job id and the job
// attributes above apply to it.
constexpr uint16_t kClassJob = 201;
constexpr uint16_t kClassFileBox = 1002;
constexpr uint8_t kListFilesInBox = 20;
constexpr uint8_t kListFileBoxes = 23;
constexpr uint32_t kFileBoxListArgument = 4033;
// The box list treats this status as a property of one box and goes on; other listing errors end
// its counting loop.
constexpr int32_t kStatusListingRefused = 30;
constexpr uint16_t kFileBatch = 10;

// The attribute id under which an answered object itself is announced.
constexpr uint16_t kObjectAnswered = 0;

// One attribute of one answered object (and each object once with id 0).
using AttributeVisitor =
    std::function<void(uint32_t object, uint16_t id, const uint8_t* value, size_t length)>;

// Walks Get2 answer data (per object: u32 id, u16 count, count x {u16 id,
// u16 length, value}); false when they do not hold what they declare.
bool walkAnswers(const uint8_t* data, uint64_t length, uint16_t objects,
                 const AttributeVisitor& visit) {
    // `at` never passes `length`, because it advances only after a check that enough bytes remain.
    // The unsigned subtraction `length - at` therefore cannot wrap. Example: one object with one
    // 2-byte attribute moves `at` from 0 to 6, 10 and 12, so 12 bytes are enough and 11 make the
    // walk fail.
    uint64_t at = 0;
    for (uint16_t k = 0; k < objects; ++k) {
        if (length - at < 6) {
            return false;
        }
        uint32_t object = hrmp::getU32(data + at);
        uint16_t attributes = hrmp::getU16(data + at + 4);
        at += 6;
        // Announces the object before its attributes, so a visitor learns that it was answered
        // even when its attribute count is 0. Visitors that handle values must let id 0 pass, as
        // it comes with a null pointer and length 0.
        visit(object, kObjectAnswered, nullptr, 0);
        for (uint16_t i = 0; i < attributes; ++i) {
            if (length - at < 4) {
                return false;
            }
            uint16_t id = hrmp::getU16(data + at);
            uint16_t valueLength = hrmp::getU16(data + at + 2);
            at += 4;
            // Checked before the visitor runs, so a visitor may read `valueLength` bytes from its
            // pointer. It must still test that length against the layout it expects, because a
            // short value is valid here.
            if (length - at < valueLength) {
                return false;
            }
            visit(object, id, data + at, valueLength);
            at += valueLength;
        }
    }
    // Bytes left after the last object are accepted. A false return does not undo earlier visits,
    // so callers can hold values from the part that was well formed.
    return true;
}

// Get2 of `objects` for `attributes` (batch limit `batch`), each answered
// attribute handed to `visit`; *answered the objects answered.
int32_t askObjects(GlueSession* s, const std::vector<uint32_t>& objects, uint16_t batch,
                   std::initializer_list<uint16_t> attributes, const AttributeVisitor& visit,
                   uint16_t* answered = nullptr) {
    // The object count is passed on as 16 bits; without this test 65536 objects would be cut to 0.
    if (objects.size() > 0xFFFF) {
        return kHrmpStatusBadData;
    }
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(0);
    if (!out) {
        return kGlueErrMemory;
    }
    std::vector<uint16_t> ids(attributes);
    uint32_t size = 0;
    uint16_t count = 0;
    int32_t rc = glue_hrmpGet2_ForObjCount(s, uint16_t(objects.size()), batch, objects.data(),
                                           uint16_t(ids.size()), ids.data(), out, &size, &count);
    // The visitor runs while the handle is still alive, and its value pointers go into that block.
    // A visitor has to copy what it needs, since the handle is disposed of before this method
    // returns.
    if (rc == kGlueOK && !walkAnswers(out->block, size, count, visit)) {
        rc = kHrmpStatusBadData;
    }
    Pwl_Mem_DisposeHandle(out);
    if (answered) {
        *answered = rc == kGlueOK ? count : 0;
    }
    return rc;
}

// The ListObjects2 ids of a listing as a vector.
int32_t listIds(GlueSession* s, uint16_t objectClass, uint8_t kind, uint32_t argument1,
                uint32_t argument2, std::vector<uint32_t>* ids) {
    // Cleared first, so the caller sees an empty vector rather than old ids when the listing
    // fails.
    ids->clear();
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(0);
    if (!out) {
        return kGlueErrMemory;
    }
    uint64_t size = 0;
    int32_t rc =
        glue_hrmpListObjects2(s, objectClass, kind, argument1, argument2, out, &size, nullptr);
    if (rc == kGlueOK) {
        // `size` counts bytes, and a remainder below 4 is dropped: 10 bytes give 2 ids. The ids
        // are copied as they lie in memory, without the byte conversion that hrmp::getU32 does for
        // attribute values.
        ids->resize(size_t(size / 4));
        if (!ids->empty()) {
            std::memcpy(ids->data(), out->block, ids->size() * 4);
        }
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}

// Writes records into a list handle: u32 count, records from offset 8.
template <class Record>
int32_t storeRecords(Pwl_Mem_Handle list, const std::vector<Record>& records) {
    // Replaces the whole contents of the handle. Records are copied as raw memory, so a Record
    // type must stay trivially copyable; a std::string or vector member would break it.
    uint64_t bytes = kGlueListRecordsAt + records.size() * sizeof(Record);
    if (Pwl_Mem_SetHandleSize(list, bytes) != 0) {
        return kGlueErrMemory;
    }
    // Clears the gap between the 4-byte count and the first record at offset 8, which neither copy
    // below writes.
    std::memset(list->block, 0, size_t(bytes));
    uint32_t count = uint32_t(records.size());
    std::memcpy(list->block, &count, 4);
    if (!records.empty()) {
        std::memcpy(list->block + kGlueListRecordsAt, records.data(),
                    records.size() * sizeof(Record));
    }
    return kGlueOK;
}

// Record `index` of a list handle.
template <class Record>
int32_t loadRecord(Pwl_Mem_Handle list, uint64_t index, Record* out) {
    if (!list || !out) {
        return kGlueErrParam;
    }
    uint32_t size = 0;
    if (Pwl_Mem_GetHandleSize(list, &size) != 0 || size < kGlueListRecordsAt) {
        return kGlueErrParam;
    }
    uint32_t count = 0;
    std::memcpy(&count, list->block, 4);
    // The index is tested against the 32-bit count first, which keeps the 64-bit product after it
    // from overflowing. The second test compares the end of the record with the real handle size.
    // Example: two records of 60 bytes need 8 + 120 = 128 bytes, and index 1 ends exactly at 128.
    if (index >= count || kGlueListRecordsAt + (index + 1) * sizeof(Record) > size) {
        return kGlueErrParam;
    }
    std::memcpy(out, list->block + kGlueListRecordsAt + index * sizeof(Record), sizeof(Record));
    return kGlueOK;
}

} // namespace

// Calibration and colour-check information of one medium (method 16439).
int32_t glue_hrmpGetWQDCalibrationInfo2(GlueSession* s, uint8_t mode, uint16_t mediumType,
                                        uint8_t language, uint8_t lcdName[41],
                                        GlueCalibrationInfo2* out) {
    if (!s || !out) {
        return kGlueErrParam;
    }
    // Bytes 0 to 7 are set below; the other 76 go out as zeros.
    uint8_t input[kCalibrationInfo2Input] = {};
    input[0] = mode;
    hrmp::putU32(input + 1, 1);
    hrmp::putU16(input + 5, mediumType);
    input[7] = language;
    uint16_t inputLength = sizeof input;
    std::vector<uint8_t> reply(kMethodReply, 0);
    // Goes in as the room in the buffer and is read afterwards as the length of the reply. The
    // buffer starts zeroed, so the length, not the contents, must decide whether a field was
    // answered.
    uint64_t length = reply.size();
    int32_t rc = glue_hrmpExecuteMethod(s, kObjectPrinter, kMethodCalibrationInfo2, input,
                                        &inputLength, reply.data(), &length);
    if (rc != kGlueOK) {
        return rc;
    }
    const uint8_t* r = reply.data();
    if (length < kCalibrationInfo2Head) {
        return kHrmpStatusBadData;
    }
    // These three fields are stored before the presence test because even a short "not present"
    // reply carries them. In that case the other fields of `out` and `lcdName` keep what the
    // caller had in them.
    GlueCalibrationInfo2& o = *out;
    o.present = r[4];
    o.commonCalibrationMedia = hrmp::getU16(r + 1);
    o.dotCountNotification = r[3];
    if (o.present == 0) {
        return kGlueOK;
    }
    // Tested after the presence check, since a reply of 5 bytes is complete when nothing is
    // present. On this error the three fields above have already been changed.
    if (length < kCalibrationInfo2Reply) {
        return kHrmpStatusBadData;
    }
    o.lcdNameCode = hrmp::getU16(r + 8);
    o.calibrationType = r[50];
    o.calibrationDate = hrmp::getU32(r + 51);
    o.calibrationTime = hrmp::getU32(r + 55);
    o.calibrationTemperature = r[59];
    o.calibrationHumidity = r[60];
    o.calibrationBacking = r[61];
    o.colorCheckType = r[63];
    o.colorCheckDate = hrmp::getU32(r + 64);
    o.colorCheckTime = hrmp::getU32(r + 68);
    o.colorCheckTemperature = r[72];
    o.colorCheckHumidity = r[73];
    o.colorCheckBacking = r[74];
    o.deltaEType = r[75];
    o.deltaEValue = hrmp::getU16(r + 76);
    o.deltaEThreshold = hrmp::getU16(r + 78);
    o.execGuidance = r[80];
    o.colorCheckResult = r[81];
    o.dotCountState = r[82];
    // The name is optional. It is stored as a length byte of 40 followed by 40 characters with no
    // terminator, which fills the 41 bytes the caller must supply.
    if (lcdName) {
        lcdName[0] = kCalibrationLcdNameLength;
        std::memcpy(lcdName + 1, r + kLcdNameAt, kCalibrationLcdNameLength);
    }
    return kGlueOK;
}

// What a job and its document say about the medium, one attribute per
// query as the mask selects.
int32_t glue_hrmpGetWQDJobMediumMismatch(GlueSession* s, uint32_t job, uint32_t document,
                                         GlueJobMediumMismatch* out, uint8_t mask) {
    if (!s || !out) {
        return kGlueErrParam;
    }
    // The visitor returns nothing, so it reports a bad value or a failed allocation through this
    // variable, which the query loop reads after each query.
    int32_t result = kGlueOK;
    AttributeVisitor apply = [&](uint32_t, uint16_t id, const uint8_t* v, size_t n) {
        switch (id) {
        case kAttrState: {
            if (n < 4) {
                break;
            }
            size_t count = v[3];
            // The codes follow a 4-byte head. A count of 2 needs 4 + 8 = 12 bytes; with 11 the
            // value is refused before the handle is resized.
            if (4 + 4 * count > n) {
                result = kHrmpStatusBadData; // more codes declared than the value holds
                break;
            }
            // Without a handle from the caller just the number of codes is reported. With one, it
            // is resized to fit and each code is converted to host order before it is stored.
            if (out->statusCodes) {
                if (Pwl_Mem_SetHandleSize(out->statusCodes, count * 4) != 0) {
                    result = kGlueErrMemory;
                    break;
                }
                for (size_t i = 0; i < count; ++i) {
                    uint32_t code = hrmp::getU32(v + 4 + 4 * i);
                    std::memcpy(out->statusCodes->block + 4 * i, &code, 4);
                }
            }
            out->statusCodeCount = uint8_t(count);
            break;
        }
        case kAttrMedium:
            // The type is byte 0, the size id bytes 2-3, the width bytes 4-7 and the height bytes
            // 8-11. A shorter value leaves all four fields as the caller set them, without an
            // error.
            if (n >= 12) {
                out->mediumType = v[0];
                out->sizeId = hrmp::getU16(v + 2);
                out->width = hrmp::getU32(v + 4);
                out->height = hrmp::getU32(v + 8);
            }
            break;
        case kAttrMediumCode:
            if (n >= 3) {
                out->exCodeType = v[0];
                out->exCode = hrmp::getU16(v + 1);
            }
            break;
        case kAttrRollWidth:
            if (n >= 2) {
                out->rollWidth = hrmp::getU16(v);
            }
            break;
        default:
            break;
        }
    };
    struct Query {
        bool asked;
        uint32_t object;
        uint16_t attribute;
    };
    // Several mask bits share one attribute, so they lead to one query that fills every field of
    // that attribute. Example: mask 0x14 (type and width) asks 2029 once, and the size id and
    // height are written too.
    const Query queries[] = {
        {(mask & kMismatchStatusCodes) != 0, job, kAttrState},
        {(mask & (kMismatchMediumType | kMismatchSizeId | kMismatchWidth | kMismatchHeight)) != 0,
         document, kAttrMedium},
        {(mask & (kMismatchExCodeType | kMismatchExCode)) != 0, document, kAttrMediumCode},
        {(mask & kMismatchRollWidth) != 0, document, kAttrRollWidth},
    };
    for (const Query& q : queries) {
        if (!q.asked) {
            continue;
        }
        // A status 33 (no such attribute) skips the object inside the loop,
        // so it comes back as success with nothing answered.
        int32_t rc = askObjects(s, {q.object}, 1, {q.attribute}, apply);
        // The first failure ends the check, and fields filled by earlier queries stay filled.
        if (rc != kGlueOK) {
            return rc;
        }
        if (result != kGlueOK) {
            return result;
        }
    }
    return kGlueOK;
}

// The document ids of a job.
int32_t glue_hrmpGetWQDDocumentList(GlueSession* s, uint32_t job, Pwl_Mem_Handle out,
                                    int32_t* count) {
    if (!s || !out || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    int32_t result = kGlueOK;
    std::vector<uint32_t> ids;
    // Separates "no usable answer" from "a job with zero documents". Both return success with a
    // count of 0, but just the second resizes the caller's handle, to 0 bytes.
    bool answered = false;
    int32_t rc = askObjects(s, {job}, 1, {kAttrDocuments},
                            [&](uint32_t, uint16_t id, const uint8_t* v, size_t n) {
                                if (id != kAttrDocuments || n < 2) {
                                    return;
                                }
                                size_t k = hrmp::getU16(v);
                                // The value is a u16 count followed by the ids, so 3 documents
                                // need 2 + 12 = 14 bytes. The test comes before the loop so that
                                // no id is taken from a value that is too short.
                                if (2 + 4 * k > n) {
                                    result = kHrmpStatusBadData;
                                    return;
                                }
                                for (size_t i = 0; i < k; ++i) {
                                    ids.push_back(hrmp::getU32(v + 2 + 4 * i));
                                }
                                answered = true;
                            });
    if (rc != kGlueOK) {
        return rc;
    }
    if (result != kGlueOK || !answered) {
        return result;
    }
    if (Pwl_Mem_SetHandleSize(out, ids.size() * 4) != 0) {
        return kGlueErrMemory;
    }
    if (!ids.empty()) {
        std::memcpy(out->block, ids.data(), ids.size() * 4);
    }
    *count = int32_t(ids.size());
    return kGlueOK;
}

// A document's extended medium id (attribute 2435).
int32_t glue_hrmpGetExtendedMediumID(GlueSession* s, uint32_t document, GlueExtendedMediumId* out) {
    if (!s || !out) {
        return kGlueErrParam;
    }
    // Just the first attribute answered is considered. If it is another one or shorter than 16
    // bytes, `out` stays unchanged and the call still succeeds, so the caller should set `out`
    // beforehand.
    bool first = true;
    return askObjects(s, {document}, 0, {kAttrExtendedMedium},
                      [&](uint32_t, uint16_t id, const uint8_t* v, size_t n) {
                          if (id == kObjectAnswered) {
                              return;
                          }
                          // The three numbers are converted to host order, while the last 8 bytes
                          // are copied as received.
                          if (first && id == kAttrExtendedMedium && n >= 16) {
                              out->a = hrmp::getU32(v);
                              out->b = hrmp::getU16(v + 4);
                              out->c = hrmp::getU16(v + 6);
                              std::memcpy(out->rest, v + 8, sizeof out->rest);
                          }
                          first = false;
                      });
}

// The files of a box.
int32_t glue_hrmpGetFileList(GlueSession* s, uint32_t box, uint32_t argument2, Pwl_Mem_Handle list,
                             uint32_t* count, uint32_t mask, uint32_t* flags) {
    if (!s || !list || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint32_t> files;
    // The password number goes to the printer as the listing's second
    // argument, as the protocol has it; it is not kept or logged here.
    int32_t rc = listIds(s, kClassJob, kListFilesInBox, box, argument2, &files);
    if (rc != kGlueOK) {
        return rc;
    }
    // `records`, `files` and `firstDocument` run in parallel: index i means the same file in all
    // three. The handle is set here, so a file that answers no attribute still has a record that
    // identifies it.
    std::vector<GlueFileRecord> records(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        records[i].handle = files[i];
    }
    std::vector<uint32_t> firstDocument(files.size(), 0);
    // Fills every record whose entry in `ids` equals the answered object. With `files` the object
    // is a file; with `firstDocument` it is a document, and several files that share it all get
    // its values.
    auto recordsOf = [&](uint32_t object, const std::vector<uint32_t>& ids, auto&& fill) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == object) {
                fill(records[i], i);
            }
        }
    };
    bool estimateAnswered = false;
    AttributeVisitor applyFile = [&](uint32_t object, uint16_t id, const uint8_t* v, size_t n) {
        recordsOf(object, files, [&](GlueFileRecord& r, size_t i) {
            switch (id) {
            case kAttrName:
                // The limit of 32 is one less than the 33-byte field, as 255 is for the 256-byte
                // detail name below. Change a limit and its field together.
                ReadCharsetText(v, n, &r.nameCode, r.name, 32, AbsentText::Empty);
                break;
            case kAttrDetailName:
                ReadCharsetText(v, n, &r.detailNameCode, r.detailName, 255, AbsentText::Empty);
                break;
            case kAttrOwner:
                ReadCharsetText(v, n, &r.ownerCode, r.owner, 32, AbsentText::Empty);
                break;
            case kAttrState:
                if (n >= 1) {
                    r.status = v[0];
                }
                break;
            case kAttrImpressions:
            case kAttrCompleted:
                if (n >= 4) {
                    (id == kAttrImpressions ? r.impressions : r.completedImpressions) =
                        hrmp::getU32(v);
                }
                break;
            case kAttrDataSize:
                if (n >= 5) {
                    r.dataSize = hrmp::getU32(v);
                    r.dataSizeUnit = v[4];
                }
                break;
            case kAttrTime:
                if (n >= 8) {
                    HRMP2MacDateTime(v, r.jobTime, 1);
                }
                break;
            case kAttrStoredTime:
                if (n >= 8) {
                    HRMP2MacDateTime(v, r.storedTime, 0);
                }
                break;
            case kAttrEstimatedTime:
                if (n >= 4) {
                    r.estimatedTime = hrmp::getU32(v);
                    estimateAnswered = true;
                }
                break;
            case kAttrDocuments:
                // Needs 6 bytes: the u16 count and one id. Later documents are ignored, and a file
                // without any keeps 0, which the medium query below skips.
                if (n >= 6 && hrmp::getU16(v) > 0) {
                    firstDocument[i] = hrmp::getU32(v + 2);
                }
                break;
            default:
                break;
            }
        });
    };
    // Writes the list once with the handles alone, before any attribute is asked. An empty box
    // thus gives a valid list with count 0, and a handle that cannot be resized is noticed before
    // further queries.
    int32_t result = storeRecords(list, records);
    if (result != kGlueOK || files.empty()) {
        if (result == kGlueOK) {
            *count = 0;
        }
        return result;
    }
    std::vector<uint16_t> attributes = {kAttrName,     kAttrDetailName,  kAttrOwner,
                                        kAttrState,    kAttrImpressions, kAttrCompleted,
                                        kAttrDataSize, kAttrTime,        kAttrStoredTime};
    if (mask & kFileListEstimatedTime) {
        attributes.push_back(kAttrEstimatedTime);
    }
    attributes.push_back(kAttrDocuments);
    // One attribute is asked at a time, so an object skipped because it lacks one attribute still
    // gets the values of the others.
    for (uint16_t attribute : attributes) {
        estimateAnswered = false;
        uint16_t answered = 0;
        rc = askObjects(s, files, kFileBatch, {attribute}, applyFile, &answered);
        if (rc != kGlueOK) {
            result = rc;
            break;
        }
        // The bit is added when no file gave an estimate of at least 4 bytes. It is never cleared
        // here, so the caller must reset *flags before the call.
        if (attribute == kAttrEstimatedTime && !estimateAnswered && flags) {
            *flags |= kFileListEstimatedTime;
        }
    }
    if (result == kGlueOK) {
        // The medium of each file's first document; files without one ask
        // nothing. A failure here leaves the medium fields empty.
        std::vector<uint32_t> documents;
        for (uint32_t d : firstDocument) {
            // Lists each document once even when files share it, so it is not asked twice;
            // recordsOf then spreads the answer to all of those files.
            if (d != 0 && std::find(documents.begin(), documents.end(), d) == documents.end()) {
                documents.push_back(d);
            }
        }
        if (!documents.empty()) {
            askObjects(s, documents, kFileBatch, {kAttrMedium, kAttrMediumCode, kAttrTray},
                       [&](uint32_t object, uint16_t id, const uint8_t* v, size_t n) {
                           recordsOf(object, firstDocument, [&](GlueFileRecord& r, size_t) {
                               if (id == kAttrMedium && n >= 12) {
                                   r.mediumType = v[0];
                                   r.mediumSizeId = hrmp::getU16(v + 2);
                                   r.mediumWidth = hrmp::getU32(v + 4);
                                   r.mediumHeight = hrmp::getU32(v + 8);
                               } else if (id == kAttrMediumCode && n >= 3) {
                                   r.mediumExCode = hrmp::getU16(v + 1);
                               } else if (id == kAttrTray && n >= 3) {
                                   r.trayAlias = v[1];
                                   r.trayNumber = v[2];
                               }
                           });
                       });
        }
    }
    // Records filled before a failure are kept.
    int32_t stored = storeRecords(list, records);
    if (stored != kGlueOK) {
        return stored;
    }
    *count = uint32_t(records.size());
    // An attribute error can come back together with a filled list and a count above 0, so a
    // failing status does not mean that the list is empty.
    return result;
}

// Record `index` of a file list.
int32_t glue_hrmpGetFileInfo(Pwl_Mem_Handle list, uint32_t index, GlueFileRecord* out) {
    return loadRecord(list, index, out);
}

// The file boxes, with their file counts when asked.
int32_t glue_hrmpGetFileBoxList(GlueSession* s, uint8_t withFileCounts, Pwl_Mem_Handle list,
                                uint64_t* count) {
    if (!s || !list || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint32_t> boxes;
    int32_t rc = listIds(s, kClassFileBox, kListFileBoxes, kFileBoxListArgument, 0, &boxes);
    // A refused listing replaces the caller's list with an empty one, so records from an earlier
    // call cannot be read as current. The file list above leaves its handle alone in the same
    // case.
    if (rc != kGlueOK) {
        storeRecords(list, std::vector<GlueFileBoxRecord>());
        return rc;
    }
    std::vector<GlueFileBoxRecord> records(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        records[i].handle = boxes[i];
    }
    std::vector<bool> inLastAnswer(boxes.size(), false);
    AttributeVisitor apply = [&](uint32_t object, uint16_t id, const uint8_t* v, size_t n) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i] != object) {
                continue;
            }
            // Set for the announcement with id 0 as well, so a box counts as answered even if the
            // attribute itself is missing.
            inLastAnswer[i] = true;
            GlueFileBoxRecord& r = records[i];
            if (id == kAttrBoxNumber && n >= 2) {
                r.number = hrmp::getU16(v);
            } else if (id == kAttrBoxName) {
                ReadCharsetText(v, n, &r.nameCode, r.name, 32, AbsentText::Empty);
            } else if (id == kAttrBoxHasPassword && n >= 1) {
                r.hasPassword = v[0];
            }
        }
    };
    int32_t result = kGlueOK;
    if (!boxes.empty()) {
        askObjects(s, boxes, 0, {kAttrBoxNumber}, apply);
        std::vector<uint16_t> later = {kAttrBoxName};
        // The password attribute is asked only where the printer supports it. When it is, it
        // becomes the last query and so decides which boxes are kept.
        if (glue_hrmpSupportFileBoxAttribute(s, kSupportBoxPassword)) {
            later.push_back(kAttrBoxHasPassword);
        }
        for (uint16_t attribute : later) {
            // Reset before each query, so that at the end the marks belong to the last one alone.
            // Example: if boxes 1, 2 and 3 answer the name query but just 1 and 3 answer the
            // password query, box 2 is left out of the list.
            std::fill(inLastAnswer.begin(), inLastAnswer.end(), false);
            result = askObjects(s, boxes, 0, {attribute}, apply);
        }
    }
    if (withFileCounts && result == kGlueOK) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            std::vector<uint32_t> files;
            // The count comes from listing the box's files, one request per box, with 0 where the
            // file list passes the password number.
            rc = listIds(s, kClassJob, kListFilesInBox, boxes[i], 0, &files);
            // A refusal is kept in the record, so a count of 0 with listingRefused set differs
            // from an empty box. Any other error stops the loop and is returned, with the counts
            // obtained so far still stored.
            if (rc == kStatusListingRefused) {
                records[i].fileCount = 0;
                records[i].listingRefused = 1;
            } else if (rc == kGlueOK) {
                records[i].fileCount = uint32_t(files.size());
            } else {
                result = rc;
                break;
            }
        }
    }
    // The boxes answered by the last attribute query, in list order.
    std::vector<GlueFileBoxRecord> kept;
    // Filters after counting, because `records` and `inLastAnswer` are indexed like `boxes` until
    // then. The resulting count can be smaller than the number of boxes listed.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (inLastAnswer[i]) {
            kept.push_back(records[i]);
        }
    }
    int32_t stored = storeRecords(list, kept);
    if (stored != kGlueOK) {
        return stored;
    }
    *count = kept.size();
    return result;
}

// Record `index` of a file-box list.
int32_t glue_hrmpGetFileBoxInfo(Pwl_Mem_Handle list, uint64_t index, GlueFileBoxRecord* out) {
    return loadRecord(list, index, out);
}

// File-box space: value u32 a, byte 4 b.
int32_t glue_hrmpGetFileBoxSize(GlueSession* s, uint16_t attribute, int32_t* a, int32_t* b) {
    if (!s || !a || !b) {
        return kGlueErrParam;
    }
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    if (!out) {
        return kGlueErrMemory;
    }
    uint32_t size = 0;
    int32_t rc =
        glue_hrmpListAttributesOpen(s, kObjectFileBoxService, 1, &attribute, out, &size, nullptr);
    // The compact form: u16 attribute id, then the value.
    if (rc == kGlueOK) {
        // Seven bytes are needed: the id in bytes 0-1, the u32 in bytes 2-5 and the single byte at
        // 6. On any error *a and *b keep the caller's values.
        if (size < 2 + 5) {
            rc = kHrmpStatusBadData;
        } else {
            *a = int32_t(hrmp::getU32(out->block + 2));
            *b = out->block[6];
        }
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}
