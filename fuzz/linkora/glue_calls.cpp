// The glue fuzzer's calls; see glue_calls.h.

#include "glue_calls.h"

#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminKeys.h"
#include "DVKCore/lib_hrmpGlueGetsFiles.h"
#include "DVKCore/lib_hrmpGlueJobList.h"

#include <algorithm>

// Binds a management session to a transport the caller supplies, then drives it through one
// sequence of getters, list readers, support queries and dispatchers, parts of it repeated by
// counts the replies give. bindGlueSession comes first, since runGlueCalls needs its session;
// closing that session and then destroying the transport are left to the caller. Under the fuzzer
// each write takes the next reply of the input, and the seed writer stores replies in the same
// order, so adding, removing or moving a request shifts the replies that later calls get.
GlueSession* bindGlueSession(TavoObject* transport, const char* transportUri, HrmpTiming timing) {
    GlueSession* s = new GlueSession;
    s->bind = new HrmpBindRequest;
    s->bind->transportUri = transportUri;
    s->bind->transport = transport;
    s->listExPauseMs = 0;
    s->maxContinuations = 8;
    uint16_t family = kHrmpFamilyNet;
    int reserved = 0;
    // Success is 1 here, unlike the glue calls below, where 0 is success. A failed bind frees the
    // request and the session but not the transport, which both callers then destroy themselves.
    if (HRMP_Bind(s->bind, &family, &reserved, &s->codec, &timing) != 1) {
        delete s->bind;
        delete s;
        return nullptr;
    }
    return s;
}

// Most results are ignored on purpose, so a refused or malformed reply does not stop the calls
// after it. Output variables are shared between calls; a value matters only where a loop reads it
// straight after the call that set it. The seed writer passes null and 0 for the bytes.
void runGlueCalls(GlueSession* s, const uint8_t* bytes, size_t size) {
    Pwl_Mem_Handle a = Pwl_Mem_NewHandle(8), b = Pwl_Mem_NewHandle(8), c = Pwl_Mem_NewHandle(8);
    // The text getters are given no buffer length, so these sizes are the room they rely on; the
    // same holds for the smaller arrays further down.
    uint8_t text[256], text2[256], u8a = 0, u8b = 0, u8c = 0, u8d = 0;
    uint16_t u16a = 0, u16b = 0;
    // u32d goes into the paper amount call as 2, while the other numbers here start at 0.
    uint32_t u32a = 0, u32b = 0, u32c = 0, u32d = 2;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    glue_hrmpGetComponentModel(s, text);
    glue_hrmpGetComponentState2(s, &u8a, &u8b, &u8c, &u32a);
    glue_hrmpGetComponentStatus2CodeList(s, a, &i32);
    glue_hrmpGetStringAttribute(s, 101, 1039, &u16a, text);
    glue_hrmpGetWQDChangeMode(s, 1, 1, &u8a, &u8b, &u16a, &u8c);
    glue_hrmpGetWQDLoadedMediaInfo(s, &u8a);
    glue_hrmpGetWQDLoadedMediaInfo2(s, a, b, c, &i32);
    glue_hrmpGetInktankMaxAmount(s, a, &u32a);
    glue_hrmpGetWQDPaperAmount(s, &u32a, &u32b, &u32c, &u32d);
    glue_hrmpGetWQDJobCompleteInfo(s, &u8a, &u16a, &i32, &u16b, text, &u16a, text2);
    GluePrintRemainTime remain;
    glue_hrmpGetWQDPrintRemainTime(s, &remain);
    GlueCalibrationList calibrations;
    // A result structure that carries a handle is lent one made above before its call, as are the
    // mismatch and colorant structures below; the handles stay owned by this function.
    calibrations.entries = a;
    glue_hrmpGetWQDCalibrationInfo(s, &calibrations);
    glue_hrmpColorCheckThreshold(s, 2, &u8a, &u16a, &u8b);
    glue_hrmpColorCheckSchedule(s, 2, &u8a, &u32a, &u32b, &u8b, &u8c);
    glue_hrmpWQDTestPrint2Ex(s, &u8a, 0, &u8b, &u8d);
    glue_hrmpGetWQDTestPrint2Status(s, &i32);
    glue_hrmpSupportJobAttribute(s, 0x400);
    glue_hrmpSupportPrinterAttribute(s, 0x1);
    glue_hrmpSupportFileBoxAttribute(s, 0x2);
    glue_hrmpSupportExecJobOperation(s, 0x4);
    glue_hrmpSupportJobAttributeList(s, b, &i32);
    glue_hrmpSupportMethodList(s, c, &i32);
    uint8_t flags[4];
    glue_hrmpGetfunc_forMonitor(s, flags);
    const uint32_t objects[3] = {1, 2, 3};
    const uint16_t attributes[2] = {4, 279};
    glue_hrmpGet2(s, 3, objects, 2, attributes, a, &u32a, &u16a);
    uint64_t path = 0;
    glue_hrmpListAttributesOpen2(s, 601, 2, attributes, a, &u32a, &u16a, &path);
    glue_hrmpGetListElement(s, 601, 2132, b, &u64, &u16a);
    glue_hrmpListObjects2(s, 201, 22, 501, 0, c, &u64, &u16a);
    glue_hrmpListEx_ushort(s, 101, 9, &u16a, c, &u64, &u16b);
    // Job lists, documents, files and file boxes.
    uint32_t handles[64] = {};
    // The capacity is given in bytes, 64 handles of 4 bytes making 256, while u16a receives a
    // number of handles.
    uint64_t handleBytes = sizeof handles;
    if (glue_hrmpGetJobListToBuf(s, handles, &handleBytes, &u16a) == 0) {
        // Each job's record, as the job list reads them, and one handle
        // that is not in the list.
        uint8_t jobName[33], owner[33], clientNumber[33], clientId[64];
        uint8_t status = 0, reason = 0, third = 0;
        uint32_t cs1 = 0, cs2 = 0, cs3 = 0, code = 0, impressions = 0, done = 0, bytesSent = 0;
        int16_t when[7];
        // With u16a at 3, i runs from 0 to 3 and the last pass asks for 0xFFFFFFFF. With u16a at
        // 200 the bound is 64, so handles is never read past its end and i = 64 takes the absent
        // handle.
        for (uint16_t i = 0; i <= std::min<uint16_t>(u16a, 64); ++i) {
            uint32_t handle = i < std::min<uint16_t>(u16a, 64) ? handles[i] : 0xFFFFFFFFu;
            glue_hrmpGetJobAttrFromBuf(s, handle, jobName, &cs1, text, &cs2, owner, &cs3, &status,
                                       &reason, &third, &code, &impressions, &done, &bytesSent,
                                       when, clientNumber, clientId);
        }
    }
    // Starts null and is disposed of whatever the parser returns, so a list left by a failed parse
    // is released too.
    GlueJobAttr* parsed = nullptr;
    get_JobAttrList_FromGet2(bytes, size, 4, &parsed);
    dispose_JobAttrList(&parsed);
    GlueJobMediumMismatch mismatch;
    mismatch.statusCodes = b;
    glue_hrmpGetWQDJobMediumMismatch(s, 1, 2, &mismatch, 0xFF);
    glue_hrmpGetWQDDocumentList(s, 1, c, &i32);
    GlueExtendedMediumId mediumId;
    glue_hrmpGetExtendedMediumID(s, 2, &mediumId);
    GlueCalibrationInfo2 info2;
    glue_hrmpGetWQDCalibrationInfo2(s, 1, 2, 0, text, &info2);
    if (glue_hrmpGetFileList(s, 3, 0, a, &u32a, kFileListEstimatedTime, &u32b) == 0) {
        // Runs one index past the count to reach the range check: a count of 2 asks for 0, 1 and
        // 2. The cap of 64 keeps a huge count from a reply from stalling the run. The records are
        // read out of a, so no other call may refill it before the loop ends.
        for (uint32_t i = 0; i <= std::min<uint32_t>(u32a, 64); ++i) {
            GlueFileRecord file;
            glue_hrmpGetFileInfo(a, i, &file);
        }
    }
    if (glue_hrmpGetFileBoxList(s, 1, b, &u64) == 0) {
        // The same bounds apply to the boxes held in b; an empty list still asks for index 0.
        for (uint64_t i = 0; i <= std::min<uint64_t>(u64, 64); ++i) {
            GlueFileBoxRecord box;
            glue_hrmpGetFileBoxInfo(b, i, &box);
        }
    }
    glue_hrmpGetFileBoxSize(s, 10650, &i32, &i32);
    // Firmware, units, inks, custom media and trays.
    uint16_t u16c = 0, u16d = 0;
    glue_hrmpGetFirmMainVersion(s, &u16a, text, &u16b, &u16c, &u16d, &u8a);
    glue_hrmpGetAccountResourceCount(s, a, &i32);
    glue_hrmpGetPlexSupport(s, &u8a, &u8b);
    glue_hrmpGetSpectrophotometer(s, &u64);
    uint8_t name2[33];
    glue_hrmpGetOptionalUnitsSupport(s, &u8a, &u64, &u8b, &u64, &u8c, text, &u8d, name2);
    GlueColorantInfo colorants;
    colorants.lists[0] = a;
    colorants.pairs = b;
    glue_hrmpGetMarkerColorantInfo(s, &colorants);
    glue_hrmpGetMarkerInfo(s, &u32a, name2, &u32b, &i32, text2);
    uint8_t presence[2];
    glue_hrmpGetMarkerSupplyCounterInfo(s, &u8a, presence);
    glue_hrmpGetWQDCustomMediaInfo(s, 0x9999, a, b, c, &i32);
    uint64_t trays = 0;
    if (glue_hrmpGetInputTrayList(s, c, &trays) == 0) {
        for (uint64_t i = 0; i <= trays; ++i) {
            GlueTrayRecord tray;
            glue_hrmpGetInputTrayInfo(s, c, i, &tray);
        }
    }
    // Must match the number of entries in ids, since the call learns the array's length only from
    // it.
    uint64_t count = 2;
    uint32_t ids[2] = {1, 2};
    glue_hrmpDeleteFiles(s, &count, ids, 0);
    // The set and control dispatchers on the same replies: the confirmations
    // they answer, and the marker list that head cleaning filters.
    TktLibTicket* request = nullptr;
    TktLibTicket* response = nullptr;
    TktLibCreateTicket(&request);
    TktLibCreateTicket(&response);
    TktLibSetSInt32(request, ADMIN_KEY("WQDCalibrationAdjustValue"), 1);
    TktLibSetSInt32(request, ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), 1);
    TktLibSetSInt32(request, ADMIN_KEY("WQDColorCheckThresholdValue"), 300);
    TktLibSetSInt32(request, ADMIN_KEY("FileBoxHandle"), 7);
    TktLibSetCString(request, ADMIN_KEY("FileBoxName"), "Box");
    AdminSetInfo(s, request, response);
    // Added to the same request, which is not cleared here, so the control dispatcher is handed
    // the set keys as well.
    TktLibSetSInt32(request, ADMIN_KEY("HeadCleaningNumber"), 1);
    TktLibSetSInt32(request, ADMIN_KEY("WQDTestPrint2Ex"), 145);
    AdminControlInfo(s, request, response);
    // The get dispatcher's device groups over what is left of the replies.
    TktLibTicket* get = nullptr;
    TktLibCreateTicket(&get);
    // The get request carries keys with a type and no value. The three loops are split by that
    // type, so a new key belongs in the loop whose type it is read as.
    for (const char* key :
         {ADMIN_KEY("ComponentModel"), ADMIN_KEY("DeviceLocations"), ADMIN_KEY("DeviceNumber")}) {
        TktLibSetAttribute(get, key, kTktLibTypeCString);
    }
    for (const char* key :
         {ADMIN_KEY("PrinterStateAndReason"), ADMIN_KEY("FirmVersion"), ADMIN_KEY("PlexSupport"),
          ADMIN_KEY("BlackMarkerLinger"), ADMIN_KEY("WasteInkLinger"),
          ADMIN_KEY("SpectrophotometerState"), ADMIN_KEY("WQDcMediaHeadHeightValue")}) {
        TktLibSetAttribute(get, key, kTktLibTypeSInt32);
    }
    for (const char* key : {ADMIN_KEY("AccountResourceCount"), ADMIN_KEY("AllMarkerLingerList"),
                            ADMIN_KEY("PaperAmount"), ADMIN_KEY("StatusPrintStrings"),
                            ADMIN_KEY("WQDSpectrophotometerSensor"), ADMIN_KEY("FontName"),
                            ADMIN_KEY("FuncForMonitor"), ADMIN_KEY("WQDLoadedMediaTrayAlias")}) {
        TktLibSetAttribute(get, key, kTktLibTypeSInt32Array);
    }
    TktLibSetAttribute(get, ADMIN_KEY("MitMediaInfo"), kTktLibTypeData);
    TktLibSet2ClassAttribute(get, ADMIN_KEY("InputTrayList"), ADMIN_KEY("TrayCount"),
                             kTktLibTypeSInt32);
    // Replaced so that the get dispatcher fills an empty ticket, not one holding the set and
    // control answers.
    TktLibDisposeTicket(response);
    TktLibCreateTicket(&response);
    AdminGetInfo(s, get, response);
    TktLibDisposeTicket(get);
    TktLibDisposeTicket(request);
    TktLibDisposeTicket(response);
    // Last, since it opens a data channel of its own: a binary resource (the
    // colorimetry block) assembled from continued packets.
    uint32_t resourceSize = 0;
    // Both callers install a transport table override before this runs, so the new channel also
    // goes through their scripted or recording functions.
    glue_hrmpBinaryAquireResource(s, kGlueCallsResource, a, &resourceSize);
    // Nothing above returns early, so the three handles are released on every run.
    Pwl_Mem_DisposeHandle(a);
    Pwl_Mem_DisposeHandle(b);
    Pwl_Mem_DisposeHandle(c);
}
