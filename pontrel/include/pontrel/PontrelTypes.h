/* Records, result codes and the handle type of the printer controller
 * plug-in, as the applications see them. Every record is a plain host-layout
 * record of fixed-width fields; a BOOL field is one byte, 1 for YES, 0 for NO.
 * The sizes and offsets that cross processes are pinned below. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque pointer to one printer controller; the caller only passes it back. */
typedef void* PrinterObjectHandle;

/* The status every printer export returns. */
typedef int32_t PrinterResultCode;
enum {
    kPrinterResultSuccess = 0,
    kPrinterResultNoPrinter = 1,         /* no printer at index 0 yet */
    kPrinterResultBadArgument = 4,       /* null argument, or no session open */
    kPrinterResultNoMemory = 5,          /* memory exhausted copying an answer */
    kPrinterResultException = 6,         /* an exception was caught at the boundary */
    kPrinterResultFailed = 7,            /* ticket or answer failure, device-service failure */
    kPrinterResultNoConnection = 8,      /* no address, session or job connection */
    kPrinterResultNoMedia = 16,          /* no loaded medium found */
    kPrinterResultControlRefused = 19,   /* a control answer other than 0 or 1 */
    kPrinterResultThresholdRefused = 22, /* the colour-check threshold was not accepted */
    kPrinterResultUSBInUse = 28          /* another USB connection is in use */
};

/* How printer 0 is reached. */
typedef uint16_t PrinterInterfaceType;
enum {
    kPrinterInterfaceUnknown = 0,
    kPrinterInterfaceUSB = 1,
    kPrinterInterfaceBonjour = 2,
    kPrinterInterfaceIPv4 = 3,
    kPrinterInterfaceIPv6 = 4,
    kPrinterInterfaceFireWire = 5
};

/* JobSendFlag value of the last block of a job. */
enum { kJobSendFlagLast = 16, kJobSendFlagAbort = 256 };

/* printerState of s_printerState, and the state of a component. */
enum {
    kPrinterStateIdle = 5,
    kPrinterStateIdleToo = 6,       /* idle as well */
    kPrinterStateWaitingForUser = 8 /* someone is acting at the printer's panel */
};

/* modeState of s_printerState: measurement mode. */
enum { kPrinterModeMeasuring = 1, kPrinterModeNotMeasuring = 2 };

/* loadStatus of s_printerState and s_media: a medium is loaded. */
enum { kPrinterMediumLoaded = 1 };

/* inkState of s_printerState (check_ink_linger), from the remaining-ink
 * levels: the worst of the inks, an out-of-range level winning over all. */
enum {
    kPrinterInkEnough = 0,     /* every ink above 20 */
    kPrinterInkLow = 23,       /* one ink at 1 to 20 */
    kPrinterInkEmpty = 24,     /* one ink at 0 */
    kPrinterInkOutOfRange = 25 /* one ink above 100 */
};

/* unitState of s_printerState: the spectrophotometer can measure. */
enum { kPrinterUnitReady = 4 };

/* The composite state of check_all_state. */
typedef struct s_printerState {
    int32_t printerState; /* upper half of the state-and-reason word */
    int32_t detailCode;
    int32_t modeState;
    int32_t loadStatus; /* 0 when nothing is loaded */
    int32_t inkState;
    int32_t unitState;
} s_printerState;

/* The loaded medium of get_load_media_info. */
typedef struct s_media {
    int32_t trayAlias;
    int32_t loadStatus;
    int32_t mediumCode;
    int32_t mediumType;
    uint8_t isMediumEx;
    int32_t mediumSizeID;
    int32_t mediumWidth;
    int32_t mediumHeight;
    int32_t mediumLinger;
    double paperAmount; /* first amount value / 10 (roll trays only) */
    int32_t amountWordHigh;
    int32_t amountWordLow;
} s_media;

/* The basic information of get_printer_basic_info. */
typedef struct s_prnBasicInfo {
    char model[256];
    char location[256]; /* UTF-8 */
    char serial[65];
    int32_t firmVersion;
    uint8_t unitAvailable;
} s_prnBasicInfo;

/* The spectrophotometer texts of get_sensor_info; owned by the plug-in. */
typedef struct s_sensorInfo {
    const char* sensorSerialStr;
    const char* whiteTileSerialStr;
    const char* sensorFirmStr;
    const char* lampInfoStr;
    const char* lifespanStr;
    const char* maunterSerialStr;
    const char* maunterFirmStr;
    const char* sensorAvailableStr;
    const char* backingInfoStr;
    const char* drySettingStr;
    const char* carrigeScanCntStr;
    const char* unitMoveCntStr;
    const char* fanTimeStr;
    const char* temperatureStr;
    const char* humidityStr;
} s_sensorInfo;

/* Model and serial used to recognise a printer. */
typedef struct s_searchPrnterInfo {
    char model[256];
    char serial[65];
    uint8_t unitAvailable;
} s_searchPrnterInfo;

/* One printer job of get_job_info. */
typedef struct s_jobInfo {
    int32_t jobHandle;
    int32_t jobStatus;
    int32_t jobReason;
    int32_t jobNameCode; /* IANA charset number the name came in */
    int32_t reserved1;
    char jobName[513]; /* UTF-8 */
    int32_t jobDetailNameCode;
    int32_t reserved2;
    char jobDetailName[513]; /* UTF-8 */
} s_jobInfo;

/* The last completed job of get_jobsend_complete_info. */
typedef struct s_jobCompleteInfo {
    int32_t jobHandle;
    int32_t state;
    int32_t detailedReason;
    char jobName[513]; /* UTF-8 */
} s_jobCompleteInfo;

/* One entry of the printer's media-information table. */
typedef struct s_mit_media_info {
    int32_t mediaType;
    char guid[17];       /* 16 bytes and a NUL */
    char targetDate[12]; /* six u16 in host order: year, month, day, hour, minute, spare */
    char lcdName[20];    /* as the printer sent it */
    uint8_t flag1;       /* entry byte 33 == 1 */
    uint8_t flag2;       /* entry byte 33 == 2 */
    uint8_t flag3;       /* entry byte 34 == 2 */
    uint8_t flag4;       /* entry byte 34 is 1 or 2 */
    uint8_t flag5;       /* entry byte 32 == 1 */
} s_mit_media_info;

/* The calibration and colour-check history of one media type. Copied whole
 * between processes, so its layout is fixed (344 bytes, little-endian). */
typedef struct s_calibration {
    int32_t commonCalibrationMedia;
    uint8_t dotCountNotification;
    int32_t mode;
    char mediaLcdName[256]; /* UTF-8 */
    int32_t mediaTypeEx;
    int32_t calibrationType;
    int32_t calibrationDate;
    int32_t calibrationTime;
    int32_t calibrationTemperature;
    int32_t calibrationHumidity;
    int32_t calibrationBacking;
    int32_t colorCheckType;
    int32_t colorCheckDate;
    int32_t colorCheckTime;
    int32_t colorCheckTemperature;
    int32_t colorCheckHumidity;
    int32_t colorCheckBacking;
    uint8_t colorCheckExecGuidance;
    int32_t colorCheckResult;
    int32_t deltaEType;
    int32_t deltaEValue;
    int32_t deltaEThreshold;
    int32_t dotCountState;
} s_calibration;

/* The colour-check delta E threshold. */
typedef struct s_cchk_deltae {
    int32_t deltaEType;
    int32_t threshold;
} s_cchk_deltae;

/* The colour-check schedule. Date word: bits 8-10 week, 11-15 day; time
 * word: bits 16-23 minute, 24-31 hour. */
typedef struct s_cchk_schedule {
    int32_t execTiming;
    int32_t date;
    int32_t time;
    int32_t execMode;
    uint8_t autoCalibration; /* 1 when the printer calibrates automatically */
} s_cchk_schedule;

#ifdef __cplusplus
}

static_assert(sizeof(s_printerState) == 24);
static_assert(offsetof(s_printerState, detailCode) == 4 &&
              offsetof(s_printerState, modeState) == 8 &&
              offsetof(s_printerState, loadStatus) == 12 &&
              offsetof(s_printerState, inkState) == 16 &&
              offsetof(s_printerState, unitState) == 20);
static_assert(offsetof(s_media, isMediumEx) == 16 && offsetof(s_media, paperAmount) == 40);
static_assert(sizeof(s_media) == 56);
static_assert(offsetof(s_prnBasicInfo, serial) == 512 &&
              offsetof(s_prnBasicInfo, firmVersion) == 580);
static_assert(sizeof(s_sensorInfo) == 15 * sizeof(const char*));
static_assert(offsetof(s_jobInfo, jobStatus) == 4 && offsetof(s_jobInfo, jobReason) == 8);
static_assert(offsetof(s_jobInfo, jobName) == 20 && offsetof(s_jobInfo, jobDetailNameCode) == 536);
static_assert(offsetof(s_jobInfo, jobDetailName) == 544 && sizeof(s_jobInfo) == 1060);
static_assert(offsetof(s_jobCompleteInfo, state) == 4 &&
              offsetof(s_jobCompleteInfo, detailedReason) == 8);
static_assert(offsetof(s_jobCompleteInfo, jobName) == 12 && sizeof(s_jobCompleteInfo) == 528);
static_assert(offsetof(s_mit_media_info, guid) == 4 &&
              offsetof(s_mit_media_info, targetDate) == 21);
static_assert(offsetof(s_mit_media_info, lcdName) == 33 && offsetof(s_mit_media_info, flag1) == 53);
static_assert(sizeof(s_mit_media_info) == 60);
static_assert(offsetof(s_calibration, dotCountNotification) == 4);
static_assert(offsetof(s_calibration, mode) == 8);
static_assert(offsetof(s_calibration, mediaLcdName) == 12);
static_assert(offsetof(s_calibration, mediaTypeEx) == 268);
static_assert(offsetof(s_calibration, calibrationType) == 272);
static_assert(offsetof(s_calibration, calibrationBacking) == 292);
static_assert(offsetof(s_calibration, colorCheckType) == 296);
static_assert(offsetof(s_calibration, colorCheckBacking) == 316);
static_assert(offsetof(s_calibration, colorCheckExecGuidance) == 320);
static_assert(offsetof(s_calibration, colorCheckResult) == 324);
static_assert(offsetof(s_calibration, deltaEType) == 328);
static_assert(offsetof(s_calibration, dotCountState) == 340);
static_assert(sizeof(s_calibration) == 344);
static_assert(sizeof(s_cchk_deltae) == 8);
static_assert(offsetof(s_cchk_schedule, autoCalibration) == 16 && sizeof(s_cchk_schedule) == 20);
#endif
