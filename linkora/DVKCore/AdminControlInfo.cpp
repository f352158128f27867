// The administration control dispatcher: carries out the controls of one
// control ticket in a fixed order and answers the outcome as the
// one-element result list "ReultListOfControl". The first control that
// fails ends the request, so the list always holds that failure and never
// an earlier failure overwritten by a later success.

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminRequestValues.h"
#include "DVKCore/lib_hrmpGlue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace {

constexpr uint8_t kTestPrint2ExStart = 255;
constexpr uint8_t kTestPrint2ExCancel = 1;
constexpr uint8_t kChangePasswordFlags = 15;
constexpr size_t kChangePasswordWords = 3;

// What a row gave: whether it ran, and its glue result.
struct Outcome {
    bool ran = false;
    int32_t glue = kGlueOK;
};

// The marker codes the head cleaning takes, in the printer's order; the
// printer's other markers cannot be cleaned.
constexpr uint8_t kCleanableMarkers[] = {1, 2, 3, 4, 7, 8, 9, 12, 13, 15, 16, 17, 18, 19, 21, 22};

bool isCleanableMarker(uint8_t code) {
    return std::find(std::begin(kCleanableMarkers), std::end(kCleanableMarkers), code) !=
           std::end(kCleanableMarkers);
}

// Row 4: head cleaning with the cleanable markers of the printer.
int32_t headCleaning(GlueSession* s, uint8_t cleaning) {
    // The printer's marker list (attribute 2132 of the printer object).
    uint8_t markers[255];
    int32_t count = 0;
    int32_t rc = glue_hrmpGetMarkerInfo(s, nullptr, nullptr, nullptr, &count, markers);
    if (rc != kGlueOK) {
        return rc;
    }
    uint8_t kept[255];
    uint8_t keptCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (isCleanableMarker(markers[i])) {
            kept[keptCount++] = markers[i];
        }
    }
    return glue_hrmpHeadCleaning(s, cleaning, keptCount, kept);
}

// Rows 13 and 14: the file handles of an array as u32.
std::vector<uint32_t> fileHandles(const std::vector<int32_t>& numbers) {
    std::vector<uint32_t> ids;
    ids.reserve(numbers.size() + 1);
    for (int32_t n : numbers) {
        ids.push_back(uint32_t(n));
    }
    return ids;
}

// The rows of the control table, in the order they run.
enum ControlRow : int {
    kRowCancelJob,
    kRowTestPrint,
    kRowTestPrint2,
    kRowHeadCleaning,
    kRowIndicateSuspendedJob,
    kRowTestPrint2Ex,
    kRowTestPrintEx,
    kRowDelete,
    kRowPauseJob,
    kRowResumeJob,
    kRowPromoteJob,
    kRowStoreJobPrint,
    kRowDeleteFiles,
    kRowReplaceFiles,
    kRowChangePassword,
    kRowCount
};

// The rows of the control table, each reading its keys and running its
// operation when they are present. A non-zero return is a core code that
// ends the request.
class ControlRows {
public:
    ControlRows(GlueSession* s, TktLibTicket* request) : s_(s), request_(request) {}

    // Runs one row into `outcome`.
    int32_t run(ControlRow row, Outcome* outcome) {
        switch (row) {
        case kRowCancelJob:
            return single(ADMIN_KEY("CancelJob"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpCancelJob(s, uint32_t(v));
            });
        case kRowTestPrint:
            return single(ADMIN_KEY("TestPrint"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpTestPrint(s, uint8_t(v));
            });
        case kRowTestPrint2:
            return single(ADMIN_KEY("WQDTestPrint2"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpTestPrint2(s, uint8_t(v));
            });
        case kRowHeadCleaning:
            return single(ADMIN_KEY("HeadCleaningNumber"), outcome,
                          [](GlueSession* s, int32_t v) { return headCleaning(s, uint8_t(v)); });
        case kRowIndicateSuspendedJob:
            return pair(ADMIN_KEY("JobHandle"), ADMIN_KEY("IndicateSuspendedJob"), outcome,
                        [](GlueSession* s, int32_t job, int32_t value) {
                            return glue_hrmpIndicateSuspendedJob(s, uint32_t(job), uint8_t(value));
                        });
        case kRowTestPrint2Ex:
            return testPrint2Ex(outcome);
        case kRowTestPrintEx:
            return single(ADMIN_KEY("TestPrintEx"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpTestPrintEx(s, uint8_t(v));
            });
        case kRowDelete:
            return single(ADMIN_KEY("Delete"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpDelete(s, uint32_t(v));
            });
        case kRowPauseJob:
            return single(ADMIN_KEY("PauseJob"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpPauseJob(s, uint32_t(v));
            });
        case kRowResumeJob:
            return single(ADMIN_KEY("ResumeJob"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpResumeJob(s, uint32_t(v));
            });
        case kRowPromoteJob:
            return single(ADMIN_KEY("PromoteJob"), outcome, [](GlueSession* s, int32_t v) {
                return glue_hrmpPromoteJob(s, uint32_t(v));
            });
        case kRowStoreJobPrint:
            return pair(ADMIN_KEY("StoreJobPrint"), ADMIN_KEY("SetCopies"), outcome,
                        [](GlueSession* s, int32_t file, int32_t copies) {
                            return glue_hrmpExecuteFile2_setCopy(s, uint32_t(file),
                                                                 uint16_t(copies));
                        });
        case kRowDeleteFiles:
            return deleteFiles(outcome);
        case kRowReplaceFiles:
            return replaceFiles(outcome);
        case kRowChangePassword:
            return changePassword(outcome);
        case kRowCount:
            break;
        }
        return kCoreNoErr;
    }

private:
    // A row of one number key.
    template <class Op>
    int32_t single(const char* key, Outcome* outcome, Op op) {
        bool present = false;
        int32_t value = 0;
        int32_t rc = AdminReadSInt32(request_, key, &present, &value);
        if (rc == kCoreNoErr && present) {
            *outcome = {true, op(s_, value)};
        }
        return rc;
    }

    // A row of two number keys that are needed together.
    template <class Op>
    int32_t pair(const char* first, const char* second, Outcome* outcome, Op op) {
        bool present1 = false;
        bool present2 = false;
        int32_t value1 = 0;
        int32_t value2 = 0;
        int32_t rc = AdminReadSInt32(request_, first, &present1, &value1);
        if (rc == kCoreNoErr) {
            rc = AdminReadSInt32(request_, second, &present2, &value2);
        }
        if (rc == kCoreNoErr && present1 && present2) {
            *outcome = {true, op(s_, value1, value2)};
        }
        return rc;
    }

    // Row 6: start of a calibration or colour check, or its cancel (which
    // wins when both are asked).
    int32_t testPrint2Ex(Outcome* outcome) {
        bool start = false;
        bool cancel = false;
        int32_t startKind = 0;
        int32_t cancelKind = 0;
        int32_t rc = AdminReadSInt32(request_, ADMIN_KEY("WQDTestPrint2Ex"), &start, &startKind);
        if (rc == kCoreNoErr) {
            rc =
                AdminReadSInt32(request_, ADMIN_KEY("WQDTestPrint2ExCancel"), &cancel, &cancelKind);
        }
        if (rc != kCoreNoErr || (!start && !cancel)) {
            return rc;
        }
        uint8_t kind = uint8_t(cancel ? cancelKind : startKind);
        uint8_t status = 0;
        uint8_t progress = 0;
        *outcome = {true, glue_hrmpWQDTestPrint2Ex(
                              s_, &kind, cancel ? kTestPrint2ExCancel : kTestPrint2ExStart, &status,
                              &progress)};
        return kCoreNoErr;
    }

    // Row 13: deletes stored files.
    int32_t deleteFiles(Outcome* outcome) {
        bool present = false;
        std::vector<int32_t> numbers;
        int32_t rc = AdminReadNumberArray(request_, ADMIN_KEY("DeleteFiles"), &present, &numbers);
        if (rc != kCoreNoErr || !present) {
            return rc;
        }
        int32_t password = 0;
        rc = AdminReadFirstNumber(request_, ADMIN_KEY("FileBoxPassword"), 0, &password);
        if (rc != kCoreNoErr) {
            return rc;
        }
        std::vector<uint32_t> ids = fileHandles(numbers);
        uint64_t count = ids.size();
        *outcome = {true, glue_hrmpDeleteFiles(s_, &count, ids.data(), uint32_t(password))};
        forget(&password, 1);
        return kCoreNoErr;
    }

    // Row 14: moves stored files into another box.
    int32_t replaceFiles(Outcome* outcome) {
        bool filesPresent = false;
        bool boxPresent = false;
        std::vector<int32_t> numbers;
        std::vector<int32_t> boxes;
        int32_t rc =
            AdminReadNumberArray(request_, ADMIN_KEY("ReplaceFiles"), &filesPresent, &numbers);
        if (rc == kCoreNoErr) {
            rc = AdminReadNumberArray(request_, ADMIN_KEY("FileBoxHandle"), &boxPresent, &boxes);
        }
        if (rc != kCoreNoErr || !filesPresent || !boxPresent) {
            return rc;
        }
        bool passwordPresent = false;
        std::vector<int32_t> passwords;
        rc = AdminReadNumberArray(request_, ADMIN_KEY("FileBoxPassword"), &passwordPresent,
                                  &passwords);
        if (rc != kCoreNoErr) {
            return rc;
        }
        // Missing numbers (a short or absent array) are sent as 0.
        int32_t box = boxes.empty() || boxes[0] == kAdminMissingElement ? 0 : boxes[0];
        int32_t word1 = passwordNumber(passwords, 0);
        int32_t word2 = passwordNumber(passwords, 1);
        std::vector<uint32_t> ids = fileHandles(numbers);
        uint64_t count = ids.size();
        *outcome = {true, glue_hrmpReplaceFiles(s_, &count, ids.data(), uint32_t(box),
                                                uint32_t(word1), uint32_t(word2))};
        forget(passwords.data(), passwords.size());
        forget(&word1, 1);
        forget(&word2, 1);
        return kCoreNoErr;
    }

    // Row 15: a file box's new password: three numbers with flag word 15,
    // else zeros with flag word 0.
    int32_t changePassword(Outcome* outcome) {
        bool present = false;
        int32_t box = 0;
        int32_t rc = AdminReadSInt32(request_, ADMIN_KEY("ChangeFileBoxPassword"), &present, &box);
        if (rc != kCoreNoErr || !present) {
            return rc;
        }
        bool passwordPresent = false;
        std::vector<int32_t> passwords;
        rc = AdminReadNumberArray(request_, ADMIN_KEY("FileBoxPassword"), &passwordPresent,
                                  &passwords);
        if (rc != kCoreNoErr) {
            return rc;
        }
        uint32_t words[kChangePasswordWords] = {};
        uint8_t flags = 0;
        if (passwords.size() >= kChangePasswordWords) {
            for (size_t i = 0; i < kChangePasswordWords; ++i) {
                words[i] = uint32_t(passwordNumber(passwords, i));
            }
            flags = kChangePasswordFlags;
        }
        *outcome = {true, glue_hrmpChangeFileBoxPassword(s_, uint32_t(box), words[0], words[1],
                                                         words[2], flags)};
        forget(passwords.data(), passwords.size());
        explicit_bzero(words, sizeof words);
        return kCoreNoErr;
    }

    // Element `i` of a password array, 0 when it is not there.
    static int32_t passwordNumber(const std::vector<int32_t>& passwords, size_t i) {
        return i < passwords.size() && passwords[i] != kAdminMissingElement ? passwords[i] : 0;
    }

    // Clears password numbers and the request that carried them.
    void forget(int32_t* values, size_t n) {
        if (n) {
            explicit_bzero(values, n * sizeof *values);
        }
        glueWipeSendBuffer(s_);
    }

    GlueSession* s_;
    TktLibTicket* request_;
};

// Runs the controls of a request in table order.
int32_t runControls(GlueSession* session, TktLibTicket* request, TktLibTicket* response) {
    ControlRows rows(session, request);
    for (int row = 0; row < kRowCount; ++row) {
        Outcome outcome;
        int32_t rc = rows.run(ControlRow(row), &outcome);
        if (rc != kCoreNoErr) {
            return rc;
        }
        if (!outcome.ran) {
            continue;
        }
        int32_t result = ConvertGlueErrToControlErr(outcome.glue);
        rc = AdminStoreControlResult(response, result);
        if (rc != kCoreNoErr) {
            return rc;
        }
        if (result != 0) {
            return kCoreNoErr;
        }
    }
    return kCoreNoErr;
}

} // namespace

// Answers a control ticket.
int32_t AdminControlInfo(GlueSession* session, TktLibTicket* request, TktLibTicket* response) {
    if (!session || !request || !response) {
        return kCoreErrParam;
    }
    try {
        return runControls(session, request, response);
    } catch (const std::bad_alloc&) {
        return kCoreErrMemory;
    }
}
