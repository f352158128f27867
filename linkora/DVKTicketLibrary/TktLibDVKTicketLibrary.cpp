// The ticket library over the platform's property-list values.
//
// Every entry point catches std::bad_alloc and reports it as kTktLibMemErr,
// so no exception leaves the library. A value of the wrong kind under a key
// (a number where a C string is asked for, an array where a nested ticket is
// expected) is refused with kTktLibParamErr rather than read: ticket files
// come from other processes, and a caller must never be told it got a value
// it did not get.

#include "DVKTicketLibrary/TktLib.h"

#include "plist/pl_codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

using namespace orv::pl;

namespace {

// A ticket nests one level; arrays and their elements add two more. Anything
// much deeper in a ticket file is not a ticket.
constexpr int kParseMaxDepth = 16;

// True when every character of the key is 7-bit ASCII.
bool zIsAsciiKey(std::string_view key) {
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Looks `key` up: 0 with the stored value, 2 for a non-ASCII key, 3 when absent.
int32_t zLookup(const TktLibTicket* ticket, const char* key, Object** value) {
    std::string_view k(key);
    if (!zIsAsciiKey(k)) {
        return kTktLibMemErr;
    }
    Object* v = ticket->get(k);
    if (!v) {
        return kTktLibNotFoundErr;
    }
    *value = v;
    return kTktLibNoErr;
}

// Looks `key` up and checks that the stored value is of kind T (1 when not).
template <class T>
int32_t zLookupAs(const TktLibTicket* ticket, const char* key, T** value) {
    Object* v = nullptr;
    int32_t r = zLookup(ticket, key, &v);
    if (r != kTktLibNoErr) {
        return r;
    }
    T* typed = as<T>(v);
    if (!typed) {
        return kTktLibParamErr;
    }
    *value = typed;
    return kTktLibNoErr;
}

// Stores `value` under an ASCII key.
int32_t zStore(TktLibTicket* ticket, const char* key, Object* value) {
    std::string_view k(key);
    if (!zIsAsciiKey(k)) {
        return kTktLibMemErr;
    }
    ticket->set(k, value);
    return kTktLibNoErr;
}

// The Boolean string of a Boolean number; the strings live for the whole process.
TktLibString* zBooleanString(uint32_t value) {
    static TktLibString* const kTrue = make<String>(kTktLibBoolStringTrue).leak();
    static TktLibString* const kFalse = make<String>(kTktLibBoolStringFalse).leak();
    static TktLibString* const kUnknown = make<String>(kTktLibBoolStringUnknown).leak();
    static TktLibString* const kFailure = make<String>(kTktLibBoolStringFailure).leak();
    switch (value) {
    case kTktLibBoolTrue:
        return kTrue;
    case kTktLibBoolFalse:
        return kFalse;
    case kTktLibBoolFailure:
        return kFailure;
    default:
        return kUnknown;
    }
}

// The Boolean number of a Boolean string (exact, case-sensitive).
uint32_t zBooleanNumber(const std::string& s) {
    if (s == kTktLibBoolStringTrue) {
        return kTktLibBoolTrue;
    }
    if (s == kTktLibBoolStringFalse) {
        return kTktLibBoolFalse;
    }
    if (s == kTktLibBoolStringUnknown) {
        return kTktLibBoolUnknown;
    }
    return kTktLibBoolFailure;
}

// The single element that a placeholder of `type` holds; null for an unknown code.
Ref<Object> zPlaceholderElement(int32_t type) {
    switch (type) {
    case kTktLibTypeCString:
    case kTktLibTypeCStringArray:
        return data(kTktLibCStringPlaceholder, std::strlen(kTktLibCStringPlaceholder));
    case kTktLibTypeSInt32:
    case kTktLibTypeSInt32Array:
        return num(kTktLibSInt32Placeholder);
    case kTktLibTypeBoolean:
    case kTktLibTypeBooleanArray:
        return Ref<Object>(zBooleanString(kTktLibBoolUnknown));
    case kTktLibTypeData:
    case kTktLibTypeDataArray:
        return make<Data>();
    default:
        return {};
    }
}

// The placeholder of a type code: the element itself, or an array of one.
Ref<Object> zPlaceholder(int32_t type) {
    Ref<Object> element = zPlaceholderElement(type);
    if (!element || type < kTktLibTypeCStringArray) {
        return element;
    }
    auto array = make<Array>();
    array->append(element);
    return array;
}

// Zero-fills the buffer and copies what fits, always NUL-terminated.
void zCopyToBuffer(const TktLibData& data, char* buffer, size_t length) {
    std::memset(buffer, 0, length);
    size_t n = std::min(data.size(), length - 1);
    if (n > 0) { // empty data may have no storage at all
        std::memcpy(buffer, data.bytes(), n);
    }
}

// Runs `body`, turning memory exhaustion into the library's result code.
template <class F>
int32_t zGuard(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kTktLibMemErr;
    }
}

// Finds the nested ticket under `classKey`: 3 when absent, 1 when not a ticket.
int32_t zClassTicket(TktLibTicket* ticket, const char* classKey, TktLibTicket** nested) {
    return zLookupAs<TktLibTicket>(ticket, classKey, nested);
}

// Reads through the nested ticket under `classKey` with a one-level getter.
template <class F>
int32_t zGet2Class(TktLibTicket* ticket, const char* classKey, const char* key, F&& get) {
    if (!ticket || !classKey || !key) {
        return kTktLibParamErr;
    }
    TktLibTicket* nested = nullptr;
    int32_t r = zClassTicket(ticket, classKey, &nested);
    return r != kTktLibNoErr ? r : get(nested);
}

} // namespace

int32_t TktLibCreateTicket(TktLibTicket** out) {
    if (!out) {
        return kTktLibParamErr;
    }
    return zGuard([&] {
        *out = make<TktLibTicket>().leak();
        return kTktLibNoErr;
    });
}

int32_t TktLibDisposeTicket(TktLibTicket* ticket) {
    if (!ticket) {
        return kTktLibParamErr;
    }
    ticket->release();
    return kTktLibNoErr;
}

int32_t TktLibCreateSerializedDataWithTicket(TktLibTicket* ticket, TktLibData** out) {
    if (!ticket || !out) {
        return kTktLibParamErr;
    }
    *out = nullptr;
    return zGuard([&] {
        std::vector<uint8_t> bytes;
        if (!encode(*ticket, Format::Binary, &bytes)) {
            return kTktLibSerializeErr;
        }
        *out = make<Data>(std::move(bytes)).leak();
        return kTktLibNoErr;
    });
}

int32_t TktLibCreateTicketWithSerializedData(TktLibData* data, TktLibTicket** out) {
    if (!data || !out) {
        return kTktLibParamErr;
    }
    *out = nullptr;
    return zGuard([&] {
        DecodeLimits limits;
        limits.maxDepth = kParseMaxDepth;
        Ref<Object> root = decode(data->bytes(), data->size(), nullptr, limits);
        if (!root) {
            return kTktLibParseErr;
        }
        if (!as<TktLibTicket>(root.get())) {
            return kTktLibParamErr;
        }
        *out = static_cast<TktLibTicket*>(root.leak());
        return kTktLibNoErr;
    });
}

int32_t TktLibMergeTicket(TktLibTicket* destination, TktLibTicket* source) {
    if (!destination || !source) {
        return kTktLibParamErr;
    }
    return zGuard([&] {
        // Take the pairs out first: the destination may be the source itself.
        std::vector<std::pair<std::string, Ref<Object>>> pairs(source->items().begin(),
                                                               source->items().end());
        for (const auto& [key, value] : pairs) {
            destination->set(key, value);
        }
        return kTktLibNoErr;
    });
}

int32_t TktLibSetAttribute(TktLibTicket* ticket, const char* key, int32_t type) {
    if (!ticket || !key) {
        return kTktLibParamErr;
    }
    return zGuard([&] {
        if (!zIsAsciiKey(key)) {
            return kTktLibMemErr;
        }
        Ref<Object> placeholder = zPlaceholder(type);
        if (!placeholder) {
            return kTktLibParamErr;
        }
        return zStore(ticket, key, placeholder.get());
    });
}

int32_t TktLibSetCString(TktLibTicket* ticket, const char* key, const char* value) {
    if (!ticket || !key || !value) {
        return kTktLibParamErr;
    }
    return zGuard([&] { return zStore(ticket, key, data(value, std::strlen(value)).get()); });
}

int32_t TktLibSetSInt32(TktLibTicket* ticket, const char* key, int32_t value) {
    if (!ticket || !key) {
        return kTktLibParamErr;
    }
    return zGuard([&] { return zStore(ticket, key, num(value).get()); });
}

int32_t TktLibSetBoolean(TktLibTicket* ticket, const char* key, uint32_t value) {
    if (!ticket || !key) {
        return kTktLibParamErr;
    }
    return zGuard([&] { return zStore(ticket, key, zBooleanString(value)); });
}

int32_t TktLibSetCFData(TktLibTicket* ticket, const char* key, TktLibData* value) {
    if (!ticket || !key || !value) {
        return kTktLibParamErr;
    }
    return zGuard([&] { return zStore(ticket, key, value); });
}

int32_t TktLibSetCFArray(TktLibTicket* ticket, const char* key, TktLibArray* value) {
    if (!ticket || !key || !value) {
        return kTktLibParamErr;
    }
    return zGuard([&] { return zStore(ticket, key, value); });
}

int32_t TktLibSetTicket(TktLibTicket* ticket, const char* key, TktLibTicket* value) {
    // A ticket stored inside itself could never be released or serialised.
    if (!ticket || !key || !value || value == ticket) {
        return kTktLibParamErr;
    }
    return zGuard([&] { return zStore(ticket, key, value); });
}

int32_t TktLibSet2ClassAttribute(TktLibTicket* ticket, const char* classKey, const char* key,
                                 int32_t type) {
    if (!ticket || !classKey || !key) {
        return kTktLibParamErr;
    }
    return zGuard([&] {
        Ref<TktLibTicket> nested;
        TktLibTicket* stored = nullptr;
        int32_t r = zClassTicket(ticket, classKey, &stored);
        if (r == kTktLibNoErr) {
            nested = Ref<TktLibTicket>(stored);
        } else if (r == kTktLibNotFoundErr) {
            nested = make<TktLibTicket>();
        } else {
            return r;
        }
        // On failure a new nested ticket is dropped and the outer one is unchanged.
        r = TktLibSetAttribute(nested.get(), key, type);
        if (r != kTktLibNoErr) {
            return r;
        }
        return TktLibSetTicket(ticket, classKey, nested.get());
    });
}

int32_t TktLibGetCString(TktLibTicket* ticket, const char* key, char* buffer, uint32_t length) {
    if (!ticket || !key || !buffer || length == 0) {
        return kTktLibParamErr;
    }
    TktLibData* value = nullptr;
    int32_t r = zLookupAs<TktLibData>(ticket, key, &value);
    if (r != kTktLibNoErr) {
        return r;
    }
    zCopyToBuffer(*value, buffer, length);
    return kTktLibNoErr;
}

int32_t TktLibGetSInt32(TktLibTicket* ticket, const char* key, int32_t* out) {
    if (!ticket || !key || !out) {
        return kTktLibParamErr;
    }
    orv::pl::Integer* value = nullptr;
    int32_t r = zLookupAs<orv::pl::Integer>(ticket, key, &value);
    if (r != kTktLibNoErr) {
        return r;
    }
    int64_t v = value->value();
    if (v < INT32_MIN || v > INT32_MAX) {
        return kTktLibNotFoundErr;
    }
    *out = int32_t(v);
    return kTktLibNoErr;
}

int32_t TktLibGetBoolean(TktLibTicket* ticket, const char* key, uint32_t* out) {
    if (!ticket || !key || !out) {
        return kTktLibParamErr;
    }
    TktLibString* value = nullptr;
    int32_t r = zLookupAs<TktLibString>(ticket, key, &value);
    if (r != kTktLibNoErr) {
        return r;
    }
    *out = zBooleanNumber(value->value());
    return kTktLibNoErr;
}

int32_t TktLibGetCFData(TktLibTicket* ticket, const char* key, TktLibData** out) {
    if (!ticket || !key || !out) {
        return kTktLibParamErr;
    }
    return zLookupAs<TktLibData>(ticket, key, out);
}

int32_t TktLibGetCFArray(TktLibTicket* ticket, const char* key, TktLibArray** out) {
    if (!ticket || !key || !out) {
        return kTktLibParamErr;
    }
    return zLookupAs<TktLibArray>(ticket, key, out);
}

int32_t TktLibGetTicket(TktLibTicket* ticket, const char* key, TktLibTicket** out) {
    if (!ticket || !key || !out) {
        return kTktLibParamErr;
    }
    return zLookupAs<TktLibTicket>(ticket, key, out);
}

int32_t TktLibGet2ClassCString(TktLibTicket* ticket, const char* classKey, const char* key,
                               char* buffer, uint32_t length) {
    if (!buffer || length == 0) {
        return kTktLibParamErr;
    }
    return zGet2Class(ticket, classKey, key, [&](TktLibTicket* nested) {
        return TktLibGetCString(nested, key, buffer, length);
    });
}

int32_t TktLibGet2ClassSInt32(TktLibTicket* ticket, const char* classKey, const char* key,
                              int32_t* out) {
    if (!out) {
        return kTktLibParamErr;
    }
    return zGet2Class(ticket, classKey, key,
                      [&](TktLibTicket* nested) { return TktLibGetSInt32(nested, key, out); });
}

int32_t TktLibGet2ClassBoolean(TktLibTicket* ticket, const char* classKey, const char* key,
                               uint32_t* out) {
    if (!out) {
        return kTktLibParamErr;
    }
    return zGet2Class(ticket, classKey, key,
                      [&](TktLibTicket* nested) { return TktLibGetBoolean(nested, key, out); });
}

int32_t TktLibGet2ClassCFData(TktLibTicket* ticket, const char* classKey, const char* key,
                              TktLibData** out) {
    if (!out) {
        return kTktLibParamErr;
    }
    return zGet2Class(ticket, classKey, key,
                      [&](TktLibTicket* nested) { return TktLibGetCFData(nested, key, out); });
}

int32_t TktLibGet2ClassCFArray(TktLibTicket* ticket, const char* classKey, const char* key,
                               TktLibArray** out) {
    if (!out) {
        return kTktLibParamErr;
    }
    return zGet2Class(ticket, classKey, key,
                      [&](TktLibTicket* nested) { return TktLibGetCFArray(nested, key, out); });
}

TktLibData* TktLibCreateCFDataWithCString(const char* value) {
    if (!value) {
        return nullptr;
    }
    try {
        return data(value, std::strlen(value)).leak();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t TktLibConvertCFDataToCString(TktLibData* data, char* buffer, int32_t length) {
    // A negative length must never reach the copy as a huge unsigned size.
    if (!data || !buffer || length <= 0) {
        return kTktLibParamErr;
    }
    zCopyToBuffer(*data, buffer, size_t(length));
    return kTktLibNoErr;
}

TktLibString* TktLibConvertBooleanNumToCFString(int32_t value) {
    return zBooleanString(uint32_t(value));
}

int32_t TktLibConvertCFStringToBooleanNum(TktLibString* value, uint32_t* out) {
    if (!value || !out) {
        return kTktLibParamErr;
    }
    *out = zBooleanNumber(value->value());
    return kTktLibNoErr;
}
