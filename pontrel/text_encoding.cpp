// Text conversion through iconv: one converter per call, bounded by the
// given sizes on both sides.

#include "text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <utility>
#include <vector>

namespace pontrel {

const char* stringEncoding(int32_t charset) {
    switch (charset) {
    case kCharsetUSASCII:
        return "US-ASCII";
    case kCharsetISO8859_1:
        return "ISO-8859-1";
    case kCharsetISO8859_2:
        return "ISO-8859-2";
    case kCharsetShiftJIS:
        return "SHIFT_JIS";
    case kCharsetUCS2:
        return "UCS-2BE";
    default:
        return "UTF-8";
    }
}

namespace {

// Converts `length` bytes from `from` into UTF-8; false when any byte has no
// UTF-8 form.
bool toUtf8(const char* from, const char* bytes, size_t length, std::string& out) {
    out.clear();
    if (length == 0) {
        return true;
    }
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // Each source byte grows to at most three UTF-8 bytes (a UCS-2 unit of two
    // bytes to at most three), so four per byte is always enough.
    std::vector<char> target(length * 4 + 4);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* outPtr = target.data();
    size_t outLeft = target.size();
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    bool ok = rc != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (ok) {
        out.assign(target.data(), size_t(outPtr - target.data()));
    }
    return ok;
}

} // namespace

std::string decodePrinterText(const char* bytes, int32_t size, int32_t charset) {
    std::string out;
    if (!bytes || size <= 0) {
        return out;
    }
    size_t length = size_t(size);
    if (charset == kCharsetUCS2) {
        length &= ~size_t(1); // an odd trailing byte is not a unit
    } else {
        const void* nul = std::memchr(bytes, 0, length);
        if (nul) {
            length = size_t(static_cast<const char*>(nul) - bytes);
        }
    }
    if (!toUtf8(stringEncoding(charset), bytes, length, out)) {
        out.clear();
    }
    return out;
}

void changeEncoding(char* buffer, int32_t inSize, int32_t outSize, int32_t charset) {
    if (!buffer || outSize <= 0) {
        return;
    }
    std::string text = decodePrinterText(buffer, std::min(inSize, outSize), charset);
    std::memset(buffer, 0, size_t(outSize));
    size_t keep = std::min(text.size(), size_t(outSize - 1));
    // Never end inside a multi-byte character: back up over continuation bytes.
    if (keep < text.size()) {
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    std::memcpy(buffer, text.data(), keep);
}

void byteSwap16(void* buffer, int32_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    for (int32_t i = 0; p && i + 1 < size; i += 2) {
        std::swap(p[i], p[i + 1]);
    }
}

void byteSwap32(void* buffer, int32_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    for (int32_t i = 0; p && i + 3 < size; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

} // namespace pontrel
