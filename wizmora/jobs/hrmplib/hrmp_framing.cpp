// Job handles, their validation, the header, data and trailer entry points,
// and the conversion of texts to UTF-16 big-endian.
#include "hrmp_builders.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <vector>

namespace {

using namespace hrmplib;

// Tags of open handles and of closed ones.
constexpr char kTagM2[4] = {' ', ' ', 'M', '2'};
// Tags are four raw bytes with no terminating NUL, so they are compared and copied with an
// explicit length of 4 and must not be handled as C strings.
constexpr char kTagM1[4] = {' ', ' ', 'M', '1'};
constexpr char kTagClosed[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};

// Longest texts a header may carry, in bytes.
constexpr int32_t kMaxNameBytes = 32;
constexpr int32_t kMaxAttr23Bytes = 128;
constexpr int32_t kMaxClientIdChars = 40;
// Where the UTF-16 measure of the validation stops.
constexpr uint32_t kNameMeasureStop = 36;
// Both stops lie 4 bytes above their limits, so an overlong text still measures as too long. A
// 40-byte UTF-16 name is cut off at 36, and 36 > 32 rejects it.
constexpr uint32_t kAttr23MeasureStop = 132;

// Code pages of the conversion.
constexpr int32_t kCodePageChinese = 936;
constexpr int32_t kCodePageKorean = 949;
constexpr int32_t kCodePageCyrillic = 1251;
constexpr int32_t kCodePageUtf8 = 65001;

// Closed covers each tag that is neither M1 nor M2, so zeroed storage and a closed handle are
// treated alike and either can be opened.
enum class Kind { M1, M2, Closed };

Kind kindOf(const char tag[4]) {
    if (memcmp(tag, kTagM2, 4) == 0)
        return Kind::M2;
    if (memcmp(tag, kTagM1, 4) == 0)
        return Kind::M1;
    return Kind::Closed;
}

// 104, 105 or 101 for a handle that is not open as `wanted`.
template <typename Handle>
int32_t checkKind(const Handle* handle, Kind wanted) {
    // The null test has to come first because the tag is read through the pointer right after it.
    if (handle == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    Kind kind = kindOf(handle->tag);
    if (kind == wanted)
        return HRMPLIB_OK;
    if (kind != Kind::Closed)
        return HRMPLIB_WRONG_KIND;
    return HRMPLIB_NOT_OPEN;
}

// Checks the header entry points' pointers and the handle's kind.
template <typename Handle>
int32_t checkCall(const Handle* handle, const uint8_t* buffer, const uint32_t* size, Kind wanted) {
    // A null buffer is accepted only together with a size of zero. That pair is the size query:
    // the sequence copies nothing, counts its packets and reports the total.
    if (handle == nullptr || size == nullptr || (*size != 0 && buffer == nullptr))
        return HRMPLIB_NULL_ARGUMENT;
    return checkKind(handle, wanted);
}

// Between 1970 and 2036 the only century year is 2000, which is a leap year because 400 divides
// it, so 2000-02-29 is accepted.
bool leapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// End mode and date checks shared by both kinds.
int32_t validateEndAndDate(int16_t endMode, int16_t dateMode, unsigned day, unsigned month,
                           unsigned year, unsigned hour, unsigned minute, unsigned second) {
    if (endMode != -1 && endMode != 1 && endMode != 2)
        return HRMPLIB_BAD_END_MODE;
    // Modes 1 and -1 do not take the date from the handle, so its day to second fields are not
    // checked and may hold anything.
    if (dateMode == 1 || dateMode == -1)
        return HRMPLIB_OK;
    if (dateMode != 2 && dateMode != 3)
        return HRMPLIB_BAD_DATE_MODE;
    // The plain ranges are tested before the calendar rules, and the first failure decides the
    // code. For example, 2036-02-30 passes the day range here and is then reported as a bad year,
    // because the end of the calendar is tested before the length of the month.
    if (day == 0 || day > 31)
        return HRMPLIB_BAD_DAY;
    if (month == 0 || month > 12)
        return HRMPLIB_BAD_MONTH;
    if (year < 1970 || year > 2036)
        return HRMPLIB_BAD_YEAR;
    if (hour > 23)
        return HRMPLIB_BAD_HOUR;
    if (minute > 59)
        return HRMPLIB_BAD_MINUTE;
    if (second > 59)
        return HRMPLIB_BAD_SECOND;
    // The printer's calendar runs from 1970-01-02 to 2036-02-07 00:00:00.
    if (year == 1970 && month == 1 && day == 1)
        return HRMPLIB_BAD_YEAR;
    // Or-ing the three time fields gives zero only when all of them are zero, so 2036-02-07
    // 00:00:00 is the last accepted second and 00:00:01 on that day is refused.
    if (year == 2036 && (month > 2 || (month == 2 && day > 7) ||
                         (month == 2 && day == 7 && (hour | minute | second) != 0)))
        return HRMPLIB_BAD_YEAR;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        return HRMPLIB_BAD_DAY;
    // The 31-day range above lets 30 February through, so this is what stops it: in 2024 the limit
    // is 29, in 2023 it is 28.
    if (month == 2 && day > (leapYear(year) ? 29u : 28u))
        return HRMPLIB_BAD_DAY;
    return HRMPLIB_OK;
}

// Byte length of an M2 text for the length checks.
int32_t measured(uint16_t charset, const char* text, uint32_t fieldSize, uint32_t ucs2Stop) {
    // UTF-16 text can contain zero bytes inside its units, so strnlen would stop too early: the
    // big-endian letter A is 00 41 and would measure 0.
    if (charset == HRMPLIB_CHARSET_UCS2)
        return textLength(charset, text, ucs2Stop);
    return static_cast<int32_t>(strnlen(text, fieldSize));
}

// The texts are checked before the modes and the date, and the first failure is returned. The
// lengths accepted here are also what lets the job-start block copy its texts into a fixed local
// buffer.
int32_t validateM2(const HRMPLib_HandleM2_t* h) {
    if (measured(h->textCharset, h->jobName, sizeof h->jobName, kNameMeasureStop) > kMaxNameBytes)
        return HRMPLIB_JOB_NAME_TOO_LONG;
    if (measured(h->textCharset, h->attr23Text, sizeof h->attr23Text, kAttr23MeasureStop) >
        kMaxAttr23Bytes)
        return HRMPLIB_ATTR23_TOO_LONG;
    if (measured(h->textCharset, h->clientName, sizeof h->clientName, kNameMeasureStop) >
        kMaxNameBytes)
        return HRMPLIB_CLIENT_NAME_TOO_LONG;
    // The panel message has its own character set, so it must be measured with that one and not
    // with the set shared by the other three texts.
    if (measured(h->panelCharset, h->panelMessage, sizeof h->panelMessage, kNameMeasureStop) >
        kMaxNameBytes)
        return HRMPLIB_PANEL_MESSAGE_TOO_LONG;
    return validateEndAndDate(h->endMode, h->dateMode, h->day, h->month, h->year, h->hour,
                              h->minute, h->second);
}

int32_t validateM1(const HRMPLib_HandleM_t* h) {
    if (strnlen(h->jobName, sizeof h->jobName) > kMaxNameBytes)
        return HRMPLIB_JOB_NAME_TOO_LONG;
    if (strnlen(h->clientName, sizeof h->clientName) > kMaxNameBytes)
        return HRMPLIB_CLIENT_NAME_TOO_LONG;
    // The client id is held to 40 bytes, while the other three M1 texts stop at 32.
    if (strnlen(h->clientId, sizeof h->clientId) > kMaxClientIdChars)
        return HRMPLIB_CLIENT_ID_TOO_LONG;
    if (strnlen(h->panelMessage, sizeof h->panelMessage) > kMaxNameBytes)
        return HRMPLIB_PANEL_MESSAGE_TOO_LONG;
    return validateEndAndDate(h->endMode, h->dateMode, h->day, h->month, h->year, h->hour,
                              h->minute, h->second);
}

// One data packet of up to cap - 21 bytes from the cursor.
int32_t getData(const uint8_t** cursor, uint32_t* remaining, uint8_t* buffer, uint32_t* size,
                uint8_t final) {
    if (size == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    // A size of zero asks for the recommended buffer size. It is answered before the cursor and
    // buffer are looked at, so those may be null here.
    if (*size == 0) {
        *size = HRMPLIB_MAX_DATA_PACKET;
        return HRMPLIB_BUFFER_TOO_SMALL;
    }
    if (cursor == nullptr || *cursor == nullptr || remaining == nullptr || buffer == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    // The 20 header bytes and the leading 0x01 leave no room for data at 21 bytes or less.
    // Refusing such sizes also keeps the unsigned subtraction below from wrapping and guarantees
    // progress of at least one byte.
    if (*size <= kPacketHeaderSize + 1) {
        *size = HRMPLIB_MAX_DATA_PACKET;
        return HRMPLIB_BUFFER_TOO_SMALL;
    }
    const uint32_t capacity = *size > HRMPLIB_MAX_DATA_PACKET ? HRMPLIB_MAX_DATA_PACKET : *size;
    // With a capacity of 100 the chunk is 79 bytes. If 100 bytes remain, the first call sends 79
    // and returns HRMPLIB_MORE_DATA, and the second sends the last 21 and returns HRMPLIB_OK.
    uint32_t chunk = capacity - kPacketHeaderSize - 1;
    if (*remaining <= chunk)
        chunk = *remaining > kMaxDataBytes ? kMaxDataBytes : *remaining;
    // The packet is unflagged only when the caller says this is the final data and the chunk takes
    // all of it. With final at 0 even the last chunk is flagged, so the caller can go on with
    // another block of data.
    const bool more = !(final != 0 && chunk == *remaining);
    uint32_t length = capacity;
    // Size, cursor and remaining are changed only after the packet was built, so a failed call
    // leaves the caller's position as it was.
    if (sendDataPacket(*cursor, chunk, more, buffer, &length) != 0)
        return HRMPLIB_COPY_FAILED;
    *size = length;
    *cursor += chunk;
    *remaining -= chunk;
    return *remaining > 0 ? HRMPLIB_MORE_DATA : HRMPLIB_OK;
}

// iconv name of a code page's encoding; the system default is UTF-8 here.
const char* encodingOf(int32_t codePage) {
    switch (codePage) {
    case kCodePageChinese:
        return "CP936";
    case kCodePageKorean:
        return "CP949";
    case kCodePageCyrillic:
        return "CP1251";
    case kCodePageUtf8:
        return "UTF-8";
    default:
        return "UTF-8";
    }
}

// Converts `length` bytes of `text` to UTF-16BE into `output`.
int32_t convert(int32_t codePage, const char* text, size_t length, uint8_t* output, int32_t* size) {
    // Only identical start addresses are detected here; other overlaps are not reported.
    if (static_cast<const void*>(text) == static_cast<const void*>(output))
        return HRMPLIB_CONVERT_SAME_BUFFER;
    if (*size < 0)
        return HRMPLIB_BUFFER_TOO_SMALL;
    // Every source byte yields at most one UTF-16 unit pair.
    std::vector<char> scratch;
    try {
        // Four bytes per source byte plus four spare: a 3-byte text gets 16 bytes of scratch.
        // Converting there first lets the exact length be reported even when the caller's buffer
        // is too short.
        scratch.resize(length * 4 + 4);
    } catch (const std::bad_alloc&) {
        return HRMPLIB_NO_MEMORY;
    }
    iconv_t converter = iconv_open("UTF-16BE", encodingOf(codePage));
    if (converter == reinterpret_cast<iconv_t>(-1))
        return HRMPLIB_CONVERT_FAILED;
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* out = scratch.data();
    size_t outLeft = scratch.size();
    size_t rc = iconv(converter, &in, &inLeft, &out, &outLeft);
    // errno is saved at once because the later iconv_close may overwrite it before the error is
    // translated.
    int error = errno;
    // A call without input makes iconv write out whatever its conversion state still holds. It
    // runs only after the text itself was converted without an error.
    if (rc != static_cast<size_t>(-1))
        rc = iconv(converter, nullptr, nullptr, &out, &outLeft);
    if (rc == static_cast<size_t>(-1))
        error = errno;
    iconv_close(converter);
    if (rc == static_cast<size_t>(-1)) {
        // EILSEQ is an invalid byte sequence and EINVAL an incomplete one at the end of the text,
        // so both mean that the input does not match its code page.
        if (error == EILSEQ || error == EINVAL)
            return HRMPLIB_CONVERT_MALFORMED;
        if (error == E2BIG)
            return HRMPLIB_BUFFER_TOO_SMALL;
        return HRMPLIB_CONVERT_FAILED;
    }
    // The count is in bytes, without a terminator: "AB" gives 4. It is stored before the capacity
    // test so that a caller whose buffer was short, or who passed zero, learns the size to
    // allocate.
    const int32_t converted = static_cast<int32_t>(scratch.size() - outLeft);
    const int32_t capacity = *size;
    *size = converted;
    if (converted > capacity || capacity == 0 || output == nullptr)
        return HRMPLIB_BUFFER_TOO_SMALL;
    memcpy(output, scratch.data(), static_cast<size_t>(converted));
    return HRMPLIB_OK;
}

} // namespace

extern "C" {

// Every field to its default and the M2 tag.
int32_t HRMPLib_OpenM2(HRMPLib_HandleM2_t* h) {
    if (h == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    // The tag is read before the structure is cleared, so the storage must be initialised before
    // the first open. An open M1 handle is refused, while an open M2 handle is simply reset.
    if (kindOf(h->tag) == Kind::M1)
        return HRMPLIB_WRONG_KIND;
    memset(h, 0, sizeof *h);
    // From here on come the fields for which zero is a real value or not the wanted default. Most
    // use 0xFFFF or -1 to keep their packet out of the sequence; fields not listed stay zero.
    h->creatorId = -1;
    h->attr240 = 0xFFFF;
    h->containerType = 0xFFFF;
    h->textCharset = HRMPLIB_CHARSET_ASCII;
    h->panelCharset = HRMPLIB_CHARSET_ASCII;
    h->attr280Switch = 0xFFFF;
    h->attr13 = 0xFFFF;
    h->doc2158 = 0xFFFF;
    h->medium = 0xFFFF;
    h->doc2214 = 0xFFFE;
    h->doc2042 = h->doc2343 = h->doc2217 = h->doc2355 = h->doc2409 = 0xFFFF;
    h->doc2410 = -1;
    h->endMode = -1;
    h->end275 = 1;
    h->dateMode = 1;
    // 1970-01-02 is the earliest date the validation accepts, so switching dateMode to 2 or 3
    // without filling in a date still passes.
    h->day = 2;
    h->month = 1;
    h->year = 1970;
    h->selector1 = h->selector2 = h->selector3 = 0xFFFF;
    h->selector7 = h->selector9 = h->selector4 = 0xFFFF;
    h->calibration = 0xFFFF;
    h->pathMode = 0xFFFF;
    h->doc2015 = h->doc2303 = 0xFFFF;
    h->documentFormat = 123;
    h->lutId = 0xFFFF;
    h->mediumType = 0xFFFF;
    h->mediumByte = 0xFFFE;
    h->mediumWord = 0xFFFE;
    h->mediumLastByte = 1;
    h->jobLog = 0xFFFF;
    h->colorimetryJobType = 0xFFFF;
    memcpy(h->tag, kTagM2, 4);
    h->reserved = -1;
    return HRMPLIB_OK;
}

int32_t HRMPLib_CreateHeaderM2(HRMPLib_HandleM2_t* h, uint8_t* buffer, uint32_t* size) {
    int32_t rc = checkCall(h, buffer, size, Kind::M2);
    if (rc == 0)
        rc = validateM2(h);
    if (rc != 0)
        return rc;
    // The sequence works on a copy of the size. The caller's value is replaced by the total only
    // on success or for a short buffer; after other errors it still holds the capacity.
    uint32_t used = *size;
    rc = HRMP_SendJobStart2WithJobAttributes(h, buffer, &used);
    if (rc == 0 || rc == HRMPLIB_BUFFER_TOO_SMALL)
        *size = used;
    return rc;
}

int32_t HRMPLib_CreateTrailerM2(HRMPLib_HandleM2_t* h, uint8_t* buffer, uint32_t* size) {
    int32_t rc = checkCall(h, buffer, size, Kind::M2);
    if (rc != 0)
        return rc;
    // The trailer uses neither the texts nor the date, so the full validation is not run and only
    // the end mode is checked again, as it may have changed since the header.
    if (h->endMode != -1 && h->endMode != 1 && h->endMode != 2)
        return HRMPLIB_BAD_END_MODE;
    uint32_t used = *size;
    rc = HRMP_SendJobEnd2(h->end275, h->endMode, h->end2006, buffer, &used);
    if (rc == 0 || rc == HRMPLIB_BUFFER_TOO_SMALL)
        *size = used;
    return rc;
}

int32_t HRMPLib_GetDataM2(HRMPLib_HandleM2_t* h, const uint8_t** cursor, uint32_t* remaining,
                          uint8_t* buffer, uint32_t* size, uint8_t final) {
    // The handle is only checked for its kind. The progress through the data lives in the caller's
    // cursor and remaining count.
    int32_t rc = checkKind(h, Kind::M2);
    if (rc != 0)
        return rc;
    return getData(cursor, remaining, buffer, size, final);
}

int32_t HRMPLib_WriteDataM2(HRMPLib_HandleM2_t* h, const uint8_t* data, uint32_t length,
                            uint8_t final, uint8_t* packet, uint32_t capacity,
                            HRMPLib_PacketSink_t sink, void* user) {
    if (sink == nullptr) {
        return HRMPLIB_NULL_ARGUMENT;
    }
    const uint8_t* cursor = data;
    uint32_t remaining = length;
    int32_t rc;
    // The body runs at least once, so a length of zero still sends one data packet, provided data
    // is not null.
    do {
        // The size has to be reset on each round, because the previous call replaced it with the
        // length of its packet.
        uint32_t size = capacity;
        rc = HRMPLib_GetDataM2(h, &cursor, &remaining, packet, &size, final);
        if (rc != HRMPLIB_OK && rc != HRMPLIB_MORE_DATA) {
            return rc;
        }
        // The same packet buffer is reused for the next chunk, so the sink must be done with the
        // bytes when it returns. A false result ends the transfer with -1; packets already handed
        // over are not taken back.
        if (!sink(user, packet, size)) {
            return -1;
        }
    } while (rc == HRMPLIB_MORE_DATA);
    return HRMPLIB_OK;
}

int32_t HRMPLib_CloseM2(HRMPLib_HandleM2_t* h) {
    if (h == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    if (kindOf(h->tag) != Kind::M2)
        return HRMPLIB_NOT_OPEN;
    // Only the tag changes and the other fields keep their values. A second close then finds no M2
    // tag and returns HRMPLIB_NOT_OPEN.
    memcpy(h->tag, kTagClosed, 4);
    return HRMPLIB_OK;
}

int32_t HRMPLib_OpenM(HRMPLib_HandleM_t* h) {
    if (h == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    if (kindOf(h->tag) == Kind::M2)
        return HRMPLIB_WRONG_KIND;
    memset(h, 0, sizeof *h);
    h->charset = HRMPLIB_CHARSET_ASCII;
    h->doc2158 = 0xFFFF;
    h->medium = 0xFFFF;
    h->doc2214 = 0xFFFE;
    h->doc2042 = h->doc2217 = h->doc2218 = 0xFFFF;
    h->endMode = -1;
    h->jobAttr2004 = 1;
    h->dateMode = 1;
    h->day = 2;
    h->month = 1;
    h->year = 1970;
    h->selector1 = h->selector2 = h->selector3 = h->selector13 = 0xFFFF;
    h->selector6 = h->selector7 = h->selector9 = h->selector4 = 0xFFFF;
    h->doc2015 = h->doc2303 = 0xFFFF;
    memcpy(h->tag, kTagM1, 4);
    h->reserved = -1;
    return HRMPLIB_OK;
}

int32_t HRMPLib_CreateHeaderM(HRMPLib_HandleM_t* h, uint8_t* buffer, uint32_t* size) {
    int32_t rc = checkCall(h, buffer, size, Kind::M1);
    if (rc == 0)
        rc = validateM1(h);
    if (rc != 0)
        return rc;
    uint32_t used = *size;
    rc = HRMP_SendJobStartWithJobAttributes(h, buffer, &used);
    if (rc == 0 || rc == HRMPLIB_BUFFER_TOO_SMALL)
        *size = used;
    return rc;
}

int32_t HRMPLib_CreateTrailerM(HRMPLib_HandleM_t* h, uint8_t* buffer, uint32_t* size) {
    int32_t rc = checkCall(h, buffer, size, Kind::M1);
    if (rc != 0)
        return rc;
    if (h->endMode != -1 && h->endMode != 1 && h->endMode != 2)
        return HRMPLIB_BAD_END_MODE;
    uint32_t used = *size;
    rc = HRMP_SendJobEnd(h->jobAttr2004, h->endMode, buffer, &used);
    if (rc == 0 || rc == HRMPLIB_BUFFER_TOO_SMALL)
        *size = used;
    return rc;
}

int32_t HRMPLib_GetDataM(HRMPLib_HandleM_t* h, const uint8_t** cursor, uint32_t* remaining,
                         uint8_t* buffer, uint32_t* size, uint8_t final) {
    int32_t rc = checkKind(h, Kind::M1);
    if (rc != 0)
        return rc;
    return getData(cursor, remaining, buffer, size, final);
}

int32_t HRMPLib_CloseM(HRMPLib_HandleM_t* h) {
    if (h == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    if (kindOf(h->tag) != Kind::M1)
        return HRMPLIB_NOT_OPEN;
    memcpy(h->tag, kTagClosed, 4);
    return HRMPLIB_OK;
}

// Converts a NUL-terminated text.
int32_t HRMPLib_ToUnicode(int32_t codePage, const char* text, uint8_t* output, int32_t* size) {
    if (text == nullptr || size == nullptr || (*size != 0 && output == nullptr))
        return HRMPLIB_NULL_ARGUMENT;
    return convert(codePage, text, strlen(text), output, size);
}

// Converts a text that must end within bound + 1 bytes; only the text up
// to its NUL is converted, never the bytes after it.
int32_t HRMPLib_ToUnicode_s(int32_t codePage, const char* text, uint32_t bound, uint8_t* output,
                            int32_t* size) {
    if (text == nullptr)
        return HRMPLIB_NULL_ARGUMENT;
    // Looking one byte past the bound tells a fitting text from a longer one. With a bound of 10,
    // ten characters and a NUL measure 10 and pass, while eleven characters measure 11 and fail.
    // Widening the bound before adding 1 avoids a 32-bit wrap where size_t is larger.
    size_t length = strnlen(text, size_t{bound} + 1);
    if (length > bound)
        return HRMPLIB_COPY_FAILED;
    if (size == nullptr || (*size != 0 && output == nullptr))
        return HRMPLIB_NULL_ARGUMENT;
    return convert(codePage, text, length, output, size);
}

} // extern "C"
