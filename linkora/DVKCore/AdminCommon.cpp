// Core error codes and conversions. Each lower layer's codes are mapped here
// once, by fixed tables.

#include "DVKCore/AdminCommon.h"

#include "DVKCore/hrmpUtil.h"
#include "tavowrapper/tavoTypes.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Ticket results: an absent key is not an error of the request.
int32_t ConvertTktLibErrToCoreErr(int32_t value) {
    switch (value) {
    case kTktLibNoErr:
    case kTktLibNotFoundErr:
        return kCoreNoErr;
    case kTktLibMemErr:
        return kCoreErrMemory;
    default:
        return kCoreErrTicket;
    }
}

// Transport results.
int32_t LocalConvertTavoErrToCoreErr(int32_t value) {
    switch (value) {
    case kTavoOK:
        return kCoreNoErr;
    case kTavoErrBusy:
        return kCoreErrBusy;
    case kTavoErrTryAgain:
        return kCoreErrTryAgain;
    case kTavoErrReset:
        return kCoreErrReset;
    case kTavoErrTimeout:
        return kCoreErrTimeout;
    case kTavoErrRefused:
        return kCoreErrRefused;
    case kTavoErrRefusedAtOnce:
        return kCoreErrPrinterRefused;
    default:
        return kCoreErrOther;
    }
}

// Glue and transport results.
int32_t ConvertGlueErrToCoreErr(int32_t value) {
    switch (value) {
    case kGlueErrVersion:
        return kCoreErrVersion;
    case kGlueErrNoV2:
        return kCoreErrNoV2;
    case kGlueErrMismatch:
        return kCoreErrMismatch;
    case kGlueErrParam:
        return kCoreErrProtocolParam;
    case kGlueErrMemory:
        return kCoreErrMemory;
    default:
        return LocalConvertTavoErrToCoreErr(value);
    }
}

// Per-operation results of the control dispatcher.
int32_t ConvertGlueErrToControlErr(int32_t value) {
    if (value == kTavoErrRefusedAtOnce) {
        return kControlErrRefused;
    }
    if (value == kTavoErrNoCause) {
        return kControlErrOther;
    }
    return value;
}

// A glue result as the dispatchers take it.
int32_t CheckHRMPErr(int32_t value) {
    int32_t low = int32_t(uint32_t(value) & 0xFFFF);
    if (low == 0 || checkHRMPError(low)) {
        return kCoreNoErr;
    }
    if (low == kHrmpStatusMismatch) {
        return kGlueErrMismatch;
    }
    return int32_t(int16_t(uint16_t(low)));
}

namespace {

// A new NUL-terminated copy of `chars` for a C caller (free()).
char* newCString(std::string_view chars) {
    char* text = static_cast<char*>(std::malloc(chars.size() + 1));
    if (text) {
        std::memcpy(text, chars.data(), chars.size());
        text[chars.size()] = '\0';
    }
    return text;
}

} // namespace

// A new NUL-terminated copy of a Pascal string's characters.
char* CreateCStringFromPascalString(const uint8_t* pascal) {
    return pascal ? newCString(PascalChars(pascal)) : nullptr;
}

// Writes `text` as a Pascal string into `buffer`.
bool ConvertCStringToPascalString(const char* text, uint8_t* buffer, uint64_t size) {
    if (!text || !buffer) {
        return false;
    }
    size_t length = std::strlen(text);
    if (length >= 256 || size == 0 || length > size - 1) {
        return false;
    }
    WritePascal(buffer, text);
    return true;
}

// A new string of the characters after the three-byte UTF-8 marker.
char* CreateCStringFromUTF8PascalString(const uint8_t* pascal) {
    if (!pascal || pascal[0] <= 2) {
        return nullptr;
    }
    return newCString(PascalChars(pascal).substr(3));
}

// A new array of SInt32 numbers.
TktLibArray* CreateNumberArray(const int32_t* values, int32_t count) {
    if (!values) {
        return nullptr;
    }
    auto* array = new (std::nothrow) TktLibArray;
    for (int32_t i = 0; array && i < count; ++i) {
        array->append(orv::pl::num(values[i]));
    }
    return array;
}

// A new array of Boolean strings.
TktLibArray* CreateBooleanArray(const uint32_t* values, int32_t count) {
    if (!values) {
        return nullptr;
    }
    auto* array = new (std::nothrow) TktLibArray;
    for (int32_t i = 0; array && i < count; ++i) {
        array->append(TktLibConvertBooleanNumToCFString(int32_t(values[i])));
    }
    return array;
}
