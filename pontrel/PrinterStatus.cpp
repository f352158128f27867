// Status requests and the rules that turn the printer's attributes into the
// plug-in's records.

#include "PrinterStatus.h"

#include "text_encoding.h"
#include "ticket_keys.h"

#include <algorithm>
#include <cstring>

namespace pontrel {

namespace {

// PWL_KEY texts passed as the optional list argument name where a key is nested; nullptr in that
// place means the key stands at the top level of the ticket. The same choice must be made when
// requesting and when reading a tray key.
constexpr const char* kTrayList = PWL_KEY("InputTrayList");
// Bytes set aside for each tray name in one flat buffer, so the name of tray 2 starts at byte 160.
constexpr uint32_t kTrayNameSlot = 80;
constexpr uint32_t kSensorSlot = 255;
// Must equal the size of sensorTexts_ and sensorSet_ in the header and the number of entries in
// the field table of ticketGetSensorInformation, since all three are walked with the same index.
constexpr size_t kSensorTexts = 15;
constexpr int32_t kTrayTypeRoll = 5;
constexpr int32_t kLoaded = 1;
// An array type is the sum of the array marker and its element type; string and Boolean arrays are
// built the same way where they are requested.
constexpr uint32_t kNumberArray = kDVKTypeArray + kDVKTypeSInt32;

// These aliases are tried first when the loaded medium is chosen.
bool isRollTray(int32_t alias) {
    return alias == 201 || alias == 202 || alias == 203 || alias == 211;
}

// These aliases are considered only when no roll tray reports a loaded medium.
bool isManualTray(int32_t alias) {
    return alias == 7 || alias == 18 || alias == 19 || alias == 20;
}

} // namespace

// Adds to the request the keys that ticketValues later reads for the same item, so a key added to
// one switch needs its partner in the other. Each key is requested with the type its reader
// expects. Where an item needs several calls, the first failure ends the chain and its code is
// returned. An unknown item adds nothing and still succeeds.
int32_t PrinterStatus::appendTicketAttributes(Ticket* request, int32_t item) {
    switch (item) {
    case kItemStateAndReason:
        return requestKeys(request, {PWL_KEY("PrinterStateAndReason")}, kDVKTypeSInt32);
    case kItemDetailCode:
        return requestKeys(request, {PWL_KEY("PrinterDetailCode")}, kDVKTypeSInt32);
    case kItemDetailCodeList:
        return requestKeys(request, {PWL_KEY("PrinterDetailCodeList")}, kNumberArray);
    case kItemUnitState:
        return requestKeys(request, {PWL_KEY("SpectrophotometerState")}, kDVKTypeSInt32);
    case kItemModeState:
        return requestKeys(request, {PWL_KEY("WQDChangeModeState")}, kDVKTypeSInt32);
    case kItemOnline: {
        int32_t rc = requestKeys(request, {PWL_KEY("PrinterOnline")}, kDVKTypeBoolean);
        // The state word comes from the same printer read and tells a failed
        // read apart from a real answer, which the Boolean alone cannot.
        return rc != kPrinterResultSuccess
                   ? rc
                   : requestKeys(request, {PWL_KEY("PrinterStateAndReason")}, kDVKTypeSInt32);
    }
    case kItemInkLinger:
        return requestKeys(request, {PWL_KEY("AllMarkerLingerList")}, kNumberArray);
    // The loaded-media lists and the paper amounts are top-level keys, while the tray lists sit
    // under kTrayList. All of them go into one request because ticketGetMediaInformation picks an
    // entry from the first group and uses its position in the second.
    case kItemLoadMedia: {
        int32_t rc =
            requestKeys(request,
                        {PWL_KEY("WQDLoadedMediaTrayAlias"), PWL_KEY("WQDLoadedMediaLoadStatus"),
                         PWL_KEY("WQDLoadedMediaExMediumCode")},
                        kNumberArray);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("TrayCount")}, kDVKTypeSInt32, kTrayList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("TrayName")}, kDVKTypeArray + kDVKTypeCString,
                             kTrayList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request,
                             {PWL_KEY("TrayType"), PWL_KEY("MediumType"), PWL_KEY("MediumTypeEx")},
                             kNumberArray, kTrayList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("IsMediumEx")}, kDVKTypeArray + kDVKTypeBoolean,
                             kTrayList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request,
                             {PWL_KEY("MediumSizeID"), PWL_KEY("MediumSizeWidth"),
                              PWL_KEY("MediumSizeHeight"), PWL_KEY("MediumLinger")},
                             kNumberArray, kTrayList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("PaperAmount"), PWL_KEY("PaperAmountRollUnit2")},
                             kNumberArray);
        return rc;
    }
    // The location is requested as raw data, not as a string, because its character set arrives
    // separately in DeviceLocationsCode and the text has to be converted after reading.
    case kItemBasicInfo: {
        int32_t rc = requestKeys(request, {PWL_KEY("ComponentModel")}, kDVKTypeCString);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("DeviceLocationsByData")}, kDVKTypeData);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("DeviceLocationsCode"), PWL_KEY("FirmVersion")},
                             kDVKTypeSInt32);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("DeviceNumber")}, kDVKTypeCString);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("SpectrophotometerState")}, kDVKTypeSInt32);
        return rc;
    }
    case kItemSensorInfo:
        return requestKeys(request, {PWL_KEY("WQDSpectrophotometerSensor")},
                           kDVKTypeArray + kDVKTypeCString);
    // The unit state travels along because the record also holds an availability flag derived from
    // it.
    case kItemModelAndNumber: {
        int32_t rc = requestKeys(request, {PWL_KEY("ComponentModel"), PWL_KEY("DeviceNumber")},
                                 kDVKTypeCString);
        return rc != kPrinterResultSuccess
                   ? rc
                   : requestKeys(request, {PWL_KEY("SpectrophotometerState")}, kDVKTypeSInt32);
    }
    default:
        return kPrinterResultSuccess;
    }
}

// Sends the response to the reader for the item. The type behind value is not checked, so the
// caller must pass exactly the record or number that the item's cast names. The detail-code list
// is the exception: it ignores value and keeps its result in this object, to be fetched with
// detailCodeList. An unknown item succeeds and leaves value untouched.
int32_t PrinterStatus::ticketValues(Ticket* response, int32_t item, void* value) {
    switch (item) {
    case kItemStateAndReason:
        return ticketGetStateAndReason(response, static_cast<s_stateInfo*>(value));
    case kItemDetailCode:
        return ticketGetAnySInt32(response, PWL_KEY("PrinterDetailCode"),
                                  static_cast<int32_t*>(value));
    case kItemDetailCodeList:
        return ticketGetDetailCodeList(response);
    case kItemUnitState:
        return ticketGetAnySInt32(response, PWL_KEY("SpectrophotometerState"),
                                  static_cast<int32_t*>(value));
    case kItemModeState:
        return ticketGetAnySInt32(response, PWL_KEY("WQDChangeModeState"),
                                  static_cast<int32_t*>(value));
    case kItemOnline:
        return ticketGetOnline(response, static_cast<uint8_t*>(value));
    case kItemInkLinger:
        return ticketGetInkLingers(response, static_cast<int32_t*>(value));
    case kItemLoadMedia:
        return ticketGetMediaInformation(response, static_cast<s_media*>(value));
    case kItemBasicInfo:
        return ticketGetBasicInformation(response, static_cast<s_prnBasicInfo*>(value));
    case kItemSensorInfo:
        return ticketGetSensorInformation(response, static_cast<s_sensorInfo*>(value));
    case kItemModelAndNumber:
        return ticketGetSearchPrinterInfo(response, static_cast<s_searchPrnterInfo*>(value));
    default:
        return kPrinterResultSuccess;
    }
}

// Splits one 32-bit word into two halves: 0x00030012 gives state 3 and reason 18. On a failed read
// the record keeps what the caller put there.
int32_t PrinterStatus::ticketGetStateAndReason(Ticket* response, s_stateInfo* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t word = 0;
    int32_t rc = dvk_->sint32Value(response, PWL_KEY("PrinterStateAndReason"), nullptr, &word);
    if (rc == kPrinterResultSuccess) {
        // The cast to unsigned keeps the shift from copying the sign bit. The failed-read word
        // 0x80000001 thus gives state 32768 and reason 1 rather than a negative state.
        value->state = int32_t(uint32_t(word) >> 16);
        value->reason = int32_t(uint32_t(word) & 0xFFFF);
    }
    return rc;
}

// Combines two keys of the same answer: the Boolean gives the result, and the state word can
// overrule it. If the state word itself can't be read, the Boolean stands.
int32_t PrinterStatus::ticketGetOnline(Ticket* response, uint8_t* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    uint8_t online = 0;
    int32_t rc = dvk_->booleanValue(response, PWL_KEY("PrinterOnline"), nullptr, &online);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // A failed state read answers "FAILURE", which reads as true; the state
    // word of the same read shows it, and such a printer is not online.
    int32_t word = 0;
    if (dvk_->sint32Value(response, PWL_KEY("PrinterStateAndReason"), nullptr, &word) ==
            kPrinterResultSuccess &&
        word == kStateReadFailed) {
        *value = 0;
        // Reported as a failure and not merely as offline, so checkAllStatus stops here as well.
        return kPrinterResultFailed;
    }
    *value = online;
    return kPrinterResultSuccess;
}

// The count is written even when no list is held. Null means that no list was read successfully,
// while a non-null pointer with count 0 means the printer answered with an empty list. The pointer
// refers to this object's own storage and goes stale with the next list request or
// deleteDetailCodeList.
const int32_t* PrinterStatus::detailCodeList(int32_t* count) const {
    if (count) {
        *count = int32_t(detailCodeList_.size());
    }
    return hasDetailCodeList_ ? detailCodeList_.data() : nullptr;
}

// Clearing the flag along with the data is what makes detailCodeList return null again.
void PrinterStatus::deleteDetailCodeList() {
    detailCodeList_.clear();
    detailCodeList_.shrink_to_fit();
    hasDetailCodeList_ = false;
}

int32_t PrinterStatus::ticketGetDetailCodeList(Ticket* response) {
    // The old list goes first, so a failed read can't leave earlier codes looking like the current
    // answer.
    deleteDetailCodeList();
    int32_t error = 0;
    std::vector<int32_t> codes =
        dvk_->arrayFromTicket(response, PWL_KEY("PrinterDetailCodeList"), nullptr, &error);
    if (error != kPrinterResultSuccess) {
        // The reader's own error code is replaced by the general failure here, whereas
        // ticketGetInkLingers passes it on.
        return kPrinterResultFailed;
    }
    detailCodeList_ = std::move(codes);
    // Keep a valid pointer even for an empty list, so success never hands out null.
    detailCodeList_.reserve(1);
    hasDetailCodeList_ = true;
    return kPrinterResultSuccess;
}

// The bounds belong to the lower class: 20 is still low, 21 is enough, 100 is enough and 101 is
// out of range.
int32_t PrinterStatus::checkInkState(int32_t level) {
    if (level == 0) {
        return kPrinterInkEmpty;
    }
    if (level <= 20) {
        return kPrinterInkLow;
    }
    return level <= 100 ? kPrinterInkEnough : kPrinterInkOutOfRange;
}

// Reduces all ink levels to one verdict, the worst one found. Out of range outranks empty, empty
// outranks low, and 0 remains when every level is enough or the list holds no level.
int32_t PrinterStatus::ticketGetInkLingers(Ticket* response, int32_t* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t error = 0;
    std::vector<int32_t> levels =
        dvk_->arrayFromTicket(response, PWL_KEY("AllMarkerLingerList"), nullptr, &error);
    if (error != kPrinterResultSuccess) {
        return error;
    }
    *value = 0;
    // Levels sit at the odd positions, so the loop starts at 1 and steps by 2. For {1, 50, 2, 15,
    // 3, 0} it judges 50, 15 and 0, moving the result from enough to low to empty. A trailing
    // entry without a partner is skipped.
    for (size_t i = 1; i < levels.size(); i += 2) {
        int32_t judged = checkInkState(levels[i]);
        if (judged == kPrinterInkOutOfRange) {
            *value = kPrinterInkOutOfRange;
            // Nothing later may replace this verdict, so the remaining levels need no look.
            break;
        }
        // Low is taken only if no earlier ink was empty; without that condition the levels 0 and
        // then 15 would end as low.
        if (judged == kPrinterInkEmpty ||
            (judged == kPrinterInkLow && *value != kPrinterInkEmpty)) {
            *value = judged;
        }
    }
    return kPrinterResultSuccess;
}

// Picks the loaded medium from three parallel lists and reports its position through index. The
// three fields of value are written only once an entry has been chosen, so a failure or an answer
// without media leaves them alone.
int32_t PrinterStatus::ticketGetLoadMediaTypeEx(Ticket* response, s_media* value, int32_t* index) {
    std::vector<int32_t> lists[3];
    const char* keys[3] = {PWL_KEY("WQDLoadedMediaExMediumCode"),
                           PWL_KEY("WQDLoadedMediaLoadStatus"), PWL_KEY("WQDLoadedMediaTrayAlias")};
    // The order of keys fixes the meaning of lists[0], lists[1] and lists[2], which are given
    // names right after the loop.
    for (int k = 0; k < 3; ++k) {
        int32_t error = 0;
        lists[k] = dvk_->arrayFromTicket(response, keys[k], nullptr, &error);
        if (error != kPrinterResultSuccess) {
            return error;
        }
    }
    const auto& codes = lists[0];
    const auto& status = lists[1];
    const auto& alias = lists[2];
    // One index reads all three lists, so differing lengths can't be paired and would lead to
    // reads past the shorter one.
    if (codes.size() != status.size() || codes.size() != alias.size()) {
        return kPrinterResultFailed;
    }
    if (alias.empty()) {
        return kPrinterResultNoMedia;
    }
    // The list size is no valid position and so stands for "nothing chosen yet". Both loops test
    // it in their condition, which stops them at the first hit and skips the second loop if the
    // first one found a roll.
    size_t chosen = alias.size();
    for (size_t i = 0; i < alias.size() && chosen == alias.size(); ++i) {
        if (isRollTray(alias[i]) && status[i] == kLoaded)
            chosen = i;
    }
    // With aliases {7, 201}, both loaded, the roll at position 1 has already won although the
    // manual tray comes first in the list. This pass runs only if no roll is loaded.
    for (size_t i = 0; i < alias.size() && chosen == alias.size(); ++i) {
        if (isManualTray(alias[i]) && status[i] == kLoaded)
            chosen = i;
    }
    if (chosen == alias.size()) {
        return kPrinterResultNoMedia;
    }
    value->trayAlias = alias[chosen];
    value->loadStatus = status[chosen];
    value->mediumCode = codes[chosen];
    *index = int32_t(chosen);
    return kPrinterResultSuccess;
}

// Reads every tray list first, lets ticketGetLoadMediaTypeEx choose the loaded entry, then copies
// that entry's values into the record. A missing list therefore fails the call before value is
// touched.
int32_t PrinterStatus::ticketGetMediaInformation(Ticket* response, s_media* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t count = 0;
    // A tray count that can't be read is treated like zero trays and gives the no-media result,
    // which checkAllStatus accepts as a normal answer. The check also keeps a negative count from
    // turning into a huge size below.
    if (dvk_->sint32Value(response, PWL_KEY("TrayCount"), kTrayList, &count) !=
            kPrinterResultSuccess ||
        count <= 0) {
        return kPrinterResultNoMedia;
    }
    const size_t n = size_t(count);
    // Zeroed, so a printer answering fewer entries than trays leaves zeros.
    std::vector<char> names(n * kTrayNameSlot, 0);
    std::vector<int32_t> trayType(n), mediumType(n), mediumTypeEx(n), sizeId(n), width(n),
        height(n), linger(n);
    // Bytes rather than bool, because std::vector<bool> is packed and offers no data() pointer to
    // fill.
    std::vector<uint8_t> isEx(n);
    // Each key answers a pair: the amount itself, then a word holding two 16-bit halves.
    int32_t amount[2] = {}, amountRoll2[2] = {};

    // From here on rc carries the first failure through the chain: each later read is skipped once
    // one has failed, and the single check at the end returns that code.
    int32_t rc = dvk_->stringValues(response, PWL_KEY("TrayName"), kTrayList, names.data(),
                                    kTrayNameSlot, n);
    // Pairs a key with the vector it fills, so lists of the same type are read in a loop. All
    // vectors were sized to n beforehand, which is the capacity passed with each read.
    struct NumberList {
        const char* key;
        std::vector<int32_t>* out;
    } numbers[] = {{PWL_KEY("TrayType"), &trayType},
                   {PWL_KEY("MediumType"), &mediumType},
                   {PWL_KEY("MediumTypeEx"), &mediumTypeEx}};
    for (auto& l : numbers) {
        if (rc == kPrinterResultSuccess)
            rc = dvk_->sint32Values(response, l.key, kTrayList, l.out->data(), n);
    }
    if (rc == kPrinterResultSuccess)
        rc = dvk_->booleanValues(response, PWL_KEY("IsMediumEx"), kTrayList, isEx.data(), n);
    NumberList sizes[] = {{PWL_KEY("MediumSizeID"), &sizeId},
                          {PWL_KEY("MediumSizeWidth"), &width},
                          {PWL_KEY("MediumSizeHeight"), &height},
                          {PWL_KEY("MediumLinger"), &linger}};
    for (auto& l : sizes) {
        if (rc == kPrinterResultSuccess)
            rc = dvk_->sint32Values(response, l.key, kTrayList, l.out->data(), n);
    }
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Values(response, PWL_KEY("PaperAmount"), nullptr, amount, 2);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Values(response, PWL_KEY("PaperAmountRollUnit2"), nullptr, amountRoll2, 2);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }

    int32_t index = 0;
    rc = ticketGetLoadMediaTypeEx(response, value, &index);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // The position comes from the loaded-media lists, whose length is independent of TrayCount, so
    // it has to be checked before it indexes the tray vectors. By now trayAlias, loadStatus and
    // mediumCode are already set, even though the result says no media.
    if (index < 0 || size_t(index) >= n) {
        return kPrinterResultNoMedia;
    }
    const size_t i = size_t(index);
    value->mediumType = mediumType[i];
    value->isMediumEx = isEx[i];
    value->mediumSizeID = sizeId[i];
    value->mediumWidth = width[i];
    value->mediumHeight = height[i];
    value->mediumLinger = linger[i];
    // Only roll trays carry an amount; for other types the three fields are set to zero so that no
    // old value remains.
    if (trayType[i] == kTrayTypeRoll) {
        const char* name = &names[i * kTrayNameSlot];
        // Only the exact name "Roll2" selects the second pair; every other roll name uses the
        // first.
        const int32_t* pair = std::strcmp(name, "Roll2") == 0 ? amountRoll2 : amount;
        // The amount arrives in tenths, so 305 becomes 30.5. The second word is split like the
        // state word: 0x00020005 gives 2 and 5.
        value->paperAmount = pair[0] / 10.0;
        value->amountWordHigh = int32_t(uint32_t(pair[1]) >> 16);
        value->amountWordLow = int32_t(uint32_t(pair[1]) & 0xFFFF);
    } else {
        value->paperAmount = 0.0;
        value->amountWordHigh = 0;
        value->amountWordLow = 0;
    }
    return kPrinterResultSuccess;
}

// Fills the record field by field and stops at the first failure, so an error can leave the
// earlier fields set. printerBasicInfo zeroes the record beforehand, which keeps the remaining
// ones defined.
int32_t PrinterStatus::ticketGetBasicInformation(Ticket* response, s_prnBasicInfo* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = dvk_->stringValue(response, PWL_KEY("ComponentModel"), nullptr, value->model,
                                   sizeof value->model);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // Read before the location because the conversion needs it.
    int32_t charset = 0;
    rc = dvk_->sint32Value(response, PWL_KEY("DeviceLocationsCode"), nullptr, &charset);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // The location is converted bounded by its own length, so a value that
    // fills all 256 bytes is never read past its end.
    int32_t size = int32_t(sizeof value->location);
    rc = dvk_->dataValue(response, PWL_KEY("DeviceLocationsByData"), nullptr,
                         reinterpret_cast<uint8_t*>(value->location), &size);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    // Converts in place: size is the length of the data just read, and the third argument is the
    // room the result may take.
    changeEncoding(value->location, size, int32_t(sizeof value->location), charset);
    rc = dvk_->sint32Value(response, PWL_KEY("FirmVersion"), nullptr, &value->firmVersion);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    rc = dvk_->stringValue(response, PWL_KEY("DeviceNumber"), nullptr, value->serial,
                           sizeof value->serial);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    int32_t unit = 0;
    rc = dvk_->sint32Value(response, PWL_KEY("SpectrophotometerState"), nullptr, &unit);
    if (rc == kPrinterResultSuccess) {
        // Stores the derived flag, not the raw state: state 2 gives 0, any other state gives 1.
        value->unitAvailable = unitAvailable(unit);
    }
    return rc;
}

// Pointers handed out in an earlier s_sensorInfo refer to these strings and must not be used after
// this call.
void PrinterStatus::deleteSensorInfomation() {
    for (auto& t : sensorTexts_) {
        t.clear();
        t.shrink_to_fit();
    }
    sensorSet_.fill(false);
}

// Copies the texts into this object and points the record's fields at them. The record owns
// nothing, and its pointers last until the next sensor request, deleteSensorInfomation or the end
// of this object. The old texts are dropped even if value is null or the read fails.
int32_t PrinterStatus::ticketGetSensorInformation(Ticket* response, s_sensorInfo* value) {
    deleteSensorInfomation();
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t error = 0;
    uint32_t count = dvk_->arrayCountFromTicket(response, PWL_KEY("WQDSpectrophotometerSensor"),
                                                nullptr, &error);
    if (error != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    // The extra zero byte ends the last text even if it fills its slot, and it keeps the buffer
    // non-empty when the count is 0.
    std::vector<char> slots(size_t(count) * kSensorSlot + 1, 0);
    if (count > 0 &&
        dvk_->stringValues(response, PWL_KEY("WQDSpectrophotometerSensor"), nullptr, slots.data(),
                           kSensorSlot, count) != kPrinterResultSuccess) {
        return kPrinterResultFailed;
    }
    // Only two shapes of answer are used: exactly 2 texts, or at least 15, of which the first 15
    // are kept. A count of 14 keeps none and still succeeds, with every field null.
    size_t kept = count == 2 ? 2 : count >= kSensorTexts ? kSensorTexts : 0;
    for (size_t i = 0; i < kept; ++i) {
        sensorTexts_[i] = std::string(&slots[i * kSensorSlot]);
        sensorSet_[i] = true;
    }
    // The order here is the order of the texts in the printer's answer; moving an entry would put
    // a text under the wrong field. With 2 texts only the first two fields are set.
    const char** fields[kSensorTexts] = {
        &value->sensorSerialStr, &value->whiteTileSerialStr, &value->sensorFirmStr,
        &value->lampInfoStr,     &value->lifespanStr,        &value->maunterSerialStr,
        &value->maunterFirmStr,  &value->sensorAvailableStr, &value->backingInfoStr,
        &value->drySettingStr,   &value->carrigeScanCntStr,  &value->unitMoveCntStr,
        &value->fanTimeStr,      &value->temperatureStr,     &value->humidityStr};
    // A null field means the text was not supplied, while a supplied but empty text gives a
    // pointer to an empty string. sensorSet_ exists to keep the two apart.
    for (size_t i = 0; i < kSensorTexts; ++i) {
        *fields[i] = sensorSet_[i] ? sensorTexts_[i].c_str() : nullptr;
    }
    return kPrinterResultSuccess;
}

int32_t PrinterStatus::ticketGetSearchPrinterInfo(Ticket* response, s_searchPrnterInfo* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = dvk_->stringValue(response, PWL_KEY("ComponentModel"), nullptr, value->model,
                                   sizeof value->model);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->stringValue(response, PWL_KEY("DeviceNumber"), nullptr, value->serial,
                               sizeof value->serial);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    int32_t unit = 0;
    rc = dvk_->sint32Value(response, PWL_KEY("SpectrophotometerState"), nullptr, &unit);
    // Unlike ticketGetBasicInformation, this sets the flag on failure too, to 0. Model and serial
    // are already filled by then.
    value->unitAvailable = rc == kPrinterResultSuccess ? unitAvailable(unit) : 0;
    return rc;
}

// ---- the printer's status operations

int32_t checkAllStatus(PrinterStatus& status, s_printerState* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    // A four-byte field left at this preset reads 0x07070707, or 117901063, which a caller can
    // tell from a real 0.
    std::memset(out, 7, sizeof *out);
    s_stateInfo state{};
    int32_t detail = 0, unit = 0, mode = 0, ink = 0;
    uint8_t online = 0;
    s_media media{};
    int32_t rc = status.valuesFromPrinter(kItemStateAndReason, &state);
    if (rc == kPrinterResultSuccess)
        rc = status.valuesFromPrinter(kItemDetailCode, &detail);
    if (rc == kPrinterResultSuccess)
        rc = status.valuesFromPrinter(kItemUnitState, &unit);
    if (rc == kPrinterResultSuccess)
        rc = status.valuesFromPrinter(kItemModeState, &mode);
    if (rc == kPrinterResultSuccess)
        rc = status.valuesFromPrinter(kItemOnline, &online);
    // The online flag is not copied to the record, but its request still counts: if it fails, the
    // whole call fails.
    if (rc == kPrinterResultSuccess)
        rc = status.valuesFromPrinter(kItemInkLinger, &ink);
    if (rc == kPrinterResultSuccess) {
        rc = status.valuesFromPrinter(kItemLoadMedia, &media);
        if (rc == kPrinterResultNoMedia) {
            // No loaded medium is a normal condition here, not an error. The reset is needed
            // because the no-media result can come after loadStatus was filled, when the chosen
            // position lies beyond the tray count.
            media.loadStatus = 0;
            rc = kPrinterResultSuccess;
        }
    }
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    out->printerState = state.state;
    out->detailCode = detail;
    out->modeState = mode;
    out->loadStatus = media.loadStatus;
    out->inkState = ink;
    out->unitState = unit;
    return kPrinterResultSuccess;
}

// Presets the result to 0, so on failure the caller finds 0 and must tell it from a real state by
// the return code.
int32_t printerState(PrinterStatus& status, int32_t* state) {
    if (!state) {
        return kPrinterResultBadArgument;
    }
    *state = 0;
    s_stateInfo info{};
    int32_t rc = status.valuesFromPrinter(kItemStateAndReason, &info);
    if (rc == kPrinterResultSuccess) {
        *state = info.state;
    }
    return rc;
}

// Runs a single-number item with its preset of 0.
static int32_t singleNumber(PrinterStatus& status, int32_t item, int32_t* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    *out = 0;
    return status.valuesFromPrinter(item, out);
}

// The code, like the mode and unit state below, is passed on as the printer gave it, without any
// judgement.
int32_t printerStatus(PrinterStatus& status, int32_t* detailCode) {
    return singleNumber(status, kItemDetailCode, detailCode);
}

// The returned list is borrowed from status: the caller must not free it, and must copy it if it
// is to outlive the next list request. An empty list succeeds with a non-null pointer and count 0.
int32_t printerStatusList(PrinterStatus& status, const int32_t** list, int32_t* count) {
    if (!list || !count) {
        return kPrinterResultBadArgument;
    }
    *list = nullptr;
    // Null is allowed as the target because this item's reader never uses it.
    int32_t rc = status.valuesFromPrinter(kItemDetailCodeList, nullptr);
    if (rc == kPrinterResultSuccess) {
        *list = status.detailCodeList(count);
    }
    return rc;
}

int32_t printerOnline(PrinterStatus& status, uint8_t* online) {
    if (!online) {
        return kPrinterResultBadArgument;
    }
    *online = 0;
    // A separate variable keeps the caller's flag at 0 unless the whole request succeeds.
    uint8_t answer = 0;
    int32_t rc = status.valuesFromPrinter(kItemOnline, &answer);
    if (rc == kPrinterResultSuccess) {
        *online = answer;
    }
    return rc;
}

int32_t printerMode(PrinterStatus& status, int32_t* mode) {
    return singleNumber(status, kItemModeState, mode);
}

int32_t printerUnitState(PrinterStatus& status, int32_t* state) {
    return singleNumber(status, kItemUnitState, state);
}

// Uses the unit state item and derives the flag from it. A failed request leaves 0, so an unknown
// state counts as not available.
int32_t printerUnitAvailable(PrinterStatus& status, uint8_t* available) {
    if (!available) {
        return kPrinterResultBadArgument;
    }
    *available = 0;
    int32_t unit = 0;
    int32_t rc = status.valuesFromPrinter(kItemUnitState, &unit);
    if (rc == kPrinterResultSuccess) {
        *available = PrinterStatus::unitAvailable(unit);
    }
    return rc;
}

// The number is the overall verdict from ticketGetInkLingers, not a level. Its 0 for enough ink
// equals the preset, so the return code has to be checked first.
int32_t printerInkLinger(PrinterStatus& status, int32_t* state) {
    return singleNumber(status, kItemInkLinger, state);
}

// Makes two requests, the second only if the first succeeds. The code is delivered even when the
// state request fails; state and reason are then 0 and the failure is returned.
int32_t getComponentInfo(PrinterStatus& status, int32_t* code, int32_t* state, int32_t* reason) {
    if (!code) {
        return kPrinterResultBadArgument;
    }
    int32_t rc = status.valuesFromPrinter(kItemDetailCode, code);
    s_stateInfo info{};
    if (rc == kPrinterResultSuccess) {
        rc = status.valuesFromPrinter(kItemStateAndReason, &info);
        if (rc != kPrinterResultSuccess) {
            // Drops whatever the failed request may have left, so that state and reason are both
            // 0.
            info = {};
        }
    }
    // Checked only after the requests, so code may already be written when this returns the
    // bad-argument result, which also replaces any printer error.
    if (!state || !reason) {
        return kPrinterResultBadArgument;
    }
    *state = info.state;
    *reason = info.reason;
    return rc;
}

int32_t printerLoadMediaInfo(PrinterStatus& status, s_media* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    // Zeroing first matters because the reader can return before filling every field, for example
    // when no medium is loaded.
    std::memset(out, 0, sizeof *out);
    return status.valuesFromPrinter(kItemLoadMedia, out);
}

int32_t printerBasicInfo(PrinterStatus& status, s_prnBasicInfo* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    std::memset(out, 0, sizeof *out);
    return status.valuesFromPrinter(kItemBasicInfo, out);
}

// The texts in the record belong to status, so status must outlive their use and a further sensor
// request makes them invalid.
int32_t printerSensorInfo(PrinterStatus& status, s_sensorInfo* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    std::memset(out, 0, sizeof *out);
    return status.valuesFromPrinter(kItemSensorInfo, out);
}

// A lighter request than printerBasicInfo: it leaves out the location and firmware version.
int32_t printerModelAndNumber(PrinterStatus& status, s_searchPrnterInfo* out) {
    if (!out) {
        return kPrinterResultBadArgument;
    }
    std::memset(out, 0, sizeof *out);
    return status.valuesFromPrinter(kItemModelAndNumber, out);
}

} // namespace pontrel
