// Job lists, documents, files and file boxes read from the simulated
// printer's job model, the reply parser against hand-made replies, and the
// fault scripts: a listing that never ends, counts inside values that claim
// more than the value holds, and an object the printer skips.

#include "DVKCore/lib_hrmpGlueGetsFiles.h"
#include "DVKCore/lib_hrmpGlueJobList.h"
#include "sim_fixture.h"

#include <chrono>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::PrinterModel;
using printersim::ScriptedReply;
using printersim::SimPrinter;
using printersim::WirePacket;

namespace {

// A Pascal string's text.
std::string pascalText(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Appends `width` big-endian bytes of `value`.
void put(Bytes& out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// One attribute entry of a Get2 object: u16 id, u16 length, value.
void appendAttribute(Bytes& out, uint16_t id, const Bytes& value) {
    put(out, id, 2);
    put(out, uint32_t(value.size()), 2);
    out.insert(out.end(), value.begin(), value.end());
}

// A Get2 object record: u32 id, u16 count, the attribute entries.
Bytes object(uint32_t id, const std::vector<std::pair<uint16_t, Bytes>>& attributes) {
    Bytes b;
    put(b, id, 4);
    put(b, uint32_t(attributes.size()), 2);
    for (const auto& [a, v] : attributes) {
        appendAttribute(b, a, v);
    }
    return b;
}

// A u16 charset and a Pascal string.
Bytes charsetText(uint16_t charset, const std::string& s) {
    Bytes b;
    put(b, charset, 2);
    put(b, uint32_t(s.size()), 1);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// A u16 count and u32 values.
Bytes words(size_t declared, const std::vector<uint32_t>& values) {
    Bytes b;
    put(b, uint32_t(declared), 2);
    for (uint32_t w : values) {
        put(b, w, 4);
    }
    return b;
}

class GlueJobs : public linkora_test::GlueSimSession {
protected:
    void TearDown() override {
        GlueSimSession::TearDown();
        Pwl_Mem_DisposeHandle(list_);
    }
    // Fetches the job list into handles_.
    int32_t fetch(uint16_t* count) {
        uint64_t bytes = handles_.size() * 4;
        return glue_hrmpGetJobListToBuf(session_, handles_.data(), &bytes, count);
    }
    Pwl_Mem_Handle list_ = Pwl_Mem_NewHandle(8);
    std::vector<uint32_t> handles_ = std::vector<uint32_t>(1024);
};

} // namespace

TEST_F(GlueJobs, JobListWithDocumentsFromThePrinter) {
    ASSERT_NO_FATAL_FAILURE(open(2));
    uint16_t count = 0;
    ASSERT_EQ(fetch(&count), 0);
    ASSERT_EQ(count, 2); // the stored file is not a printing job
    EXPECT_EQ(handles_[0], 0x1001u);
    EXPECT_EQ(handles_[1], 0x1002u);

    uint8_t name[33], detail[256], owner[33], client[33], clientId[64];
    uint32_t nameCharset = 0, detailCode = 0;
    uint8_t status = 0;
    int16_t time[7];
    ASSERT_EQ(glue_hrmpGetJobAttrFromBuf(session_, 0x1001, name, &nameCharset, detail, nullptr,
                                         owner, nullptr, &status, nullptr, nullptr, &detailCode,
                                         nullptr, nullptr, nullptr, time, client, clientId),
              0);
    EXPECT_EQ(pascalText(name), "Poster A1");
    EXPECT_EQ(nameCharset, 3u);
    EXPECT_EQ(pascalText(detail), "poster-a1.pdf");
    EXPECT_EQ(pascalText(owner), "alice");
    EXPECT_EQ(status, 5);
    EXPECT_EQ(detailCode, 5u); // 0x05000000 is above the limit
    EXPECT_EQ(pascalText(client), "C-17");
    EXPECT_EQ(time[0], 2026);
    const GlueJobAttr* poster = search_JobAttrDataFromBuf(session_->jobList, 0x1001);
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->values2027[0], 0x2001u);
    EXPECT_EQ(poster->values2027[1], 0x2002u);
    EXPECT_EQ(poster->values2027[2], 0u);
    // A name in UCS-2 keeps its bytes and its character set.
    ASSERT_EQ(glue_hrmpGetJobAttrFromBuf(session_, 0x1002, name, &nameCharset, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(nameCharset, 1000u);
    EXPECT_EQ(pascalText(name), std::string("\0L\0a\0b\0e\0l", 10));
    EXPECT_EQ(glue_hrmpGetJobAttrFromBuf(session_, 0x7777, name, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr),
              8);

    // The documents of the job, and what they say about the medium.
    int32_t documents = 0;
    ASSERT_EQ(glue_hrmpGetWQDDocumentList(session_, 0x1001, list_, &documents), 0);
    ASSERT_EQ(documents, 2);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(list_->block)[1], 0x2002u);
    Pwl_Mem_Handle codes = Pwl_Mem_NewHandle(0);
    GlueJobMediumMismatch m;
    m.statusCodes = codes;
    ASSERT_EQ(glue_hrmpGetWQDJobMediumMismatch(session_, 0x1001, 0x2001, &m, 0xFF), 0);
    EXPECT_EQ(m.statusCodeCount, 2);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(codes->block)[1], 0x05000000u);
    EXPECT_EQ(m.mediumType, 7);
    EXPECT_EQ(m.sizeId, 42);
    EXPECT_EQ(m.width, 6100u);
    EXPECT_EQ(m.height, 8600u);
    EXPECT_EQ(m.exCodeType, 1);
    EXPECT_EQ(m.exCode, 0x0456);
    EXPECT_EQ(m.rollWidth, 610);
    Pwl_Mem_DisposeHandle(codes);
    GlueExtendedMediumId id;
    ASSERT_EQ(glue_hrmpGetExtendedMediumID(session_, 0x2001, &id), 0);
    EXPECT_EQ(id.a, 9u);
    EXPECT_EQ(id.b, 1);
    EXPECT_EQ(id.c, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id.rest), 8), "MEDIUM01");

    // Without a request, the chain already held answers; after disposal
    // nothing is held.
    printer_->clearEvents();
    uint64_t bytes = 8;
    ASSERT_EQ(glue_hrmpGetJobListToBuf_NotComm(session_, handles_.data(), &bytes, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(linkora_test::nothingExecuted(*printer_));
    bytes = 4; // too small for two handles: the chain goes
    EXPECT_EQ(glue_hrmpGetJobListToBuf_NotComm(session_, handles_.data(), &bytes, &count), 15851);
    EXPECT_EQ(session_->jobList, nullptr);
}

TEST_F(GlueJobs, ManyJobsAreListedInPartsAndAskedWithinTheSendBuffer) {
    PrinterConfig c;
    c.model.jobs.jobs.clear();
    for (uint32_t i = 0; i < 300; ++i) {
        printersim::SimJob j;
        j.id = 0x10000 + i;
        j.name = "job " + std::to_string(i);
        c.model.jobs.jobs.push_back(j);
    }
    ASSERT_NO_FATAL_FAILURE(open(3, c));
    uint16_t count = 0;
    ASSERT_EQ(fetch(&count), 0);
    ASSERT_EQ(count, 300);
    EXPECT_EQ(handles_[299], 0x10000u + 299);
    EXPECT_GT(printer_->requests(114).size(), 2u); // continued listing
    for (const auto& r : printer_->requests(102)) {
        EXPECT_LE(r.size(), 512u);
    }
    const GlueJobAttr* last = search_JobAttrDataFromBuf(session_->jobList, 0x10000 + 299);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(pascalText(last->name), "job 299");
}

TEST_F(GlueJobs, ReplyParserBoundsEveryRead) {
    Bytes longName = charsetText(3, std::string(40, 'N'));
    std::vector<uint32_t> sixteen(16, 7);
    Bytes reply = object(1, {{4, longName},
                             {2018, words(16, sixteen)},
                             {2027, words(2, {11, 12})},
                             {283, {5, 1, 0, 2, 0x05, 0, 0, 0, 0, 0, 0, 5}}});
    Bytes second = object(2, {{4, charsetText(3, "")},
                              {283, {3, 0, 0, 255, 0, 0, 0, 9}}, // 255 codes declared, 1 held
                              {2027, words(10, {1})}});          // 10 declared, 1 held
    reply.insert(reply.end(), second.begin(), second.end());
    GlueJobAttr* head = nullptr;
    ASSERT_EQ(get_JobAttrList_FromGet2(reply.data(), reply.size(), 2, &head), 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->name[0], 32);       // cut to the field
    EXPECT_EQ(head->values2018[0], 0u); // 16 values: left empty
    EXPECT_EQ(head->values2027[1], 12u);
    EXPECT_EQ(head->detailCode, 5u);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->name[0], 0);
    EXPECT_EQ(head->next->detailCode, 9u);
    EXPECT_EQ(head->next->values2027[0], 0u);
    dispose_JobAttrList(&head);

    // Every cut of the reply is refused with nothing kept, never read past.
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        Bytes shorter(reply.begin(), reply.begin() + long(reply.size() - cut));
        GlueJobAttr* chain = nullptr;
        int32_t rc = get_JobAttrList_FromGet2(shorter.data(), shorter.size(), 2, &chain);
        EXPECT_EQ(rc, 2) << cut;
        EXPECT_EQ(chain, nullptr) << cut;
    }
}

TEST_F(GlueJobs, ListingThatNeverEndsIsGivenUpWithinTheBudget) {
    PrinterConfig c;
    // Every ListObjects2 answers "more to come" with one id and a handle.
    Bytes part = {0, 7, 3, 0, 201, 22, 0, 0, 1, 0xF5, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0x01};
    c.model.replies.push_back(ScriptedReply{114, {}, {WirePacket{29, false, part}}});
    ASSERT_NO_FATAL_FAILURE(open(4, c));
    auto start = std::chrono::steady_clock::now();
    uint16_t count = 9;
    EXPECT_EQ(fetch(&count), 27);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(session_->jobList, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The last request aborts the listing.
    auto sent = printer_->requests(114);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[20 + 4], 4);
}

TEST_F(GlueJobs, FileBoxesWithFilesAndAPassword) {
    ASSERT_NO_FATAL_FAILURE(open(5));
    uint64_t boxes = 0;
    ASSERT_EQ(glue_hrmpGetFileBoxList(session_, 1, list_, &boxes), 0);
    ASSERT_EQ(boxes, 2u);
    GlueFileBoxRecord open, locked;
    ASSERT_EQ(glue_hrmpGetFileBoxInfo(list_, 0, &open), 0);
    ASSERT_EQ(glue_hrmpGetFileBoxInfo(list_, 1, &locked), 0);
    EXPECT_EQ(glue_hrmpGetFileBoxInfo(list_, 2, &locked), 15850);
    EXPECT_EQ(open.number, 1u);
    EXPECT_EQ(pascalText(open.name), "Box1");
    EXPECT_EQ(open.hasPassword, 0);
    EXPECT_EQ(open.listingRefused, 0u);
    EXPECT_EQ(locked.handle, 0x4002u);
    EXPECT_EQ(locked.hasPassword, 1);
    EXPECT_EQ(locked.fileCount, 0u); // listed without the password: refused
    EXPECT_EQ(locked.listingRefused, 1u);

    // The wrong password is refused; the right one lists the stored file.
    uint32_t files = 0, flags = 0;
    EXPECT_EQ(glue_hrmpGetFileList(session_, 0x4002, 1, list_, &files, 0, &flags), 30);
    ASSERT_EQ(
        glue_hrmpGetFileList(session_, 0x4002, 1234, list_, &files, kFileListEstimatedTime, &flags),
        0);
    ASSERT_EQ(files, 1u);
    EXPECT_EQ(flags, 0u);
    GlueFileRecord f;
    ASSERT_EQ(glue_hrmpGetFileInfo(list_, 0, &f), 0);
    EXPECT_EQ(glue_hrmpGetFileInfo(list_, 1, &f), 15850);
    EXPECT_EQ(f.handle, 0x3001u);
    EXPECT_EQ(pascalText(f.name), "Stored chart");
    EXPECT_EQ(pascalText(f.owner), "carol");
    EXPECT_EQ(f.status, 7);
    EXPECT_EQ(f.dataSize, 2048u);
    EXPECT_EQ(f.dataSizeUnit, 1u);
    EXPECT_EQ(f.estimatedTime, 95u);
    EXPECT_EQ(f.storedTime[4], 1);  // minute, the printer's time
    EXPECT_EQ(f.storedTime[5], 30); // seconds from the milliseconds
    EXPECT_EQ(f.mediumWidth, 2100u);
    EXPECT_EQ(f.mediumExCode, 0x0102);
    EXPECT_EQ(f.trayAlias, 1);
    EXPECT_EQ(f.trayNumber, 2);

    int32_t a = 0, b = 0;
    ASSERT_EQ(glue_hrmpGetFileBoxSize(session_, 10650, &a, &b), 0);
    EXPECT_EQ(a, 0x00100000);
    EXPECT_EQ(b, 1);
}

TEST_F(GlueJobs, AFileThePrinterSkipsDoesNotShiftTheOthers) {
    PrinterConfig c;
    auto& st = c.model.jobs;
    st.jobs.clear();
    for (uint32_t i = 1; i <= 3; ++i) {
        printersim::SimJob j;
        j.id = 0x6000 + i;
        j.fileBox = 0x4001;
        j.name = "file " + std::to_string(i); // no estimated time anywhere
        st.jobs.push_back(j);
    }
    c.model.objectStatus[0x6002] = 33; // the middle file answers nothing
    ASSERT_NO_FATAL_FAILURE(open(6, c));
    uint32_t files = 0, flags = 0;
    ASSERT_EQ(
        glue_hrmpGetFileList(session_, 0x4001, 0, list_, &files, kFileListEstimatedTime, &flags),
        0);
    ASSERT_EQ(files, 3u);
    EXPECT_EQ(flags, kFileListEstimatedTime); // asked, answered for no file
    GlueFileRecord r[3];
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(glue_hrmpGetFileInfo(list_, i, &r[i]), 0);
    }
    EXPECT_EQ(pascalText(r[0].name), "file 1");
    EXPECT_EQ(r[1].handle, 0x6002u);
    EXPECT_EQ(r[1].name[0], 0);
    EXPECT_EQ(pascalText(r[2].name), "file 3");
}

TEST_F(GlueJobs, LongAttributeReadInPartsByGetListElement) {
    PrinterConfig c;
    printersim::SimJob j;
    j.id = 0x7001;
    for (uint32_t i = 0; i < 200; ++i) {
        j.values2018.push_back(i + 1);
    }
    c.model.jobs.jobs = {j};
    ASSERT_NO_FATAL_FAILURE(open(7, c));
    uint64_t size = 0;
    uint16_t elements = 0;
    ASSERT_EQ(glue_hrmpGetListElement(session_, 0x7001, 2018, list_, &size, &elements), 0);
    ASSERT_EQ(size, 2u + 4 * 200);
    EXPECT_EQ(elements, 2); // two replies of one part each
    EXPECT_EQ(list_->block[0], 0);
    EXPECT_EQ(list_->block[1], 200);
    EXPECT_EQ(list_->block[size - 1], 200); // the last value, whole
    EXPECT_EQ(printer_->requests(103).size(), 2u);
    // An attribute the object does not have is the printer's "no such" status.
    EXPECT_EQ(glue_hrmpGetListElement(session_, 0x7001, 9999, list_, &size, &elements), 33);
}
