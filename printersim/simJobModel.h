// The simulated printer's jobs, their documents and the file boxes, as
// state that the scenario file sets, the job model answers from, and other
// parts of the printer (job controls) change.
//
// Listings answer from the state at once. Get2 answers job, document and
// file-box objects from the attribute store: after changing the state, call
// publishJobState() to rewrite their attribute values there (until then a
// test may also put hand-made values into the store).
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace printersim {

class PrinterModel;

// Object classes and list kinds of the listings.
constexpr uint16_t kClassJob = 201;
constexpr uint16_t kClassFileBox = 1002;
constexpr uint8_t kListAllJobs = 22;
constexpr uint8_t kListFilesInBox = 20;
constexpr uint8_t kListFileBoxes = 23;
constexpr uint16_t kStatusListingRefused = 30;

// A date as the printer keeps it (sent as the 8-byte packed form).
struct SimDate {
    uint16_t year = 2026;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint16_t milliseconds = 0; // of the minute
    uint8_t weekday = 0;       // 0..6
};

// One document of a job.
struct SimDocument {
    uint32_t id = 0;
    uint8_t mediumType = 0;
    uint16_t sizeId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t exCodeType = 0;
    uint16_t exCode = 0;
    uint8_t trayAlias = 0;
    uint8_t trayNumber = 0;
    uint16_t rollWidth = 0;
    std::array<uint8_t, 16> extendedMediumId{}; // u32, u16, u16, 8 bytes
};

// One job, printing or stored as a file in a box.
struct SimJob {
    uint32_t id = 0;
    uint32_t fileBox = 0; // 0: in the print queue; else the box it is stored in
    std::string name;     // bytes as sent (charset 1000: UCS-2)
    uint16_t nameCharset = 3;
    std::string detailName;
    uint16_t detailNameCharset = 3;
    std::string owner;
    uint16_t ownerCharset = 3;
    uint8_t status = 3; // job state, reason and third byte (attribute 283)
    uint8_t reason = 0;
    uint8_t third = 0;
    std::vector<uint32_t> detailCodes;
    uint32_t impressions = 0;
    uint32_t completedImpressions = 0;
    uint32_t dataSize = 0;
    uint8_t dataSizeUnit = 0;
    uint16_t copies = 1; // attribute 2007
    std::string clientJobNumber;
    SimDate time;
    SimDate storedTime;
    uint32_t estimatedTime = 0; // seconds to completion; 0: not answered
    std::vector<uint32_t> values2018;
    std::vector<SimDocument> documents;
};

// A file box.
struct SimFileBox {
    uint32_t id = 0;
    uint16_t number = 0;
    std::string name;
    uint16_t nameCharset = 3;
    uint32_t password = 0; // 0: none; listing needs the same number
};

// The last job's completion (method 16435).
struct SimJobCompletion {
    uint8_t state = 0;
    uint16_t reason = 0;
    uint32_t job = 0;
    uint16_t nameCharset = 3;
    std::string name;
    uint16_t detailCharset = 3;
    std::string detail;
};

// The remaining print time (method 16412).
struct SimRemainTime {
    uint16_t page = 0;
    uint8_t byte1 = 0;
    uint32_t currentPageTime = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    uint32_t job = 0;
    uint8_t byte2 = 0;
};

struct JobModelState {
    std::vector<SimJob> jobs;
    std::vector<SimFileBox> boxes;
    uint32_t fileBoxRemainSize = 0x00100000; // object 2002, attribute 10650
    uint8_t fileBoxRemainUnit = 1;
    SimJobCompletion completion;
    SimRemainTime remain;
    std::set<uint32_t> published; // object ids this state wrote to the store
};

// The default state: two printing jobs (one with two documents, one named in
// UCS-2) and two file boxes, one holding a file and protected by a password.
JobModelState defaultJobState();

// The model's job state (lives in its configuration).
JobModelState& jobState(PrinterModel& model);
// Rewrites the job, document and file-box objects' attributes in the store
// from the job state; objects no longer in the state are removed.
void publishJobState(PrinterModel& model);
// The job with `id`, or null.
SimJob* findJob(JobModelState& state, uint32_t id);

// The 8-byte packed date of the protocol: two big-endian words A and B.
std::array<uint8_t, 8> packDate(const SimDate& d);

} // namespace printersim
