// Attribute setters of the protocol glue: one setting becomes one Set2 or
// ExecuteMethod request. A printer that refuses a setting answers a
// protocol status, which is returned so that the caller can report it.

#include "DVKCore/lib_hrmpGlue.h"

#include <cstring>

namespace {

constexpr uint32_t kObjectPreInfo = 72001;
constexpr uint16_t kMethodMediaListNumber = 16400;
constexpr uint16_t kMethodFixCustomMedia = 16420;
constexpr uint16_t kMethodCustomMediaInfo = 16421;
constexpr uint16_t kMethodAppointMediaTypeEx = 16422;
constexpr uint16_t kMethodSetMediaType = 16423;
constexpr uint16_t kMethodPreInfo = 16394;
constexpr uint8_t kCustomMediaSet = 1;
constexpr uint8_t kTrayAnyMedium = 0x99;
constexpr uint32_t kPreInfoCount = 12;
constexpr size_t kPreInfoBytes = 55;
constexpr int32_t kStatusPreInfoRefused = 11;

// A setting sent by ExecuteMethod; the reply's content is not used.
int32_t executeSetting(GlueSession* s, uint32_t object, uint16_t method, const uint8_t* input,
                       uint16_t length) {
    if (!s) {
        return kGlueErrParam;
    }
    return glue_hrmpExecuteMethod(s, object, method, input, &length, nullptr, nullptr);
}

} // namespace

// Clears the last request from the session's send buffer, so that a
// password it carried does not stay in memory after the request.
void glueWipeSendBuffer(GlueSession* s) {
    if (s && s->codec && s->codec->sendBuffer && s->codec->sendBuffer->block) {
        explicit_bzero(s->codec->sendBuffer->block, s->codec->sendBuffer->size);
    }
}

// Set2 of a protocol string value: u16 charset, then the Pascal string.
int32_t glue_hrmpSetStringAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                                    uint16_t charset, const uint8_t* text,
                                    const uint32_t* selector) {
    if (!s || !text) {
        return kGlueErrParam;
    }
    uint8_t value[2 + 256];
    hrmp::putU16(value, charset);
    std::memcpy(value + 2, text, size_t(text[0]) + 1);
    uint16_t length = uint16_t(text[0] + 3);
    if (!selector) {
        return glue_hrmpSet2(s, object, attribute, value, length, nullptr);
    }
    // The selector goes on the wire big-endian; the caller's number stays
    // as it was, so a second send with the same selector is the same.
    uint8_t wire[4];
    hrmp::putU32(wire, *selector);
    uint32_t selectorWire;
    std::memcpy(&selectorWire, wire, sizeof selectorWire);
    int32_t rc = glue_hrmpSet2(s, object, attribute, value, length, &selectorWire);
    explicit_bzero(wire, sizeof wire);
    explicit_bzero(&selectorWire, sizeof selectorWire);
    glueWipeSendBuffer(s);
    return rc;
}

// Number of the media list in use (method 16400).
int32_t glue_hrmpSetMediaListNumber(GlueSession* s, uint8_t number) {
    return executeSetting(s, kObjectPrinter, kMethodMediaListNumber, &number, 1);
}

// Fixes the custom medium (method 16420).
int32_t glue_hrmpSetFixCustomMedia(GlueSession* s, uint16_t value) {
    uint8_t input[2];
    hrmp::putU16(input, value);
    return executeSetting(s, kObjectPrinter, kMethodFixCustomMedia, input, sizeof input);
}

// One item of a custom medium (method 16421, set form).
int32_t glue_hrmpSetWQDCustomMediaInfo(GlueSession* s, uint16_t medium, uint8_t item,
                                       uint8_t value) {
    uint8_t input[5] = {0, 0, kCustomMediaSet, item, value};
    hrmp::putU16(input, medium);
    return executeSetting(s, kObjectPrinter, kMethodCustomMediaInfo, input, sizeof input);
}

// The appointed extended media type (method 16422).
int32_t glue_hrmpSetAppointMediaTypeEx(GlueSession* s, uint16_t value) {
    uint8_t input[2];
    hrmp::putU16(input, value);
    return executeSetting(s, kObjectPrinter, kMethodAppointMediaTypeEx, input, sizeof input);
}

// The media type of a tray (method 16423).
int32_t glue_hrmpSetMediaType(GlueSession* s, uint8_t mediaType, uint8_t trayAlias) {
    const uint8_t input[5] = {mediaType, kTrayAnyMedium, kTrayAnyMedium, trayAlias, 0};
    return executeSetting(s, kObjectPrinter, kMethodSetMediaType, input, sizeof input);
}

// Pre-information (method 16394 on object 72001): exactly twelve values
// packed into 55 bytes; any other count sends nothing.
int32_t glue_hrmpSetPreInfo(GlueSession* s, uint32_t count, const int32_t* values) {
    if (!s) {
        return kGlueErrParam;
    }
    if (count != kPreInfoCount) {
        return kGlueOK;
    }
    if (!values) {
        return kGlueErrParam;
    }
    uint8_t input[kPreInfoBytes] = {};
    hrmp::putU32(input + 0, uint32_t(values[0]));
    input[4] = uint8_t(values[1]);
    input[5] = uint8_t(values[2]);
    input[6] = uint8_t(values[3]);
    hrmp::putU16(input + 7, uint16_t(values[4]));
    hrmp::putU32(input + 9, uint32_t(values[5]));
    hrmp::putU32(input + 13, uint32_t(values[6]));
    input[17] = uint8_t(values[7]);
    input[18] = uint8_t(values[8]);
    hrmp::putU16(input + 19, uint16_t(values[9]));
    input[21] = uint8_t(values[10]);
    input[22] = uint8_t(values[11]);
    int32_t rc = executeSetting(s, kObjectPreInfo, kMethodPreInfo, input, sizeof input);
    return rc == kStatusPreInfoRefused ? kGlueErrParam : rc;
}
