// Get groups for the device, its status, media and consumables, and the two
// printer-status groups.

#include "AdminGetGroups.h"

#include "tavoTypes.h"

#include <string>

namespace {

// 12 when the request names one of the keys (a group still to be written).
int32_t notBuilt(AdminGetCall& call, std::initializer_list<const char*> keys) {
    return AdminAnyKeyPresent(call.request, keys) ? kCoreErrOther : kCoreNoErr;
}

constexpr const char* kProtocolName = "HRMPv2.0";
constexpr int32_t kStatusFailureDetail = 1003;

// State and reason as one number: state in bits 16-23, reason in 0-7.
int32_t stateAndReason(uint8_t state, uint8_t reason) {
    return int32_t(uint32_t(state) << 16 | reason);
}

// A C string from a Pascal string, "UNKNOWN" when empty.
std::string pascalText(const uint8_t* pascal, const char* whenEmpty) {
    std::string text(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
    return text.empty() && whenEmpty ? whenEmpty : text;
}

} // namespace

// Group 1: the protocol name, answered without asking the printer.
int32_t AdminGetProtocolName(AdminGetCall& call) {
    int32_t probe = AdminProbeCString(call.request, ADMIN_KEY("ProtocolName"));
    if (probe != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(probe);
    }
    return ConvertTktLibErrToCoreErr(
        TktLibSetCString(call.response, ADMIN_KEY("ProtocolName"), kProtocolName));
}

// Group 2: the model name.
int32_t AdminGetComponentModel(AdminGetCall& call) {
    int32_t probe = AdminProbeCString(call.request, ADMIN_KEY("ComponentModel"));
    if (probe != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(probe);
    }
    uint8_t model[256] = {};
    int32_t rc = glue_hrmpGetComponentModel(call.session, model);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    std::string text = pascalText(model, kTktLibCStringPlaceholder);
    return ConvertTktLibErrToCoreErr(
        TktLibSetCString(call.response, ADMIN_KEY("ComponentModel"), text.c_str()));
}

// Group 3: account resources.
int32_t AdminGetAccountResources(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("AccountResourceCount")});
}

// Group 4: the printer's status. A refused connection answers from what the
// session saw when it opened; another failure answers "FAILURE" values.
int32_t AdminGetPrinterStatus(AdminGetCall& call) {
    const char* kOnline = ADMIN_KEY("PrinterOnline");
    const char* kDetail = ADMIN_KEY("PrinterDetailCode");
    const char* kState = ADMIN_KEY("PrinterStateAndReason");
    bool online = AdminProbeBoolean(call.request, kOnline) == kTktLibNoErr;
    bool detail = AdminProbeSInt32(call.request, kDetail) == kTktLibNoErr;
    int32_t last = AdminProbeSInt32(call.request, kState);
    bool state = last == kTktLibNoErr;
    if (!online && !detail && !state) {
        return ConvertTktLibErrToCoreErr(last);
    }
    uint8_t componentState = 1, reason = 0, onlineByte = 1;
    uint32_t detailCode = 0;
    int32_t rc = glue_hrmpGetComponentState2(call.session, &componentState, &reason, &onlineByte,
                                             &detailCode);
    if (rc == kTavoErrRefusedAtOnce) {
        GlueSession* s = call.session;
        componentState = s->componentState;
        reason = s->stateReason;
        onlineByte = s->online;
        detailCode = s->detailCode;
        rc = kGlueOK;
    }
    if (rc != kGlueOK) {
        if (online) {
            TktLibSetBoolean(call.response, kOnline, kTktLibBoolFailure);
        }
        if (detail) {
            TktLibSetSInt32(call.response, kDetail, kStatusFailureDetail);
        }
        if (state) {
            TktLibSetSInt32(call.response, kState, int32_t(kTktLibBoolFailure));
        }
        return AdminGetterResult(rc);
    }
    int32_t stored = kTktLibNoErr;
    if (online) {
        stored = TktLibSetBoolean(call.response, kOnline, onlineByte);
    }
    if (detail) {
        stored = TktLibSetSInt32(call.response, kDetail,
                                 int32_t(LocalCompareAndGetStatusCode(call.session, detailCode)));
    }
    if (state) {
        stored = TktLibSetSInt32(call.response, kState, stateAndReason(componentState, reason));
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 5: the detail codes as the printer lists them.
int32_t AdminGetDetailCodeList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("PrinterDetailCodeList")});
}

// Group 6: two-sided printing.
int32_t AdminGetPlexSupport(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("PlexSupport")});
}

// Group 7: the input trays (nested ticket).
int32_t AdminGetInputTrayList(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("InputTrayList")});
}

// Group 8: the administrator strings.
int32_t AdminGetManagerStrings(AdminGetCall& call) {
    return notBuilt(call,
                    {ADMIN_KEY("ManagerName"), ADMIN_KEY("ManagerNameByData"),
                     ADMIN_KEY("ManagerTelephoneNumber"), ADMIN_KEY("ManagerTelephoneNumberByData"),
                     ADMIN_KEY("ManagerComments"), ADMIN_KEY("ManagerCommentsByData")});
}

// Group 9: the device strings.
int32_t AdminGetDeviceStrings(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("DeviceName"), ADMIN_KEY("DeviceNameByData"),
                           ADMIN_KEY("DeviceLocations"), ADMIN_KEY("DeviceLocationsByData")});
}

// Group 10: the main firmware version.
int32_t AdminGetFirmVersion(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("FirmVersion")});
}

// Group 11: ink levels.
int32_t AdminGetMarkerLevels(AdminGetCall& call) {
    return notBuilt(call,
                    {ADMIN_KEY("BlackMarkerLinger"), ADMIN_KEY("MattBlackMarkerLinger"),
                     ADMIN_KEY("CyanMarkerLinger"), ADMIN_KEY("MagentaMarkerLinger"),
                     ADMIN_KEY("YellowMarkerLinger"), ADMIN_KEY("LightCyanMarkerLinger"),
                     ADMIN_KEY("LightMagentaMarkerLinger"), ADMIN_KEY("AllMarkerLingerList")});
}

// Group 12: the waste ink level.
int32_t AdminGetWasteInk(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WasteInkLinger")});
}

// Group 13: ink tank capacities.
int32_t AdminGetInkTankMaxAmount(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("InkTankMaxAmount")});
}

// Group 14: roll paper amounts.
int32_t AdminGetPaperAmount(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("PaperAmount"), ADMIN_KEY("PaperAmountRollUnit2")});
}

// Group 15: printed report strings.
int32_t AdminGetReportStrings(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("StatusPrintStrings"), ADMIN_KEY("JobLogStrings"),
                           ADMIN_KEY("ServicePrintStrings"), ADMIN_KEY("StatusPrintStringsUser")});
}

// Group 16: media editor data.
int32_t AdminGetMediaEditorData(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("MediaEditorInfo"), ADMIN_KEY("MediaEditorHeadInfo"),
                           ADMIN_KEY("MediaEditorInfo2"), ADMIN_KEY("MitMediaInfo")});
}

// Group 17: the device number.
int32_t AdminGetDeviceNumber(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("DeviceNumber")});
}

// Group 19: loaded media.
int32_t AdminGetLoadedMediaInfo(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("LoadedMediaInfo")});
}

// Group 21: the spectrophotometer's state.
int32_t AdminGetSpectrophotometerState(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("SpectrophotometerState")});
}

// Group 28: multi-sensor data.
int32_t AdminGetMultiSensorInfo(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("MultiSensorInfo")});
}

// Group 29: the spectrophotometer sensor texts.
int32_t AdminGetSpectrophotometerSensor(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDSpectrophotometerSensor")});
}

// Group 32: the status the session saw when it opened, without asking.
int32_t AdminGetPrinterStatusNotComm(AdminGetCall& call) {
    const char* kOnline = ADMIN_KEY("PrinterOnlineNotComm");
    const char* kDetail = ADMIN_KEY("PrinterDetailCodeNotComm");
    bool online = AdminProbeBoolean(call.request, kOnline) == kTktLibNoErr;
    int32_t last = AdminProbeSInt32(call.request, kDetail);
    bool detail = last == kTktLibNoErr;
    if (!online && !detail) {
        return ConvertTktLibErrToCoreErr(last);
    }
    int32_t stored = kTktLibNoErr;
    if (online) {
        stored = TktLibSetBoolean(call.response, kOnline, call.session->online);
    }
    if (detail) {
        stored = TktLibSetSInt32(
            call.response, kDetail,
            int32_t(LocalCompareAndGetStatusCode(call.session, call.session->detailCode)));
    }
    return ConvertTktLibErrToCoreErr(stored);
}

// Group 36: optional units.
int32_t AdminGetOptionalUnits(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("HDExist"), ADMIN_KEY("HDState"), ADMIN_KEY("MemoryExist"),
                           ADMIN_KEY("MemorySize"), ADMIN_KEY("FontExist"), ADMIN_KEY("FontName"),
                           ADMIN_KEY("CardUnitExist"), ADMIN_KEY("CardUnitName")});
}

// Group 37: the print monitor's functions.
int32_t AdminGetFuncForMonitor(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("FuncForMonitor")});
}

// Group 39: supported job attributes.
int32_t AdminGetJobAttributesSupported(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("JobAttributesSupported")});
}

// Group 40: supported methods.
int32_t AdminGetMethodsSupported(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("MethodsSupported")});
}

// Group 41: status report strings without the job log.
int32_t AdminGetStatusStringsNoJoblog(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("StatusPrintStringsNoJoblog")});
}

// Group 42: user status report strings without the job log.
int32_t AdminGetUserStatusStringsNoJoblog(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("StatusPrintStringsUserNoJoblog")});
}

// Group 43: job log strings without the job log.
int32_t AdminGetJobLogStringsNoJoblog(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("JobLogStringsNoJoblog")});
}

// Group 49: whether a firmware update is available.
int32_t AdminGetUpdateAvailableState(AdminGetCall& call) {
    return notBuilt(call, {ADMIN_KEY("WQDGetUpdateAvailableState")});
}

// Group 53: custom medium settings.
int32_t AdminGetCustomMedia(AdminGetCall& call) {
    return notBuilt(
        call,
        {ADMIN_KEY("WQDcMediaHeadHeightValue"), ADMIN_KEY("WQDcMediaHeadHeightAuto"),
         ADMIN_KEY("WQDcMediaAdsorptionPowerValue"), ADMIN_KEY("WQDcMediaAdsorptionPowerAuto"),
         ADMIN_KEY("WQDcMediaRollPaperCutValue"), ADMIN_KEY("WQDcMediaRollPaperCutAuto"),
         ADMIN_KEY("WQDcMediaBoderlessPrintValue"), ADMIN_KEY("WQDcMediaBoderlessPrintAuto"),
         ADMIN_KEY("WQDcMediaInkDryingTimeValue"), ADMIN_KEY("WQDcMediaInkDryingTimeAuto")});
}

// Group 54: loaded media per tray.
int32_t AdminGetLoadedMediaPerTray(AdminGetCall& call) {
    return notBuilt(call,
                    {ADMIN_KEY("WQDLoadedMediaTrayAlias"), ADMIN_KEY("WQDLoadedMediaLoadStatus"),
                     ADMIN_KEY("WQDLoadedMediaExMediumCode")});
}
