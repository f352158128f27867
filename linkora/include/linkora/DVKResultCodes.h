/* Result codes of the device-service interface (DVK_ functions). */
#pragma once

enum {
    kDVKSuccess = 0,
    kDVKPrinterError = 10501,    /* printer error or off line; see the status sub-code */
    kDVKBusy = 10502,            /* a lock or a queued operation was not obtained in time */
    kDVKWrongContext = 10521,    /* administration function given a job context, or the reverse */
    kDVKCancelled = 10550,       /* the job was cancelled */
    kDVKIOMNotSupported = 10552, /* transport-module name not supported */
    kDVKBadParameter = 10553,
    kDVKNoMemory = 10554,
    kDVKTableFull = 10555, /* 16 printers are registered already */
    kDVKNoUSBPrinter = 21000,
    kDVKStorageFolder = 22003,
    kDVKInternal = 22998,
    kDVKCoreOther = 23998,
    kDVKNoDeviceURI = -3150,
    kDVKKeyAbsent = -9589,
    kDVKBufferTooSmall = -1,

    /* Protocol-core results as this interface reports them. */
    kDVKCoreBadParameter = 15850,
    kDVKCoreNoMemory = 15851,
    kDVKCoreVersion = 15831,
    kDVKCoreNoV2 = 15832,
    kDVKCoreReset = 4150,
    kDVKCoreRefused = 4157,
    kDVKCoreBusy = 4112,
    kDVKCoreTimeout = 4156,
    kDVKCoreTryAgain = 4131,
    kDVKCoreSequence = 15834,
    kDVKCorePrinterRefused = 16001,
    kDVKCoreFileListRefused = 15852
};
