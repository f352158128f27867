// Getters of the protocol glue for calibration information 2, a job's
// medium check, documents, files and file boxes.
#pragma once

#include "DVKCore/lib_hrmpGlue.h"

#include <cstdint>

// Calibration information 2 (method 16439), in reply order where it matters.
struct GlueCalibrationInfo2 {
    uint8_t present = 0;
    uint16_t commonCalibrationMedia = 0;
    uint8_t dotCountNotification = 0;
    uint16_t lcdNameCode = 0;
    uint8_t calibrationType = 0;
    uint32_t calibrationDate = 0;
    uint32_t calibrationTime = 0;
    uint8_t calibrationTemperature = 0;
    uint8_t calibrationHumidity = 0;
    uint8_t calibrationBacking = 0;
    uint8_t colorCheckType = 0;
    uint32_t colorCheckDate = 0;
    uint32_t colorCheckTime = 0;
    uint8_t colorCheckTemperature = 0;
    uint8_t colorCheckHumidity = 0;
    uint8_t colorCheckBacking = 0;
    uint8_t deltaEType = 0;
    uint16_t deltaEValue = 0;
    uint8_t execGuidance = 0;
    uint16_t deltaEThreshold = 0;
    uint8_t colorCheckResult = 0;
    uint8_t dotCountState = 0;
};
// The panel name of calibration information 2: always 40 characters.
constexpr uint8_t kCalibrationLcdNameLength = 40;

// What a job and its document say about the medium.
struct GlueJobMediumMismatch {
    uint8_t exCodeType = 0;
    uint16_t exCode = 0;
    uint8_t mediumType = 0;
    uint16_t sizeId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t rollWidth = 0;
    uint8_t statusCodeCount = 0;
    Pwl_Mem_Handle statusCodes = nullptr; // u32 codes, the caller's
};
// Mask bits of the medium check: which attribute each needs.
constexpr uint8_t kMismatchExCodeType = 0x01;
constexpr uint8_t kMismatchExCode = 0x02;
constexpr uint8_t kMismatchMediumType = 0x04;
constexpr uint8_t kMismatchSizeId = 0x08;
constexpr uint8_t kMismatchWidth = 0x10;
constexpr uint8_t kMismatchHeight = 0x20;
constexpr uint8_t kMismatchStatusCodes = 0x40;
constexpr uint8_t kMismatchRollWidth = 0x80;

// A document's extended medium id: the three numbers in host order, then
// 8 bytes as received (16 bytes in all).
struct GlueExtendedMediumId {
    uint32_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    uint8_t rest[8] = {};
};
static_assert(sizeof(GlueExtendedMediumId) == 16, "the identifier is answered as 16 bytes");

// One stored file (a job kept in a file box).
struct GlueFileRecord {
    uint32_t handle = 0;
    uint8_t name[33] = {};
    uint32_t nameCode = 0;
    uint8_t detailName[256] = {};
    uint32_t detailNameCode = 0;
    uint8_t owner[33] = {};
    uint32_t ownerCode = 0;
    uint8_t status = 0;
    uint32_t impressions = 0;
    uint32_t completedImpressions = 0;
    uint32_t dataSize = 0;
    uint32_t dataSizeUnit = 0;
    int16_t jobTime[7] = {};    // local time
    int16_t storedTime[7] = {}; // the printer's time
    uint32_t estimatedTime = 0;
    uint8_t mediumType = 0;
    uint16_t mediumSizeId = 0;
    uint32_t mediumWidth = 0;
    uint32_t mediumHeight = 0;
    uint16_t mediumExCode = 0;
    uint8_t trayAlias = 0;
    uint8_t trayNumber = 0;
};
// The file list's mask bit that asks for the estimated time, and the flag
// set when the printer answered it for no file.
constexpr uint32_t kFileListEstimatedTime = 0x80000;

// One file box.
struct GlueFileBoxRecord {
    uint32_t number = 0;
    uint32_t handle = 0;
    uint8_t name[33] = {};
    uint32_t nameCode = 0;
    uint8_t hasPassword = 0;
    uint32_t fileCount = 0;
    uint32_t listingRefused = 0; // 1: the box refused to list its files
};

// List handles: a u32 count at offset 0, the records from offset 8.
constexpr uint64_t kGlueListRecordsAt = 8;

int32_t glue_hrmpGetWQDCalibrationInfo2(GlueSession* s, uint8_t mode, uint16_t mediumType,
                                        uint8_t language, uint8_t lcdName[41],
                                        GlueCalibrationInfo2* out);
int32_t glue_hrmpGetWQDJobMediumMismatch(GlueSession* s, uint32_t job, uint32_t document,
                                         GlueJobMediumMismatch* out, uint8_t mask);
// The document ids of a job (host order) in `out`, their number in *count.
int32_t glue_hrmpGetWQDDocumentList(GlueSession* s, uint32_t job, Pwl_Mem_Handle out,
                                    int32_t* count);
int32_t glue_hrmpGetExtendedMediumID(GlueSession* s, uint32_t document, GlueExtendedMediumId* out);
// The files of a box (password number `argument2`) into `list`; *flags
// gains kFileListEstimatedTime when asked and answered for no file.
int32_t glue_hrmpGetFileList(GlueSession* s, uint32_t box, uint32_t argument2, Pwl_Mem_Handle list,
                             uint32_t* count, uint32_t mask, uint32_t* flags);
// Record `index` of a file list; 15850 when index is not below the count.
int32_t glue_hrmpGetFileInfo(Pwl_Mem_Handle list, uint32_t index, GlueFileRecord* out);
// The file boxes into `list`, with their file counts when `withFileCounts`.
int32_t glue_hrmpGetFileBoxList(GlueSession* s, uint8_t withFileCounts, Pwl_Mem_Handle list,
                                uint64_t* count);
// Record `index` of a file-box list; 15850 when index is not below the count.
int32_t glue_hrmpGetFileBoxInfo(Pwl_Mem_Handle list, uint64_t index, GlueFileBoxRecord* out);
// File-box space: attribute `attribute` of the file-box service object.
int32_t glue_hrmpGetFileBoxSize(GlueSession* s, uint16_t attribute, int32_t* a, int32_t* b);
