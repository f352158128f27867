// Printer texts arrive in the charset the printer names (an IANA number);
// the plug-in hands out UTF-8 only.
#pragma once

#include <cstdint>
#include <string>

namespace pontrel {

// IANA charset numbers the printers use.
constexpr int32_t kCharsetUSASCII = 3;
constexpr int32_t kCharsetISO8859_1 = 4;
constexpr int32_t kCharsetISO8859_2 = 5;
constexpr int32_t kCharsetShiftJIS = 17;
constexpr int32_t kCharsetUCS2 = 1000;

// iconv name of the encoding of a charset number; anything unknown is UTF-8.
const char* stringEncoding(int32_t charset);

// UTF-8 form of `size` bytes in `charset`; UCS-2 is big-endian and takes
// size / 2 units, the others stop at the first NUL. Empty when the bytes are
// not valid in that charset.
std::string decodePrinterText(const char* bytes, int32_t size, int32_t charset);

// Converts the printer text at the start of `buffer` (inSize bytes, never read
// beyond outSize) in place into UTF-8: the buffer is cleared and receives at
// most outSize - 1 bytes, cut at a character boundary, and a NUL.
void changeEncoding(char* buffer, int32_t inSize, int32_t outSize, int32_t charset);

// Swaps the bytes of each 16-bit unit of the first `size` bytes.
void byteSwap16(void* buffer, int32_t size);
// Reverses the bytes of each 32-bit unit of the first `size` bytes.
void byteSwap32(void* buffer, int32_t size);

} // namespace pontrel
