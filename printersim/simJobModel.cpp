// The simulated printer's jobs, their documents and the file boxes: job
// and file listings by ListObjects2 (with continuation), the objects'
// attributes for Get2 and GetListElement, the last job's completion and the remaining print
// time. Layouts follow the protocol's wire tables; numbers big-endian.

#include "simJobModel.h"

#include "simModel.h"

#include <algorithm>
#include <map>
#include <memory>

namespace printersim {

namespace {

// Job attributes.
constexpr uint16_t kAttrJobName = 4;
constexpr uint16_t kAttrJobOwner = 6;
constexpr uint16_t kAttrJobTime = 9;
constexpr uint16_t kAttrImpressions = 275;
constexpr uint16_t kAttrCompletedImpressions = 277;
constexpr uint16_t kAttrDetailName = 279;
constexpr uint16_t kAttrClientJob = 280;
constexpr uint16_t kAttrJobState = 283;
constexpr uint16_t kAttrDataSizeWithUnit = 263;
constexpr uint16_t kAttrEstimatedTime = 311;
constexpr uint16_t kAttrDataSize = 2006;
constexpr uint16_t kAttrCopies = 2007;
constexpr uint16_t kAttr2018 = 2018;
constexpr uint16_t kAttrDocuments = 2027;
constexpr uint16_t kAttrStoredTime = 10909;
// Document attributes.
constexpr uint16_t kAttrMedium = 2029;
constexpr uint16_t kAttrMediumCode = 2214;
constexpr uint16_t kAttrTray = 2158;
constexpr uint16_t kAttrRollWidth = 2410;
constexpr uint16_t kAttrExtendedMedium = 2435;
// File-box attributes.
constexpr uint16_t kAttrBoxNumber = 10617;
constexpr uint16_t kAttrBoxName = 10601;
constexpr uint16_t kAttrBoxHasPassword = 10911;
// The file-box service object.
constexpr uint32_t kObjectFileBoxService = 2002;
constexpr uint16_t kAttrFileBoxRemain = 10650;
constexpr uint16_t kAttrFileBoxSupport = 169;
constexpr uint32_t kObjectJobService = 501;
constexpr uint16_t kAttrJobSupport = 63;
constexpr uint32_t kObjectPrinter = 601;
constexpr uint16_t kMethodRemainTime = 16412;
constexpr uint16_t kMethodJobComplete = 16435;

constexpr size_t kClientJobIdSize = 64;
constexpr size_t kClientJobNumberAt = 48;
constexpr size_t kListHeader = 16; // reply bytes before the object ids

// A u16 character set and a Pascal string (cut at 255).
std::vector<uint8_t> charsetText(uint16_t charset, const std::string& text) {
    std::vector<uint8_t> v;
    appendU16(v, charset);
    size_t n = std::min<size_t>(text.size(), 255);
    appendU8(v, uint8_t(n));
    v.insert(v.end(), text.begin(), text.begin() + long(n));
    return v;
}

// A u16 count and that many u32 values.
std::vector<uint8_t> wordList(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> v;
    appendU16(v, uint16_t(values.size()));
    for (uint32_t w : values) {
        appendU32(v, w);
    }
    return v;
}

std::vector<uint8_t> u32Value(uint32_t w) {
    std::vector<uint8_t> v;
    appendU32(v, w);
    return v;
}

std::vector<uint8_t> dateValue(const SimDate& d) {
    auto packed = packDate(d);
    return {packed.begin(), packed.end()};
}

// The job-attribute support list: two unread bytes, u16 count, then
// {u16 number, u8 flag 1} per supported attribute.
std::vector<uint8_t> supportList(const std::vector<uint16_t>& numbers) {
    std::vector<uint8_t> v = {0, 0};
    appendU16(v, uint16_t(numbers.size()));
    for (uint16_t n : numbers) {
        appendU16(v, n);
        appendU8(v, 1);
    }
    return v;
}

// The attributes of one job object.
std::map<uint16_t, std::vector<uint8_t>> jobAttributes(const SimJob& job) {
    std::map<uint16_t, std::vector<uint8_t>> a;
    a[kAttrJobName] = charsetText(job.nameCharset, job.name);
    a[kAttrDetailName] = charsetText(job.detailNameCharset, job.detailName);
    a[kAttrJobOwner] = charsetText(job.ownerCharset, job.owner);
    // State: status, reason, third byte, n detail values, then a u32 and a
    // u16 count of sub-entries (none here).
    std::vector<uint8_t> state = {job.status, job.reason, job.third,
                                  uint8_t(std::min<size_t>(job.detailCodes.size(), 255))};
    for (size_t i = 0; i < state[3]; ++i) {
        appendU32(state, job.detailCodes[i]);
    }
    appendU32(state, 0);
    appendU16(state, 0);
    a[kAttrJobState] = state;
    a[kAttrImpressions] = u32Value(job.impressions);
    a[kAttrCompletedImpressions] = u32Value(job.completedImpressions);
    std::vector<uint8_t> size = u32Value(job.dataSize);
    appendU8(size, job.dataSizeUnit);
    a[kAttrDataSizeWithUnit] = size;
    a[kAttrDataSize] = u32Value(job.dataSize);
    a[kAttrJobTime] = dateValue(job.time);
    a[kAttrStoredTime] = dateValue(job.storedTime);
    if (job.estimatedTime != 0) {
        a[kAttrEstimatedTime] = u32Value(job.estimatedTime);
    }
    std::vector<uint8_t> client(kClientJobIdSize, 0);
    std::copy_n(job.clientJobNumber.begin(),
                std::min(job.clientJobNumber.size(), kClientJobIdSize - kClientJobNumberAt),
                client.begin() + kClientJobNumberAt);
    a[kAttrClientJob] = client;
    a[kAttr2018] = wordList(job.values2018);
    std::vector<uint32_t> documents;
    for (const auto& d : job.documents) {
        documents.push_back(d.id);
    }
    a[kAttrDocuments] = wordList(documents);
    std::vector<uint8_t> copies;
    appendU16(copies, job.copies);
    a[kAttrCopies] = copies;
    return a;
}

// The attributes of one document object.
std::map<uint16_t, std::vector<uint8_t>> documentAttributes(const SimDocument& d) {
    std::map<uint16_t, std::vector<uint8_t>> a;
    std::vector<uint8_t> medium = {d.mediumType, 0};
    appendU16(medium, d.sizeId);
    appendU32(medium, d.width);
    appendU32(medium, d.height);
    a[kAttrMedium] = medium;
    std::vector<uint8_t> code = {d.exCodeType};
    appendU16(code, d.exCode);
    a[kAttrMediumCode] = code;
    a[kAttrTray] = {0, d.trayAlias, d.trayNumber};
    std::vector<uint8_t> roll;
    appendU16(roll, d.rollWidth);
    a[kAttrRollWidth] = roll;
    a[kAttrExtendedMedium] = {d.extendedMediumId.begin(), d.extendedMediumId.end()};
    return a;
}

// The attributes of one file box.
std::map<uint16_t, std::vector<uint8_t>> boxAttributes(const SimFileBox& b) {
    std::map<uint16_t, std::vector<uint8_t>> a;
    std::vector<uint8_t> number;
    appendU16(number, b.number);
    a[kAttrBoxNumber] = number;
    a[kAttrBoxName] = charsetText(b.nameCharset, b.name);
    a[kAttrBoxHasPassword] = {uint8_t(b.password != 0 ? 1 : 0)};
    return a;
}

// A listing being sent in parts: what is left of it.
struct Listing {
    uint16_t objectClass = 0;
    uint8_t kind = 0;
    uint32_t argument1 = 0;
    std::vector<uint32_t> ids;
    size_t next = 0;
};

struct ListingTable {
    std::map<uint16_t, Listing> open;
    uint16_t lastHandle = 0;
};

// The ids a fresh listing names, or the status that refuses it.
uint16_t listIds(JobModelState& st, uint16_t objectClass, uint8_t kind, uint32_t argument1,
                 uint32_t argument2, std::vector<uint32_t>* ids) {
    if (objectClass == kClassJob && kind == kListAllJobs) {
        for (const auto& j : st.jobs) {
            if (j.fileBox == 0) {
                ids->push_back(j.id);
            }
        }
        return 1;
    }
    if (objectClass == kClassJob && kind == kListFilesInBox) {
        auto box = std::find_if(st.boxes.begin(), st.boxes.end(),
                                [&](const SimFileBox& b) { return b.id == argument1; });
        if (box == st.boxes.end()) {
            return 33;
        }
        if (box->password != 0 && box->password != argument2) {
            return kStatusListingRefused;
        }
        for (const auto& j : st.jobs) {
            if (j.fileBox == argument1) {
                ids->push_back(j.id);
            }
        }
        return 1;
    }
    if (objectClass == kClassFileBox && kind == kListFileBoxes) {
        for (const auto& b : st.boxes) {
            ids->push_back(b.id);
        }
        return 1;
    }
    return 0;
}

// ListObjects2: u16 continuation, u16 limit, u8 state (1 first, 3 next, 4
// abort), u16 class, u8 kind, u32 argument 1, u32 argument 2, u16 index.
// The reply: u16 continuation, u8 state, u16 class, u8 kind, u32 argument
// 1, u16, u16, u16 count, then the ids; as many as fit in the limit, status
// 29 with a non-zero continuation while more are left.
std::vector<WirePacket> listObjects(PrinterModel& model, ListingTable& table,
                                    const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() != 18) {
        return statusReply(model.config().unknownStatus);
    }
    uint16_t handle = readU16(p.data());
    size_t limit = readU16(p.data() + 2);
    uint8_t state = p[4];
    Listing* listing = nullptr;
    uint16_t replyHandle = 0;
    if (state == 1) {
        Listing fresh;
        fresh.objectClass = readU16(p.data() + 5);
        fresh.kind = p[7];
        fresh.argument1 = readU32(p.data() + 8);
        uint32_t argument2 = readU32(p.data() + 12);
        uint16_t st = listIds(jobState(model), fresh.objectClass, fresh.kind, fresh.argument1,
                              argument2, &fresh.ids);
        if (st == 0) {
            return statusReply(model.config().unknownStatus);
        }
        if (st != 1) {
            return statusReply(st);
        }
        do {
            ++table.lastHandle;
        } while (table.lastHandle == 0 || table.open.count(table.lastHandle));
        replyHandle = table.lastHandle;
        listing = &(table.open[replyHandle] = std::move(fresh));
    } else {
        auto it = table.open.find(handle);
        if (it == table.open.end()) {
            return statusReply(model.config().unknownStatus);
        }
        if (state == 4) {
            table.open.erase(it);
            WirePacket done;
            done.data.assign(kListHeader, 0);
            return {done};
        }
        replyHandle = handle;
        listing = &it->second;
    }
    size_t room = limit > kListHeader + 4 ? (limit - kListHeader) / 4 : 1;
    size_t n = std::min(room, listing->ids.size() - listing->next);
    bool more = listing->next + n < listing->ids.size();
    WirePacket reply;
    reply.status = more ? 29 : 1;
    appendU16(reply.data, more ? replyHandle : 0);
    appendU8(reply.data, more ? 3 : 1);
    appendU16(reply.data, listing->objectClass);
    appendU8(reply.data, listing->kind);
    appendU32(reply.data, listing->argument1);
    appendU16(reply.data, 0);
    appendU16(reply.data, 0);
    appendU16(reply.data, uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        appendU32(reply.data, listing->ids[listing->next + i]);
    }
    listing->next += n;
    if (!more) {
        table.open.erase(replyHandle);
    }
    return {reply};
}

// An attribute value being sent in parts by GetListElement.
struct ElementTransfer {
    uint32_t object = 0;
    uint16_t attribute = 0;
    std::vector<uint8_t> value;
    size_t next = 0;
};

struct ElementTable {
    std::map<uint16_t, ElementTransfer> open;
    uint16_t lastHandle = 0;
};

constexpr uint16_t kOpGetListElement = 103;
constexpr size_t kElementHeader = 15; // reply bytes before the element data

// GetListElement: u16 continuation, u16 limit, u8 state (1 first, 3 next,
// 4 abort), u8 selector flag, u8 selector length s, s bytes, u32 object,
// u16 attribute, u16 element index. The reply: u16 continuation, u8 state,
// u32 object, four u16 words (attribute, 0, 0, elements in this reply),
// then the data: the attribute's value as one element per reply, cut to the
// limit, status 29 with a non-zero continuation while more is left.
std::vector<WirePacket> listElement(PrinterModel& model, ElementTable& table,
                                    const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() < 7 || p.size() != size_t(15) + p[6]) {
        return statusReply(model.config().unknownStatus);
    }
    uint16_t handle = readU16(p.data());
    size_t limit = readU16(p.data() + 2);
    uint8_t state = p[4];
    size_t at = 7 + p[6];
    ElementTransfer* transfer = nullptr;
    uint16_t replyHandle = 0;
    if (state == 1) {
        ElementTransfer fresh;
        fresh.object = readU32(p.data() + at);
        fresh.attribute = readU16(p.data() + at + 4);
        // An object whose status is forced answers it here as in Get2.
        auto forced = model.config().objectStatus.find(fresh.object);
        if (forced != model.config().objectStatus.end()) {
            return statusReply(forced->second);
        }
        const AttributeStore& store = model.config().attributes;
        auto object = store.find(fresh.object);
        if (object == store.end()) {
            return statusReply(model.config().missingObjectStatus);
        }
        auto value = object->second.find(fresh.attribute);
        if (value == object->second.end()) {
            return statusReply(33);
        }
        fresh.value = value->second;
        do {
            ++table.lastHandle;
        } while (table.lastHandle == 0 || table.open.count(table.lastHandle));
        replyHandle = table.lastHandle;
        transfer = &(table.open[replyHandle] = std::move(fresh));
    } else {
        auto it = table.open.find(handle);
        if (it == table.open.end()) {
            return statusReply(model.config().unknownStatus);
        }
        if (state == 4) {
            WirePacket done;
            appendU16(done.data, 0);
            appendU8(done.data, 4);
            appendU32(done.data, it->second.object);
            done.data.insert(done.data.end(), 8, 0);
            table.open.erase(it);
            return {done};
        }
        replyHandle = handle;
        transfer = &it->second;
    }
    size_t room = limit > kElementHeader ? limit - kElementHeader : 1;
    size_t n = std::min(room, transfer->value.size() - transfer->next);
    bool more = transfer->next + n < transfer->value.size();
    WirePacket reply;
    reply.status = more ? 29 : 1;
    appendU16(reply.data, more ? replyHandle : 0);
    appendU8(reply.data, more ? 3 : 1);
    appendU32(reply.data, transfer->object);
    appendU16(reply.data, transfer->attribute);
    appendU16(reply.data, 0);
    appendU16(reply.data, 0);
    appendU16(reply.data, n > 0 ? 1 : 0);
    reply.data.insert(reply.data.end(), transfer->value.begin() + long(transfer->next),
                      transfer->value.begin() + long(transfer->next + n));
    transfer->next += n;
    if (!more) {
        table.open.erase(replyHandle);
    }
    return {reply};
}

} // namespace

// The 8-byte packed date: A = year << 20 | month << 16 | day << 11 |
// weekday << 8, B = hour << 24 | minute << 16 | milliseconds of the minute.
std::array<uint8_t, 8> packDate(const SimDate& d) {
    uint32_t a = uint32_t(d.year & 0xFFF) << 20 | uint32_t(d.month & 15) << 16 |
                 uint32_t(d.day & 31) << 11 | uint32_t(d.weekday & 7) << 8;
    uint32_t b = uint32_t(d.hour) << 24 | uint32_t(d.minute) << 16 | d.milliseconds;
    std::vector<uint8_t> v;
    appendU32(v, a);
    appendU32(v, b);
    std::array<uint8_t, 8> out{};
    std::copy(v.begin(), v.end(), out.begin());
    return out;
}

// Two printing jobs and two file boxes, one holding a file behind a password.
JobModelState defaultJobState() {
    JobModelState st;
    SimJob poster;
    poster.id = 0x1001;
    poster.name = "Poster A1";
    poster.detailName = "poster-a1.pdf";
    poster.owner = "alice";
    poster.status = 5;
    poster.reason = 1;
    poster.detailCodes = {5, 0x05000000};
    poster.impressions = 3;
    poster.completedImpressions = 1;
    poster.dataSize = 123456;
    poster.clientJobNumber = "C-17";
    poster.time = {2026, 12, 17, 9, 30, 15000, 4};
    poster.values2018 = {1, 2};
    SimDocument first;
    first.id = 0x2001;
    first.mediumType = 7;
    first.sizeId = 42;
    first.width = 6100;
    first.height = 8600;
    first.exCodeType = 1;
    first.exCode = 0x0456;
    first.trayAlias = 201;
    first.trayNumber = 1;
    first.rollWidth = 610;
    first.extendedMediumId = {0, 0, 0, 9, 0, 1, 0, 2, 'M', 'E', 'D', 'I', 'U', 'M', '0', '1'};
    SimDocument second = first;
    second.id = 0x2002;
    second.mediumType = 3;
    poster.documents = {first, second};
    st.jobs.push_back(poster);
    SimJob label;
    label.id = 0x1002;
    label.name = std::string("\0L\0a\0b\0e\0l", 10); // UCS-2
    label.nameCharset = 1000;
    label.owner = "bob";
    label.status = 3;
    label.detailCodes = {0x03010000};
    label.time = {2026, 12, 17, 10, 5, 0, 4};
    st.jobs.push_back(label);
    SimJob stored;
    stored.id = 0x3001;
    stored.fileBox = 0x4002;
    stored.name = "Stored chart";
    stored.owner = "carol";
    stored.status = 7;
    stored.dataSize = 2048;
    stored.dataSizeUnit = 1;
    stored.estimatedTime = 95;
    stored.time = {2026, 12, 16, 14, 0, 0, 3};
    stored.storedTime = {2026, 12, 16, 14, 1, 30000, 3};
    SimDocument page;
    page.id = 0x5001;
    page.mediumType = 2;
    page.sizeId = 8;
    page.width = 2100;
    page.height = 2970;
    page.exCode = 0x0102;
    page.trayAlias = 1;
    page.trayNumber = 2;
    stored.documents = {page};
    st.jobs.push_back(stored);
    st.boxes.push_back({0x4001, 1, "Box1", 3, 0});
    st.boxes.push_back({0x4002, 2, "Locked", 3, 1234});
    st.completion = {9, 0, 0x1000, 3, "Last job", 3, "last.pdf"};
    st.remain = {2, 0, 40, 0, 0, 600, 0};
    return st;
}

// The model's job state.
JobModelState& jobState(PrinterModel& model) {
    return model.config().jobs;
}

// The job with `id`, or null.
SimJob* findJob(JobModelState& state, uint32_t id) {
    auto it = std::find_if(state.jobs.begin(), state.jobs.end(),
                           [id](const SimJob& j) { return j.id == id; });
    return it == state.jobs.end() ? nullptr : &*it;
}

// Rewrites the state's objects in the attribute store.
void publishJobState(PrinterModel& model) {
    JobModelState& st = jobState(model);
    AttributeStore& store = model.config().attributes;
    for (uint32_t id : st.published) {
        store.erase(id);
    }
    st.published.clear();
    auto put = [&](uint32_t id, std::map<uint16_t, std::vector<uint8_t>> values) {
        store[id] = std::move(values);
        st.published.insert(id);
    };
    for (const auto& job : st.jobs) {
        put(job.id, jobAttributes(job));
        for (const auto& d : job.documents) {
            put(d.id, documentAttributes(d));
        }
    }
    for (const auto& box : st.boxes) {
        put(box.id, boxAttributes(box));
    }
    std::vector<uint8_t> remain = u32Value(st.fileBoxRemainSize);
    appendU8(remain, st.fileBoxRemainUnit);
    store[kObjectFileBoxService][kAttrFileBoxRemain] = remain;
}

// Installs this part's answers.
void installJobModel(PrinterModel& model) {
    AttributeStore& store = model.config().attributes;
    // What the printer says it supports, unless a scenario says otherwise.
    store[kObjectJobService].try_emplace(
        kAttrJobSupport,
        supportList({4, 6, 7, 9, 12, 275, 277, 279, 280, 283, 2006, 2007, 2018, 2027}));
    store[kObjectFileBoxService].try_emplace(kAttrFileBoxSupport, supportList({10911}));
    publishJobState(model);

    auto table = std::make_shared<ListingTable>();
    model.onRequest(kOpListObjects2,
                    [table](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
                        return listObjects(m, *table, r);
                    });
    auto elements = std::make_shared<ElementTable>();
    model.onRequest(kOpGetListElement,
                    [elements](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
                        return listElement(m, *elements, r);
                    });
    model.onMethod(kObjectPrinter, kMethodRemainTime, [](PrinterModel& m, const MethodCall& c) {
        const SimRemainTime& t = jobState(m).remain;
        std::vector<uint8_t> r;
        appendU16(r, t.page);
        appendU8(r, t.byte1);
        appendU32(r, t.currentPageTime);
        appendU32(r, t.word2);
        appendU32(r, t.word3);
        appendU32(r, t.job);
        appendU8(r, t.byte2);
        return methodReply(c, r);
    });
    model.onMethod(kObjectPrinter, kMethodJobComplete, [](PrinterModel& m, const MethodCall& c) {
        const SimJobCompletion& j = jobState(m).completion;
        std::vector<uint8_t> r = {j.state};
        appendU16(r, j.reason);
        appendU32(r, j.job);
        std::vector<uint8_t> name = charsetText(j.nameCharset, j.name);
        r.insert(r.end(), name.begin(), name.end());
        std::vector<uint8_t> detail = charsetText(j.detailCharset, j.detail);
        r.insert(r.end(), detail.begin(), detail.end());
        return methodReply(c, r);
    });
}

} // namespace printersim
