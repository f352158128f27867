// The keys of the console's printer dictionaries: the registry's entries,
// the file and search records, the calibration dictionaries and the outline
// items. Defined once here for the whole console.
#pragma once

namespace orv::consolva {

// ---- records of the managed file and of search results
inline constexpr char kPM_FriendlyNameKey[] = "friendly_name";
// The managed printer file uses this same text for an element, and likewise serial_number,
// connection_address and the connection_type attribute. rg_managed_printer.cpp defines those texts
// again for itself, so a change here does not reach the file format and the two would drift apart.
inline constexpr char kPM_ModelNameKey[] = "model_name";
inline constexpr char kPM_SerialNumberKey[] = "serial_number";
inline constexpr char kPM_ConnectionTypeKey[] = "connection_type";
inline constexpr char kPM_ConnectionAddressKey[] = "connection_address";
// Same text as kPM_PbUnitKey below. In one map both constants reach the same value, so the two
// texts have to change together.
inline constexpr char kPM_UnitAvailableKey[] = "unitaveilable";

// ---- connection type names of the entries
inline constexpr char kPM_ConTypeNameSystem[] = "System_Installed";
// USB, IPv4, IPv6 and Bonjour are spelled here as in the managed file, but the system name above
// is not: the file has SystemInstalled without the underscore. Handing System_Installed to
// typeOfFileSpelling gives -1, so an entry's type name cannot stand in for the file's spelling.
inline constexpr char kPM_ConTypeNameUSB[] = "USB";
inline constexpr char kPM_ConTypeNameIPv4[] = "IPv4";
inline constexpr char kPM_ConTypeNameIPv6[] = "IPv6";
inline constexpr char kPM_ConTypeNameBonjour[] = "Bonjour";
// The file writer uses this word too, but typeOfFileSpelling does not accept it and answers -1.
inline constexpr char kPM_ConTypeNameUnknown[] = "Unknown";

// ---- rows of the printer selection panel
inline constexpr char kPM_SelPrnListManagedKey[] = "mannaged";
inline constexpr char kPM_SelPrnListinChangeableKey[] = "unchangeable";
inline constexpr char kPM_SelPrnListManagedSortKey[] = "sortmannaged";
inline constexpr char kPM_SelPrnListDispNameKey[] = "dmodelname";
inline constexpr char kPM_SelPrnListDispTypeKey[] = "dtypename";
inline constexpr char kPM_SelPrnListMemoKey[] = "memo";
inline constexpr char kPM_SelPrnListIsSamePrinterKey[] = "duplicate";

// ---- entry keys
inline constexpr char kPM_PrinterIdentifierKey[] = "printer_id";
inline constexpr char kPM_DisplayUINameKey[] = "printer_ui_name";
// A key like its neighbours although the constant lacks the Key ending, so a search for that
// ending passes over it.
inline constexpr char kPM_DoConnection[] = "doconnection";
inline constexpr char kPM_PrinterListStateKey[] = "liststate";
inline constexpr char kPM_SystemPrinterNameKey[] = "printer_name";
inline constexpr char kPM_DeviceURIKey[] = "printer_uri";
// The _sys ending keeps this and the next key apart from connection_type and connection_address,
// so one entry can carry both pairs without one overwriting the other.
inline constexpr char kPM_SystemConenctNameKey[] = "connection_type_sys";
inline constexpr char kPM_SystemObjectNameKey[] = "connection_address_sys";
// Differs from kPM_CiMediaTypeKey only in the case of one letter: mediatype here, mediaType there.
// QVariantMap compares its keys with case, so a lookup with the wrong one of the two finds
// nothing.
inline constexpr char kPM_LoadedMediaKey[] = "mediatype";
inline constexpr char kPM_BasicInfoKey[] = "basic";
inline constexpr char kPM_StatusInfoKey[] = "status";
inline constexpr char kPM_CalibrationInfoKey[] = "calibration";
inline constexpr char kPM_IsGettedAllCalibKey[] = "calibInfoGettedAll";
inline constexpr char kPM_FilterCalibInfoKey[] = "filteredcalibinfo";
inline constexpr char kPM_CommonCalibInfoKey[] = "commonCalibInfo";
inline constexpr char kPM_ScheduleInfoKey[] = "schedule";
inline constexpr char kPM_DeltaeInfoKey[] = "deltaEInfo";
inline constexpr char kPM_SensorInfoKey[] = "sensor";
inline constexpr char kPM_IPAddressKey[] = "ipaddress";

// ---- basic information
inline constexpr char kPM_PbLocationkey[] = "devloacation";
inline constexpr char kPM_PbModelKey[] = "devModel";
inline constexpr char kPM_PbFirmStringKey[] = "firmVersion";
inline constexpr char kPM_PbSerialKey[] = "serial";
inline constexpr char kPM_PbUnitKey[] = "unitaveilable";

// ---- status, schedule, delta E and sensor dictionaries
inline constexpr char kPM_StatusDetailKey[] = "detailCode";
inline constexpr char kPM_StatusonExtWarnKey[] = "onextWarn";
inline constexpr char kPM_CcshTimingStringKey[] = "ccshTimingStr";
// A separate value from ccshTimingStr above: a writer that changes one has to set the other as
// well, since nothing in a map ties them together.
inline constexpr char kPM_CcshTimingKey[] = "ccshTiming";
inline constexpr char kPM_CcshDayKey[] = "ccshDay";
inline constexpr char kPM_CcshWeekKey[] = "ccshWeek";
inline constexpr char kPM_CcshHourKey[] = "ccshHour";
inline constexpr char kPM_CcshMinuteKey[] = "ccshMinute";
inline constexpr char kPM_CcshModeKey[] = "ccshMode";
inline constexpr char kPM_CcshAutoKey[] = "ccshAuto";
inline constexpr char kPM_DeltaeTypeKey[] = "deltaeType";
inline constexpr char kPM_DeltaeThresoldKey[] = "deltaeThresold";
// This key and Humid begin with a capital, unlike most keys here. Looking up temp or humid misses
// them.
inline constexpr char kPM_SenTempKey[] = "Temp";
inline constexpr char kPM_SenHumidKey[] = "Humid";
// Same text as kPM_PbSerialKey, and firmVersion below repeats kPM_PbFirmStringKey. Basic and
// sensor values therefore need maps of their own: in a shared one the second insert would replace
// the first.
inline constexpr char kPM_SenSerialKey[] = "serial";
inline constexpr char kPM_SenWtileKey[] = "wtile";
inline constexpr char kPM_SenFirmStringKey[] = "firmVersion";
inline constexpr char kPM_SenLampngKey[] = "lamp";
inline constexpr char kPM_SenBackingKey[] = "backing";

// ---- calibration dictionaries
inline constexpr char kPM_CiMediaTypeKey[] = "mediaType";
inline constexpr char kPM_CiMediaGUIDKey[] = "mediaGUID";
inline constexpr char kPM_CiPaperKindKey[] = "paperKind";
inline constexpr char kPM_CiCommonMediaTypeKey[] = "commonType";
inline constexpr char kPM_CiIsCalibratedKey[] = "isCalibratedThisMedia";
inline constexpr char kPM_CiCalibTypeKey[] = "calibType";
inline constexpr char kPM_CiCalibDateKey[] = "calibDate";
inline constexpr char kPM_CiDotCountValueKey[] = "dotcountvalue";
inline constexpr char kPM_CiCchkExecGuidKey[] = "cchkExecGuidance";
inline constexpr char kPM_CiIsShowPanelKey[] = "showPanel";
inline constexpr char kPM_CiCanSPCalibKey[] = "canSPCalib";
inline constexpr char kPM_CiCanMSCalibKey[] = "canMSCalib";
inline constexpr char kPM_CiTargetCreateDateKey[] = "targetDate";
// Held beside calibDate under its own key. Setting one does not update the other, so code that
// changes the date has to look after both.
inline constexpr char kPM_CiCalibDateSortKey[] = "calibDateSort";
inline constexpr char kPM_CiTblStatusSortKey[] = "statusValue";
inline constexpr char kPM_CiIsLoadedKey[] = "thisPaperIsLoaded";
// The trailing underscore is part of the key.
inline constexpr char kPM_CiCalibNotifyKey[] = "notify_";
inline constexpr char kPM_CiCchkTypeKey[] = "cchkType";
inline constexpr char kPM_CiCchkDateKey[] = "cchkDate";
// The cchk prefix here and the calib prefix further down keep two sets of temperature, humidity
// and backing values apart within one dictionary, as in cchkTemp and calibTemp. Neither matches
// the sensor's plain Temp.
inline constexpr char kPM_CiCchkTempKey[] = "cchkTemp";
inline constexpr char kPM_CiCchkHumidKey[] = "cchkHumid";
inline constexpr char kPM_CiCchkBackingKey[] = "cchkBacking";
inline constexpr char kPM_CiCchkDeltaEThrKey[] = "cchkDeltaEThr";
inline constexpr char kPM_CiCchkDeltaEKey[] = "cchkDeltaE";
inline constexpr char kPM_CiCchkResultKey[] = "cchkResult";
inline constexpr char kPM_CiCalibinfoStatusKey[] = "calibinfoStatus";
inline constexpr char kPM_CiCalibTempKey[] = "calibTemp";
inline constexpr char kPM_CiCalibHumidKey[] = "calibHumid";
// The constant ends in a lower-case key, as kPM_PbLocationkey does, so a case-sensitive search for
// Key misses it.
inline constexpr char kPM_CiCalibBackingkey[] = "calibBacking";

// ---- outline items
inline constexpr char kPM_OutlineParentKey[] = "parent";
inline constexpr char kPM_OutlineTooltipKey[] = "tooltip";
inline constexpr char kPM_OutlineChildrenKey[] = "children";
inline constexpr char kPM_OutlineSpaceKey[] = "space";
inline constexpr char kPM_OutlineIsStandAloneKey[] = "isstandalone";
inline constexpr char kPM_OutlineIconNameKey[] = "iconname";
inline constexpr char kPM_LoadMediaPaperStatusKey[] = "paperstatus";
inline constexpr char kPM_LoadMediaNameKey[] = "loadMedianame";
inline constexpr char kPM_LoadMediaCommonNameKey[] = "commonMedianame";
// The outline items have their own spellings: loadmediadotcnt here against dotcountvalue in the
// calibration dictionaries, and targetcreatedate against targetDate. Values have to be moved key
// by key; inserting a calibration dictionary as it is would leave these keys unset.
inline constexpr char kPM_LoadMediaDotCountKey[] = "loadmediadotcnt";
inline constexpr char kPM_LoadMediaTargetDateKey[] = "targetcreatedate";
inline constexpr char kPM_LoadMediaIsTargetLatestKey[] = "istargetlatest";

} // namespace orv::consolva
