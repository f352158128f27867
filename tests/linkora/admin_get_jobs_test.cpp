// The get groups for calibration, measurement mode, jobs, file boxes and
// administration, asked through AdminGetInfo of the simulated printer's jobs,
// documents and file boxes: nested job and file lists, passwords, incomplete
// inputs, a multi-packet resource and the fault scripts.

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminKeys.h"
#include "DVKCore/lib_hrmpGlueJobList.h"
#include "sim_fixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::ScriptedReply;
using printersim::SimPrinter;
using printersim::WirePacket;

namespace {

namespace pl = orv::pl;

// A ticket released at the end of the scope.
struct Ticket {
    // Owned by this object: created in the constructor and disposed in the destructor, also when a
    // failed ASSERT leaves the test early.
    TktLibTicket* t = nullptr;
    Ticket() { TktLibCreateTicket(&t); }
    ~Ticket() { TktLibDisposeTicket(t); }
    // Lets a Ticket be passed straight to functions that take a raw ticket pointer. The pointer is
    // borrowed and must not be used after the Ticket's scope ends.
    operator TktLibTicket*() const { return t; }
};

// A number answer, or a marker when absent.
int64_t number(TktLibTicket* t, const char* key) {
    // The marker lies outside the 32-bit range, so it cannot be mistaken for a real answer. A null
    // ticket also gives the marker, which lets callers pass the result of nested() without
    // checking it first.
    int32_t v = 0;
    return t && TktLibGetSInt32(t, key, &v) == kTktLibNoErr ? v : INT64_MIN;
}

// The bytes of a data answer, or "<absent>".
std::string bytes(TktLibTicket* t, const char* key) {
    TktLibData* d = nullptr;
    if (!t || TktLibGetCFData(t, key, &d) != kTktLibNoErr) {
        return "<absent>";
    }
    // Copies by range rather than as a C string, so zero bytes inside the data survive.
    return std::string(d->vector().begin(), d->vector().end());
}

// The elements of an array answer as text (numbers in decimal, data as
// their bytes); empty when absent.
std::vector<std::string> elements(TktLibTicket* t, const char* key) {
    std::vector<std::string> out;
    TktLibArray* a = nullptr;
    if (!t || TktLibGetCFArray(t, key, &a) != kTktLibNoErr) {
        return out;
    }
    // An element of any other type becomes "?" instead of being skipped, so positions still match
    // those of the parallel arrays. Since an absent key and an empty array both give an empty
    // vector, tests that care about the difference look the array up themselves.
    for (const auto& item : a->items()) {
        if (const auto* n = pl::as<pl::Integer>(item.get())) {
            out.push_back(std::to_string(n->value()));
        } else if (const auto* d = pl::as<pl::Data>(item.get())) {
            out.emplace_back(d->vector().begin(), d->vector().end());
        } else {
            out.push_back("?");
        }
    }
    return out;
}

// A nested ticket of the response, or null.
TktLibTicket* nested(TktLibTicket* t, const char* key) {
    TktLibTicket* n = nullptr;
    return TktLibGetTicket(t, key, &n) == kTktLibNoErr ? n : nullptr;
}

// Puts a nested ticket holding array placeholders under `key`.
void askNested(TktLibTicket* request, const char* key, std::vector<const char*> arrays,
               std::vector<const char*> numbers = {}) {
    // The attributes carry a type but no value; they mark what is wanted. This ticket is disposed
    // on return, so the request has to stay usable without it once the nested ticket is set.
    Ticket inner;
    for (const char* a : arrays) {
        TktLibSetAttribute(inner, a, kTktLibTypeSInt32Array);
    }
    for (const char* n : numbers) {
        TktLibSetAttribute(inner, n, kTktLibTypeSInt32);
    }
    TktLibSetTicket(request, key, inner);
}

// Stores an array of numbers.
void putNumbers(TktLibTicket* t, const char* key, std::vector<int32_t> values) {
    // An empty vector's data() may be null, so a dummy address is passed together with a count of
    // 0. No element is read from it.
    int32_t none = 0;
    TktLibArray* a =
        CreateNumberArray(values.empty() ? &none : values.data(), int32_t(values.size()));
    TktLibSetCFArray(t, key, a);
    // Gives up this function's own reference after storing; what the ticket holds is no longer its
    // concern.
    a->release();
}

class AdminGetJobs : public linkora_test::GlueSimSession {};

} // namespace

// Asks for the cached list and the fetched list in one request, then for the cached one alone. The
// first cached answer is 0 because it is worked out before the fetch; the second finds what that
// fetch left in the session.
TEST_F(AdminGetJobs, JobListsFetchedAndFromTheChainHeld) {
    ASSERT_NO_FATAL_FAILURE(open(2));
    Ticket request, response;
    askNested(request, ADMIN_KEY("JobListNotComm"), {}, {ADMIN_KEY("JobHandleCount")});
    askNested(request, ADMIN_KEY("JobList"),
              {ADMIN_KEY("JobName"), ADMIN_KEY("JobDetailName"), ADMIN_KEY("JobStatus"),
               ADMIN_KEY("JobNameByData")},
              {ADMIN_KEY("JobHandleCount")});
    ASSERT_EQ(AdminGetInfo(session_, request, response), 0);
    // The cached list runs first: nothing fetched yet on this session.
    EXPECT_EQ(number(nested(response, ADMIN_KEY("JobListNotComm")), ADMIN_KEY("JobHandleCount")),
              0);
    TktLibTicket* jobs = nested(response, ADMIN_KEY("JobList"));
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(number(jobs, ADMIN_KEY("JobHandleCount")), 2);
    // A name whose text starts with a zero byte (UCS-2) reads as empty:
    // "UNKNOWN", while its bytes keep the name.
    EXPECT_EQ(elements(jobs, ADMIN_KEY("JobName")),
              (std::vector<std::string>{"Poster A1", "UNKNOWN"}));
    // The explicit length of 10 is needed because the text starts with a zero byte; without it the
    // string would end up empty. Five characters of two bytes each make up the 10.
    EXPECT_EQ(elements(jobs, ADMIN_KEY("JobNameByData"))[1], std::string("\0L\0a\0b\0e\0l", 10));
    // Asking for the name also answers its character set.
    EXPECT_EQ(elements(jobs, ADMIN_KEY("JobNameCode")), (std::vector<std::string>{"3", "1000"}));
    EXPECT_EQ(elements(jobs, ADMIN_KEY("JobDetailName")),
              (std::vector<std::string>{"poster-a1.pdf", "UNKNOWN"}));
    EXPECT_EQ(elements(jobs, ADMIN_KEY("JobStatus")), (std::vector<std::string>{"5", "3"}));
    // JobOwner was not asked for, and its absence shows that placeholders decide which arrays are
    // answered.
    EXPECT_TRUE(elements(jobs, ADMIN_KEY("JobOwner")).empty());

    // A second request answers the cached list without asking the printer.
    Ticket again, answer;
    askNested(again, ADMIN_KEY("JobListNotComm"), {ADMIN_KEY("JobHandle")});
    // Forgets the traffic of the first request, so the check at the end looks at this one alone.
    printer_->clearEvents();
    ASSERT_EQ(AdminGetInfo(session_, again, answer), 0);
    // The handles are 0x1001 and 0x1002 in decimal, in the order the printer listed them.
    EXPECT_EQ(elements(nested(answer, ADMIN_KEY("JobListNotComm")), ADMIN_KEY("JobHandle")),
              (std::vector<std::string>{"4097", "4098"}));
    EXPECT_TRUE(linkora_test::nothingExecuted(*printer_));
}

// One request lists the boxes and also the files of one locked box. The box handle and its
// password are inputs at the top level of the request, not inside the nested file list.
TEST_F(AdminGetJobs, FileBoxesAndTheFilesOfALockedBox) {
    ASSERT_NO_FATAL_FAILURE(open(3));
    Ticket request, response;
    askNested(request, ADMIN_KEY("FileBoxList"),
              {ADMIN_KEY("FileBoxName"), ADMIN_KEY("FileBoxNameByData"),
               ADMIN_KEY("FileBoxHasPassword"), ADMIN_KEY("FileBoxHasFiles")},
              {ADMIN_KEY("FileBoxListCount")});
    askNested(request, ADMIN_KEY("FileList"),
              {ADMIN_KEY("JobName"), ADMIN_KEY("JobDataSize"), ADMIN_KEY("MediumSizeID")});
    putNumbers(request, ADMIN_KEY("FileBoxHandle"), {0x4002});
    putNumbers(request, ADMIN_KEY("FileBoxPassword"), {1234});
    ASSERT_EQ(AdminGetInfo(session_, request, response), 0);

    TktLibTicket* boxes = nested(response, ADMIN_KEY("FileBoxList"));
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(number(boxes, ADMIN_KEY("FileBoxListCount")), 2);
    // The name with its length byte, and its bytes alone.
    EXPECT_EQ(elements(boxes, ADMIN_KEY("FileBoxName"))[0], "\x04"
                                                            "Box1");
    EXPECT_EQ(elements(boxes, ADMIN_KEY("FileBoxNameByData"))[0], "Box1");
    // As with job names, the character set comes along with the name although no placeholder asks
    // for it, one entry per box.
    EXPECT_EQ(elements(boxes, ADMIN_KEY("FileBoxNameCode")), (std::vector<std::string>{"3", "3"}));
    EXPECT_EQ(elements(boxes, ADMIN_KEY("FileBoxHasPassword")),
              (std::vector<std::string>{"0", "1"}));

    TktLibTicket* files = nested(response, ADMIN_KEY("FileList"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(number(files, ADMIN_KEY("JobHandleCount")), 1);
    // 16386 is 0x4002, the box from the request. It is answered beside each file without being
    // asked for, and so is the file count above.
    EXPECT_EQ(elements(files, ADMIN_KEY("FileBoxHandle")), (std::vector<std::string>{"16386"}));
    EXPECT_EQ(elements(files, ADMIN_KEY("JobName")), (std::vector<std::string>{"Stored chart"}));
    EXPECT_EQ(elements(files, ADMIN_KEY("JobNameCode")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(elements(files, ADMIN_KEY("JobDataSize")), (std::vector<std::string>{"2048"}));
    // The unit comes along with the size, and the width below comes along with the medium size id;
    // neither has a placeholder of its own.
    EXPECT_EQ(elements(files, ADMIN_KEY("JobDataSizeUnit")), (std::vector<std::string>{"1"}));
    EXPECT_EQ(elements(files, ADMIN_KEY("MediumSizeWidth")), (std::vector<std::string>{"2100"}));
    // The password never comes back in the answer.
    EXPECT_FALSE(files->contains(ADMIN_KEY("FileBoxPassword")));
    EXPECT_FALSE(response.t->contains(ADMIN_KEY("FileBoxPassword")));
}

// Separates three endings. An empty box succeeds with a count of 0, a refused password gives its
// own error, and a box array without elements is rejected as a faulty ticket. In the two error
// cases there is no file list at all.
TEST_F(AdminGetJobs, FileListOutcomes) {
    ASSERT_NO_FATAL_FAILURE(open(4));
    struct Row {
        const char* name;
        std::vector<int32_t> box;
        std::vector<int32_t> password;
        int32_t result;
        int64_t count; // INT64_MIN: no "FileList" answered
    } rows[] = {
        {"empty box", {0x4001}, {}, 0, 0},
        {"wrong password", {0x4002}, {99}, kCoreErrFileListRefused, INT64_MIN},
        {"empty box array", {}, {}, kCoreErrTicket, INT64_MIN},
    };
    for (const Row& r : rows) {
        Ticket request, response;
        askNested(request, ADMIN_KEY("FileList"), {ADMIN_KEY("JobName")});
        putNumbers(request, ADMIN_KEY("FileBoxHandle"), r.box);
        // Leaves the password key out entirely when the row has none, which is a different input
        // from an empty array.
        if (!r.password.empty()) {
            putNumbers(request, ADMIN_KEY("FileBoxPassword"), r.password);
        }
        EXPECT_EQ(AdminGetInfo(session_, request, response), r.result) << r.name;
        // On the error rows this is null, and number() turns that into INT64_MIN, the count those
        // rows expect.
        TktLibTicket* files = nested(response, ADMIN_KEY("FileList"));
        EXPECT_EQ(number(files, ADMIN_KEY("JobHandleCount")), r.count) << r.name;
        if (files) { // only the count: no arrays were answered
            EXPECT_FALSE(files->contains(ADMIN_KEY("FileBoxHandle"))) << r.name;
        }
    }
}

TEST_F(AdminGetJobs, DocumentKeysMediumCheckAndInputs) {
    ASSERT_NO_FATAL_FAILURE(open(5));
    {
        // "DocumentHandle" for the medium check also answers the extended id.
        Ticket request, response;
        // Handles given as plain values are inputs, while the attributes below are placeholders to
        // be answered. Both kinds sit side by side in the same request ticket.
        TktLibSetSInt32(request, ADMIN_KEY("JobHandle"), 0x1001);
        TktLibSetSInt32(request, ADMIN_KEY("DocumentHandle"), 0x2001);
        TktLibSetAttribute(request, ADMIN_KEY("JobMediumType"), kTktLibTypeSInt32);
        TktLibSetAttribute(request, ADMIN_KEY("JobRollWidth"), kTktLibTypeSInt32);
        TktLibSetAttribute(request, ADMIN_KEY("JobStatusCodeList"), kTktLibTypeSInt32Array);
        TktLibSetAttribute(request, ADMIN_KEY("DocumentHandleList"), kTktLibTypeSInt32Array);
        ASSERT_EQ(AdminGetInfo(session_, request, response), 0);
        EXPECT_EQ(number(response, ADMIN_KEY("JobMediumType")), 7);
        EXPECT_EQ(number(response, ADMIN_KEY("JobRollWidth")), 610);
        // The first element is the job's state and the rest are detail codes; 83886080 is
        // 0x05000000, so this job has one detail code.
        EXPECT_EQ(elements(response, ADMIN_KEY("JobStatusCodeList")),
                  (std::vector<std::string>{"5", "83886080"}));
        EXPECT_EQ(number(response, ADMIN_KEY("JobMediumExCodeStr")), INT64_MIN); // not asked
        std::string id = bytes(response, ADMIN_KEY("ExtendedMediumID"));
        // Guards the substr below, which throws when the start lies beyond the end. It also
        // catches an absent answer, since "<absent>" has 8 characters and not 16.
        ASSERT_EQ(id.size(), 16u);
        EXPECT_EQ(id.substr(8), "MEDIUM01");
        EXPECT_EQ(elements(response, ADMIN_KEY("DocumentHandleList")),
                  (std::vector<std::string>{"8193", "8194"}));
    }
    {
        // Two of the three calibration-information inputs end the request
        // with 1; what earlier groups stored stays.
        Ticket request, response;
        // Belongs to a group handled before the calibration one, so its answer shows that an error
        // later in the request does not discard what is already stored.
        TktLibSetAttribute(request, ADMIN_KEY("ProtocolName"), kTktLibTypeCString);
        TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2Mode"), 1);
        // The third input, the panel language, is left out on purpose. The group needs all three,
        // and the check below shows that nothing was sent for it.
        TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2MediumTypeEx"), 2);
        printer_->clearEvents();
        EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreErrParam);
        EXPECT_EQ(bytes(response, ADMIN_KEY("ProtocolName")), "HRMPv2.0");
        EXPECT_EQ(printer_->requests(29).size(), 0u);
    }
    {
        // "AcquireResource" without its handle: 1 as well.
        Ticket request, response;
        TktLibSetAttribute(request, ADMIN_KEY("AcquireResource"), kTktLibTypeData);
        EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreErrParam);
    }
}

TEST_F(AdminGetJobs, ResourceInSeveralPacketsAndJobProgress) {
    PrinterConfig c;
    // Larger than the 1024 given with the resource, so the answer has to be joined from several
    // parts: 1024, 1024 and 952 bytes.
    Bytes resource(3000);
    for (size_t i = 0; i < resource.size(); ++i) {
        // The cast keeps the low 8 bits, so the pattern wraps: index 37 gives 259, stored as 3.
        // Neighbouring bytes differ, which makes a lost or doubled byte at a seam visible in the
        // comparison.
        resource[i] = uint8_t(i * 7);
    }
    c.model.resources.push_back({0x100000, resource, 1024});
    // The configuration has to be complete by now, because the printer is started from it here.
    ASSERT_NO_FATAL_FAILURE(open(6, c));
    Ticket request, response;
    TktLibSetSInt32(request, ADMIN_KEY("AcquireResourceHandle"), 0x100000);
    TktLibSetAttribute(request, ADMIN_KEY("AcquireResource"), kTktLibTypeData);
    TktLibSetAttribute(request, ADMIN_KEY("PrintRemainTimeCurrentPageTime"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("WQDJobCompleteInfoState"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("WQDJobCompleteInfoJobNameByData"), kTktLibTypeData);
    ASSERT_EQ(AdminGetInfo(session_, request, response), 0);
    EXPECT_EQ(bytes(response, ADMIN_KEY("AcquireResource")),
              std::string(resource.begin(), resource.end()));
    EXPECT_EQ(number(response, ADMIN_KEY("PrintRemainTimeCurrentPageTime")), 40);
    // Its neighbour, the page time, was asked for and this was not, so a group that is fetched
    // still answers just the requested keys.
    EXPECT_EQ(number(response, ADMIN_KEY("PrintRemainTimePage")), INT64_MIN);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDJobCompleteInfoState")), 9);
    EXPECT_EQ(bytes(response, ADMIN_KEY("WQDJobCompleteInfoJobNameByData")), "Last job");
}

TEST_F(AdminGetJobs, FaultScriptsEndWithinTheBudget) {
    PrinterConfig c;
    // A job listing that never ends, and a job whose state declares 255
    // detail codes while holding one.
    Bytes part = {0, 7, 3, 0, 201, 22, 0, 0, 1, 0xF5, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0x01};
    // With no match bytes, this reply serves a 114 request whatever its input. Asking for the
    // continuation brings the same part again, so the listing can end only by the caller giving
    // up.
    c.model.replies.push_back(ScriptedReply{114, {}, {WirePacket{29, false, part}}});
    ASSERT_NO_FATAL_FAILURE(open(7, c));
    // Changes the job in the printer that is already running. 255 codes of four bytes would take
    // 1020 bytes, while the value holds four after its header, so trusting the count would read
    // far past the end.
    printer_->withModel([](printersim::PrinterModel& m) {
        m.config().attributes[0x1001][283] = {5, 0, 0, 255, 0, 0, 0, 5};
    });
    auto start = std::chrono::steady_clock::now();
    Ticket request, response;
    askNested(request, ADMIN_KEY("JobList"), {ADMIN_KEY("JobHandle")});
    TktLibSetSInt32(request, ADMIN_KEY("JobHandle"), 0x1001);
    TktLibSetAttribute(request, ADMIN_KEY("JobStatusCodeList"), kTktLibTypeSInt32Array);
    // Added so that something is still asked after the two faulty groups. The request as a whole
    // has to finish with 0.
    TktLibSetAttribute(request, ADMIN_KEY("WQDTestPrint2Status"), kTktLibTypeSInt32);
    // The listing is given up and left unanswered, the over-long count is
    // refused without reading past the value, and the request goes on.
    EXPECT_EQ(AdminGetInfo(session_, request, response), 0);
    // A steady clock is not moved by changes to the system time, so the limit measures real
    // waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(response.t->contains(ADMIN_KEY("JobList")));
    EXPECT_FALSE(response.t->contains(ADMIN_KEY("JobStatusCodeList")));
    // An abandoned listing must not stay in the session, or a later request for the cached list
    // would answer a partial one.
    EXPECT_EQ(session_->jobList, nullptr);
}

namespace {

// A scripted answer of method `method` on object 601 to a request whose
// input begins with `input`.
ScriptedReply method(uint16_t method, Bytes input, Bytes result) {
    // The bytes are big-endian: 0x0259 is 601, and method 16418 is 0x4022, sent as 0x40 and 0x22.
    Bytes match = {0, 0, 2, 0x59, uint8_t(method >> 8), uint8_t(method)};
    // Copied before the input is appended. The match needs the input to tell requests apart, while
    // the reply carries the object and method followed directly by the result. Swapping the two
    // steps would put the input into every reply.
    Bytes data = match;
    match.insert(match.end(), input.begin(), input.end());
    data.insert(data.end(), result.begin(), result.end());
    return {29, match, {WirePacket{1, false, data}}};
}

// Asks for number placeholders and returns the response.
void askNumbers(TktLibTicket* request, std::initializer_list<const char*> keys) {
    // For keys at the top level of a request; askNested is the counterpart for keys inside a
    // nested ticket.
    for (const char* k : keys) {
        TktLibSetAttribute(request, k, kTktLibTypeSInt32);
    }
}

} // namespace

// Scripts one reply per method and asks for all of them in a single request, so a group that upset
// the next one would show. The replies hold distinctive values, and the checks below trace each
// one back to its bytes.
TEST_F(AdminGetJobs, MethodGroupsAnswerFromTheirReplies) {
    PrinterConfig c;
    // Measurement mode on (link 1): result 1, port 9100.
    c.model.replies.push_back(method(16418, {1, 1, 1}, {0, 0, 0, 1, 1, 0x23, 0x8C, 0}));
    // Calibration list of three entries.
    Bytes list = {2, 3};
    // Appends three entries of 14 bytes to the two leading bytes, mode 2 and count 3, for 44 bytes
    // in all. In the packed date the first 12 bits, 0x7EA, are the year 2026 and the next 4 bits,
    // 0xC, are month 12. The entries differ in id, type and medium, so a wrong stride would mix
    // them up.
    for (uint8_t i = 1; i <= 3; ++i) {
        // id, type, medium 0x01nn, calibrated, packed date 2026-12-17
        // 09:30, mode 4.
        Bytes e = {i, uint8_t(10 + i), 0x01, i, 1, 0x7E, 0xAC, 0x88, 0x00, 9, 30, 0, 0, 4};
        list.insert(list.end(), e.begin(), e.end());
    }
    c.model.replies.push_back(method(16403, {1, 0}, list));
    // The reply repeats the two input bytes before its own fields, as several of the following
    // ones do. The adjust value 5 and the result 1 come after them.
    c.model.replies.push_back(method(16438, {1, 2}, {1, 2, 0, 0, 5, 1}));
    // The threshold is two bytes, high byte first: 0x00 and 0x20 give the 32 checked below. The 1
    // before it is the delta E type.
    c.model.replies.push_back(method(16440, {2}, {2, 1, 0x00, 0x20, 1}));
    c.model.replies.push_back(
        method(16441, {2}, {2, 3, 0x01, 0x34, 0x5E, 0x6B, 0, 0, 0x0E, 0x10, 1, 0}));
    // This method is scripted twice and told apart by its first input byte: 145 is answered with
    // status 3 and progress 50, 142 with status 7. Both requests have to carry the right byte to
    // get their own values.
    c.model.replies.push_back(method(16419, {145, 0}, {145, 0, 3, 50}));
    c.model.replies.push_back(method(16419, {142, 0}, {142, 0, 7, 0}));
    c.model.replies.push_back(method(16445, {}, {1}));
    c.model.replies.push_back(method(16447, {2}, {2, 1, 0}));
    c.model.replies.push_back(method(16451, {1, 4}, {1, 4, 77}));
    // Calibration information 2: present, panel name, a few fields.
    Bytes info(83, 0);
    info[2] = 0x11; // common calibration media
    info[4] = 1;    // present
    info[9] = 3;    // LCD name code
    std::string panel = "Glossy Paper";
    // The name field starts at byte 10 and is 40 bytes long, which is why the next field is set at
    // byte 50. The bytes left over stay zero and end the text.
    std::copy(panel.begin(), panel.end(), info.begin() + 10);
    info[50] = 6;    // calibration type
    // For 42 to come back, this must be the least significant byte of its field; a value set at
    // the wrong end would give a much larger number.
    info[54] = 0x2A; // calibration date 42
    info[79] = 150;  // delta E threshold
    info[82] = 2;    // dot count state
    // The match runs from mode 1 at the front to medium type 8 at the end, so the reply is found
    // only if the inputs from the request are packed in that layout.
    c.model.replies.push_back(method(16439, {1, 0, 0, 0, 1, 0, 8}, info));
    ASSERT_NO_FATAL_FAILURE(open(8, c));

    Ticket request, response;
    // Deliberately empty. With no placeholders inside, the calibration group still answers its
    // mode, count and arrays, as the checks on the nested ticket show.
    Ticket calibration;
    TktLibSetTicket(request, ADMIN_KEY("CalibrationInfo"), calibration);
    // Names just one or two keys of each group. Some groups answer related fields as well: the
    // threshold value brings its delta E type, and the schedule time brings the date, timing and
    // mode.
    askNumbers(request,
               {ADMIN_KEY("WQDChangeModeOn"), ADMIN_KEY("WQDChangeModeState"),
                ADMIN_KEY("WQDCalibrationAdjustValue"), ADMIN_KEY("WQDColorCheckThresholdValue"),
                ADMIN_KEY("WQDColorCheckScheduleTime"), ADMIN_KEY("WQDTestPrint2ExProgress"),
                ADMIN_KEY("WQDTestPrint2Status"), ADMIN_KEY("WQDGetAdministratorPassword"),
                ADMIN_KEY("WQDJobLogPrintSetting")});
    // These four are inputs, set as values rather than placeholders. The supplemental type 4 must
    // reappear as the second input byte of its method, and the other three feed calibration
    // information 2.
    TktLibSetSInt32(request, ADMIN_KEY("WQDGetSupplementalInfoType"), 4);
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2Mode"), 1);
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2MediumTypeEx"), 8);
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2LcdLanguage"), 0);
    ASSERT_EQ(AdminGetInfo(session_, request, response), 0);

    // Measurement mode: only the switch-on ran; the state is not answered.
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModePortNumber")), 9100);
    // The last byte of the scripted reply. The two bytes before it hold the port: 0x23 times 256
    // plus 0x8C is 8960 plus 140, or 9100.
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeChannelNumber")), 0);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeResult")), 1);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeOn")), 0);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeOff")), 0);
    // The state was requested too, yet it stays absent because switching the mode on takes its
    // place in this request.
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeState")), INT64_MIN);

    TktLibTicket* list3 = nested(response, ADMIN_KEY("CalibrationInfo"));
    ASSERT_NE(list3, nullptr);
    EXPECT_EQ(number(list3, ADMIN_KEY("CalibrationInfoMode")), 2);
    EXPECT_EQ(number(list3, ADMIN_KEY("CalibrationInfoCount")), 3);
    EXPECT_EQ(elements(list3, ADMIN_KEY("CalibrationInfoListID")),
              (std::vector<std::string>{"1", "2", "3"}));
    // The medium is two bytes with the high byte first: 0x01 and 0x01 give 257, then 258 and 259
    // for the next entries.
    EXPECT_EQ(elements(list3, ADMIN_KEY("CalibrationInfoMediumTypeEx")),
              (std::vector<std::string>{"257", "258", "259"}));
    auto dates = elements(list3, ADMIN_KEY("CalibrationInfoDateTimes"));
    ASSERT_EQ(dates.size(), 3u);
    // Checked before the bytes are indexed. The packed date and the separate time bytes of an
    // entry have been unpacked into a 14-byte record by now.
    ASSERT_EQ(dates[0].size(), 14u);
    // The casts matter: 2026 is 0x07EA, and where char is signed the low byte 0xEA would be
    // negative and fill the upper bits.
    EXPECT_EQ(uint8_t(dates[0][0]) | uint8_t(dates[0][1]) << 8, 2026); // little-endian year
    EXPECT_EQ(dates[0][2], 12);

    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationAdjustValue")), 5);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationAdjustResult")), 1);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDColorCheckThresholdDeltaEType")), 1);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDColorCheckThresholdValue")), 32);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDColorCheckScheduleExecTiming")), 3);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDColorCheckScheduleDate")), 0x01345E6B);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDColorCheckScheduleTime")), 0x0E10);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDColorCheckScheduleExecMode")), 1);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDTestPrint2ExType")), 145);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDTestPrint2ExStatus")), 3);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDTestPrint2ExProgress")), 50);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDTestPrint2Status")), 7);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDGetAdministratorPassword")), 1);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDJobLogPrintSetting")), 1);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDGetSupplementalInfoValue")), 77);

    EXPECT_EQ(bytes(response, ADMIN_KEY("WQDCalibrationInfo2MediaLcdName")), panel);
    // The data form keeps the whole 40-byte field with its zero padding, while the text form above
    // stops after the 12 characters of the name.
    EXPECT_EQ(bytes(response, ADMIN_KEY("WQDCalibrationInfo2MediaLcdNameByData")).size(), 40u);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationInfo2CommonCalibrationMedia")), 0x11);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationInfo2LcdNameCode")), 3);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationInfo2CalibrationType")), 6);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationInfo2CalibrationDate")), 42);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationInfo2DeltaEThreshold")), 150);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDCalibrationInfo2DotCountState")), 2);
}

// A printer with nothing to list answers empty arrays, not a memory
// failure: a new printer has no calibrations, a job may hold no documents.
TEST_F(AdminGetJobs, EmptyListsAreEmptyArrays) {
    PrinterConfig c;
    c.model.replies.push_back(method(16403, {1, 0}, {2, 0})); // mode 2, no entries
    // Changes the first job before the printer starts; its id is kept as well so that the second
    // case can ask for that very job.
    c.model.jobs.jobs.front().documents.clear();
    const uint32_t jobWithoutDocuments = c.model.jobs.jobs.front().id;
    ASSERT_NO_FATAL_FAILURE(open(11, c));
    // Each case supplies how to ask, where in the response the array sits, and its key. The fields
    // are std::function because one lambda captures the job id, which a plain function pointer
    // could not hold.
    struct Case {
        const char* what;
        std::function<void(TktLibTicket*)> ask;
        std::function<TktLibTicket*(TktLibTicket*)> where;
        const char* arrayKey;
    } cases[] = {
        {"calibration list",
         [](TktLibTicket* r) {
             askNested(r, ADMIN_KEY("CalibrationInfo"),
                       {ADMIN_KEY("CalibrationInfoListID"), ADMIN_KEY("CalibrationInfoModeEx")},
                       {ADMIN_KEY("CalibrationInfoCount")});
         },
         [](TktLibTicket* response) { return nested(response, ADMIN_KEY("CalibrationInfo")); },
         ADMIN_KEY("CalibrationInfoListID")},
        {"documents of a job",
         [&](TktLibTicket* r) {
             TktLibSetSInt32(r, ADMIN_KEY("JobHandle"), int32_t(jobWithoutDocuments));
             TktLibSetAttribute(r, ADMIN_KEY("DocumentHandleList"), kTktLibTypeSInt32Array);
         },
         [](TktLibTicket* response) { return response; }, ADMIN_KEY("DocumentHandleList")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Ticket request, response;
        k.ask(request);
        ASSERT_EQ(AdminGetInfo(session_, request, response), 0);
        TktLibTicket* answers = k.where(response);
        ASSERT_NE(answers, nullptr);
        // The array is fetched directly because elements() gives an empty vector for an absent key
        // as well. The test needs the key to be present and the array under it to be empty.
        TktLibArray* array = nullptr;
        ASSERT_EQ(TktLibGetCFArray(answers, k.arrayKey, &array), kTktLibNoErr);
        EXPECT_TRUE(array->items().empty());
    }
}

TEST_F(AdminGetJobs, ModeOnRefusedAndInformationNotPresent) {
    PrinterConfig c;
    // The reply still holds the port bytes 0x23 and 0x8C, but its result is 2 instead of 1. The
    // port and channel must be left out because of the result, not because the bytes are lacking.
    c.model.replies.push_back(method(16418, {1, 1, 1}, {0, 0, 0, 2, 0, 0x23, 0x8C, 0}));
    Bytes absent(83, 0);
    // Bytes 2 and 10 are filled while the present byte at 4 stays zero. If the group ignored the
    // present byte, these two would turn up as a media number and a name.
    absent[2] = 0x22;
    absent[10] = 'X';
    c.model.replies.push_back(method(16439, {1}, absent));
    ASSERT_NO_FATAL_FAILURE(open(9, c));
    Ticket request, response;
    askNumbers(request, {ADMIN_KEY("WQDChangeModeOn")});
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2Mode"), 1);
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2MediumTypeEx"), 8);
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationInfo2LcdLanguage"), 0);
    ASSERT_EQ(AdminGetInfo(session_, request, response), 0);
    // Result 2: neither port nor channel.
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeResult")), 2);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModePortNumber")), INT64_MIN);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDChangeModeChannelNumber")), INT64_MIN);
    // A present byte of 0: nothing answered, the request goes on.
    for (const auto& [key, value] : response.t->items()) {
        // Searches by prefix, so any answer of the group fails the test, including one that was
        // never asked for. The three inputs share the prefix and so must not be copied into the
        // response either.
        EXPECT_EQ(std::string(key).find("WQDCalibrationInfo2"), std::string::npos) << key;
    }
}

// Checks both ends of the exchange: what the printer received, cut to a fixed length, and what the
// caller gets back, which is the result without the password.
TEST_F(AdminGetJobs, AuthenticationPasswordIsSentButNeverAnswered) {
    PrinterConfig c;
    Bytes result(17, 0);
    // The answer is 17 bytes long and its last byte is the result that comes back as 1.
    result[16] = 1;
    c.model.replies.push_back(method(16446, {}, result));
    ASSERT_NO_FATAL_FAILURE(open(10, c));
    Ticket request, response;
    std::string password(300, 'p');
    // Replaces the first four characters in place, so the length stays at 300. The distinct
    // beginning shows that the bytes sent are taken from the front of the password.
    password.replace(0, 4, "abcd");
    TktLibData* data = TktLibCreateCFDataWithCString(password.c_str());
    TktLibSetCFData(request, ADMIN_KEY("WQDAdministratorAuthenticationPassword"), data);
    // The ticket was given the data above, so this function's own reference is no longer needed.
    data->release();
    TktLibSetAttribute(request, ADMIN_KEY("WQDJobCompleteInfoJobName"), kTktLibTypeCString);
    TktLibSetAttribute(request, ADMIN_KEY("WQDJobCompleteInfoJobDetailNameByData"),
                       kTktLibTypeData);
    ASSERT_EQ(AdminGetInfo(session_, request, response), 0);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDAdministratorAuthenticationResult")), 1);
    EXPECT_FALSE(response.t->contains(ADMIN_KEY("WQDAdministratorAuthenticationPassword")));
    // The printer takes the first 16 bytes and two zero bytes.
    Bytes input;
    for (const auto& r : printer_->requests(29)) {
        // The length is tested first so that bytes 24 and 25 may be read. 0x403E is 16446, and the
        // method's input starts right after it at byte 26.
        if (r.size() >= 26 && r[24] == 0x40 && r[25] == 0x3E) { // method 16446
            input.assign(r.begin() + 26, r.end());
        }
    }
    // Makes 18 bytes in total: "abcd", twelve times "p", then the two zeros. Anything longer would
    // mean that more of the 300 characters had been sent.
    Bytes expected(password.begin(), password.begin() + 16);
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(input, expected);
    EXPECT_EQ(bytes(response, ADMIN_KEY("WQDJobCompleteInfoJobName")), "Last job");
    EXPECT_EQ(bytes(response, ADMIN_KEY("WQDJobCompleteInfoJobDetailNameByData")), "last.pdf");
    // The name and detail name were answered from the same job information, which shows again that
    // its other fields are held back unless requested.
    EXPECT_EQ(number(response, ADMIN_KEY("WQDJobCompleteInfoState")), INT64_MIN); // not asked
}
