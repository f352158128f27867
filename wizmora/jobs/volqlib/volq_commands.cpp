// Setters that record job parameters and the writers of single commands:
// the PJL job header, page and raster commands, cursor moves and tables.
#include "volq_private.h"
#include "zrsafe.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Source name carried by the table file's error lines.
constexpr const char kSourceName[] = "VOLQLib";

// Scratch sizes of the formatted commands.
constexpr size_t kCommandSize = 32;
// Room for the longest case: the method is stored through a cast to int16_t, so its text is at
// most 6 characters, and with ESC, "*b", "M" and the terminator that makes 11 bytes.
constexpr size_t kCompressionCommandSize = 16;
// The text fields set on the context hold at most 31 characters, so a line such as "@PJL SET
// MACHINEID=..." takes 19 + 31 + 1 characters and a terminator, 52 bytes.
constexpr size_t kPjlLineSize = 256;
constexpr size_t kPjlPairLineSize = 1024;

// Copies at most 31 characters of `text` into a 32-byte context field; a
// null text leaves the field empty.
void copyShortText(char (&field)[32], const char* text) {
    // An empty machine id or roll width is what sendOptionalLines takes as unset, so passing null
    // withdraws the line.
    if (text == nullptr) {
        field[0] = '\0';
        return;
    }
    // The parameter is a reference to an array, so sizeof gives 32; with a plain pointer it would
    // give the pointer's size. A 40-character text is measured as 31, which leaves one byte for
    // the terminator.
    size_t length = zr_strnlen(text, sizeof field - 1);
    zr_strncpy(field, sizeof field, text, length);
}

// "ON" for any value but 0.
const char* onOff(uint8_t value) {
    // The unset value 0xFF would also read as "ON" here, so callers must test for it first, as
    // sendOptionalLines does.
    return value != 0 ? "ON" : "OFF";
}

// Writes one "@PJL SET" line per key/value pair of the attached setting.
int32_t sendPrintSettingPairs(VOLQLib_t* context) {
    // The setting is used without a null check; VOLQLib_Low_SendJobStart calls this only when one
    // is attached.
    const VOLQLib_PrintSetting_t* setting = context->printSetting;
    char line[kPjlPairLineSize];
    for (uint16_t i = 0; i < setting->pjlCount; ++i) {
        // Checked inside the loop, so a setting with no pairs may have a null array and still
        // succeeds.
        if (setting->pjlPairs == nullptr)
            return VOLQLIB_BAD_ARGUMENT;
        const VOLQLib_PJLPair_t& pair = setting->pjlPairs[i];
        if (pair.key == nullptr || pair.value == nullptr)
            return VOLQLIB_BAD_ARGUMENT;
        // The cap stops the scan at 1024 bytes. A string that long counts as 1024 and fails the
        // size test on its own. A rejected pair ends the job header, though the pairs before it
        // have already been passed on.
        size_t keyLength = zr_strnlen(pair.key, kPjlPairLineSize);
        size_t valueLength = zr_strnlen(pair.value, kPjlPairLineSize);
        if (keyLength + valueLength + 8 >= kPjlPairLineSize)
            return VOLQLIB_BAD_ARGUMENT;
        int32_t rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET %s=%s\n", pair.key,
                                         pair.value);
        if (rc != 0)
            return rc;
    }
    return VOLQLIB_OK;
}

// Writes the optional lines that are set, then consumes the extra PJL list.
int32_t sendOptionalLines(VOLQLib_t* context) {
    char line[kPjlLineSize];
    int32_t rc = VOLQLIB_OK;
    // Each field has a value that means "leave the line out": 0xFF for the on/off flags, -1 for
    // the numbers and an empty string for the texts. The second half of the condition sends the
    // line and runs only when the field is set, so banner 0 writes "BANNER=OFF" and banner 0xFF
    // writes nothing.
    if (context->banner != 0xFF &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET BANNER=%s\n",
                                  onOff(context->banner))) != 0)
        return rc;
    if (context->savePaper != 0xFF &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET SAVE_PAPER=%s\n",
                                  onOff(context->savePaper))) != 0)
        return rc;
    if (context->cutmediaCenter != -1 &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET CUTMEDIA_CENTER=%d\n",
                                  context->cutmediaCenter)) != 0)
        return rc;
    if (context->rollmediaCenter != -1 &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET ROLLMEDIA_CENTER=%d\n",
                                  context->rollmediaCenter)) != 0)
        return rc;
    if (context->dMask != 0xFF &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET DMASK=%s\n",
                                  onOff(context->dMask))) != 0)
        return rc;
    if (context->inkType != -1 &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET INKTYPE=%d\n",
                                  context->inkType)) != 0)
        return rc;
    if (context->machineId[0] != '\0' &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET MACHINEID=%s\n",
                                  context->machineId)) != 0)
        return rc;
    if (context->rollWidth[0] != '\0' &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET ROLLWIDTH=%s\n",
                                  context->rollWidth)) != 0)
        return rc;
    if (context->singleSSC != -1 &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET SINGLE_SSC=%d\n",
                                  context->singleSSC)) != 0)
        return rc;
    if (context->printStopOff != -1 &&
        (rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET PRINTSTOPOFF=%d\n",
                                  context->printStopOff)) != 0)
        return rc;
    // Each node is unlinked and freed only after its line has been sent. A finished header leaves
    // the list empty, so the next job does not repeat the lines, while a failure keeps the failing
    // node and those behind it on the context.
    while (context->extraPJL != nullptr) {
        VOLQLib_PJLNode_t* node = context->extraPJL;
        // The node's text may fill its whole array with no terminator, so it is copied into a
        // buffer one byte larger before "%s" reads it.
        char text[sizeof node->text + 1];
        size_t length = zr_strnlen(node->text, sizeof node->text);
        zr_strncpy(text, sizeof text, node->text, length);
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET %s\n", text);
        if (rc != 0)
            return rc;
        // The next pointer must be read before the node is freed. The nodes belong to the context
        // by now and must come from malloc or calloc, since free releases them.
        context->extraPJL = node->next;
        free(node);
    }
    return VOLQLIB_OK;
}

// Writes the table file's error line in its fixed form.
void reportTableError(const char* message, int error, int line) {
    fprintf(stderr, "ERROR! %s(%d) %s(%d)\n", message, error, kSourceName, line);
}

// Sends ESC "*p..." moves of one axis, with a sign for forward relative moves.
int32_t sendMoveRelative(VOLQLib_t* context, int32_t value, char axis) {
    char command[kCommandSize];
    // "%d" writes the minus of a negative value but no plus, so 5 needs its own format to become
    // "+5", while -5 becomes "-5" by itself. Without the plus the bytes would equal those of the
    // absolute move.
    if (value > 0)
        return volq::sendFormatted(context, command, sizeof command, "\x1B*p+%d%c", value, axis);
    return volq::sendFormatted(context, command, sizeof command, "\x1B*p%d%c", value, axis);
}

// True when a depth marks a slot that carries a plane.
bool slotSet(const int8_t depths[VOLQLIB_PLANE_SLOTS], int slot) {
    // A depth of 0 is neither set nor unset: both this test and slotUnset are false for it. The
    // pattern tests in VOLQLib_Low_SendConfigImageData depend on that difference.
    return depths[slot] > 0;
}

// True when a depth marks a slot without a plane.
bool slotUnset(const int8_t depths[VOLQLIB_PLANE_SLOTS], int slot) {
    return depths[slot] < 0;
}

// A depth as written in the image configuration (negatives as 0).
uint8_t depthByte(const int8_t depths[VOLQLIB_PLANE_SLOTS], int slot) {
    // The negative case has to be caught before the cast, which would turn -1 into 255.
    return depths[slot] < 0 ? 0 : static_cast<uint8_t>(depths[slot]);
}

// Sends an ESC "*v<n>W" command and its n configuration bytes.
int32_t sendConfiguration(VOLQLib_t* context, const uint8_t* bytes, int count) {
    char command[kCommandSize];
    // The announced count must equal the number of bytes that follow, because the receiver reads
    // that many as raw data. If the command fails, the bytes are not sent without it.
    int32_t rc = volq::sendFormatted(context, command, sizeof command, "\x1B*v%dW", count);
    if (rc != 0)
        return rc;
    return GData_SendData(context, bytes, count, 0);
}

} // namespace

namespace volq {

// ESC "*t<x>R" when both graphic resolutions agree, else both axes apart.
int32_t sendResolution(VOLQLib_t* context) {
    char command[kCommandSize];
    // For example, 600 by 600 gives the single command "*t600R", while 1200 by 600 gives "$r1200X"
    // and then "$r600Y".
    if (context->graphicResolutionX == context->graphicResolutionY)
        return sendFormatted(context, command, sizeof command, "\x1B*t%dR",
                             context->graphicResolutionX);
    int32_t rc =
        sendFormatted(context, command, sizeof command, "\x1B$r%dX", context->graphicResolutionX);
    if (rc != 0)
        return rc;
    return sendFormatted(context, command, sizeof command, "\x1B$r%dY",
                         context->graphicResolutionY);
}

} // namespace volq

extern "C" {

// Works together with the plane count: the pair picks the generation mode and with it the blank
// byte. Ink with 4 planes has base 4000 and blank 0x00, additive with 3 planes has base 3000 and
// blank 0xFF.
void VOLQLib_Low_SetColorSpace(VOLQLib_t* context, uint8_t space) {
    context->colorSpace = space;
}

// Records the method in force. Method 256 is kept whole: cut to its low 8
// bits it would read as 0 and announce raw rows before PackBits ones.
void VOLQLib_Low_SetCompressionMode(VOLQLib_t* context, int32_t method) {
    // Only records the method; nothing is sent until raster mode starts. Passing -1 stores 255,
    // not the -1 that VOLQLib_Low_SendStartRasterMode takes as "no method set".
    context->compressionMethod =
        static_cast<int16_t>(method == VOLQLIB_METHOD_DELTA_PACKBITS ? method : (method & 0xFF));
}

// Must match the length of the plane list given to VOLQLib_Low_SendBand, which ends a row with "W"
// at the plane whose number equals this count. With 4, planes 1 to 3 end in "V" and plane 4 in
// "W". It also scales the working memory, so set it before that is allocated.
void VOLQLib_Low_SetNumOfPlanes(VOLQLib_t* context, uint8_t count) {
    context->planeCount = count;
}

// Records the bits per pixel of one plane slot; slots outside 0..10 are ignored.
void VOLQLib_Low_SetPixelDepth(VOLQLib_t* context, int8_t depth, int32_t slot) {
    if (slot < 0 || slot >= VOLQLIB_PLANE_SLOTS)
        return;
    // Above 0 means the slot carries a plane, below 0 that it has none. The largest depth also
    // sizes the working memory, so set the depths before calling VOLQLib_Low_KeepWorkingMemory.
    context->planeDepths[slot] = depth;
}

// Mind the argument order, top, left, bottom, right: the job header writes them as top, bottom,
// left, right.
void VOLQLib_Low_SetMargins(VOLQLib_t* context, int16_t top, int16_t left, int16_t bottom,
                            int16_t right) {
    context->marginTop = top;
    context->marginLeft = left;
    context->marginBottom = bottom;
    context->marginRight = right;
}

// Keeps the first 31 characters of the paper name.
int32_t VOLQLib_Low_SetPaperName(VOLQLib_t* context, const char* name) {
    // The name does more than fill the PAPER line: exactly "CUSTOM" makes the job header send the
    // paper length and width in place of the orientation. A name that was cut still returns
    // VOLQLIB_OK.
    copyShortText(context->paperName, name);
    return VOLQLIB_OK;
}

void VOLQLib_Low_SetPaperOrientToShortEdge(VOLQLib_t* context) {
    context->shortEdge = 1;
}

void VOLQLib_Low_SetPaperOrientToLongEdge(VOLQLib_t* context) {
    context->shortEdge = 0;
}

void VOLQLib_Low_SetPrinterResolution(VOLQLib_t* context, int32_t h, int32_t v) {
    context->printerResolutionH = h;
    context->printerResolutionV = v;
}

void VOLQLib_Low_SetGraphicResolution(VOLQLib_t* context, int32_t x, int32_t y) {
    context->graphicResolutionX = x;
    context->graphicResolutionY = y;
}

// Reaches the job header only when the paper name is "CUSTOM".
void VOLQLib_Low_SetPaperSizeInDeciMilliMeter(VOLQLib_t* context, int32_t width, int32_t length) {
    context->paperWidth = width;
    context->paperLength = length;
}

// Limits how much of a row sIsThisAll255 examines: 101 pixels at 1 bit give (101 + 7) / 8 = 13
// bytes. The working memory is not sized from this field but from the width passed to its own
// function.
void VOLQLib_Low_SetPrintableWidthInPixel(VOLQLib_t* context, int32_t width) {
    context->printableWidth = width;
}

void VOLQLib_Low_SetBanner(VOLQLib_t* context, uint8_t value) {
    context->banner = value;
}

void VOLQLib_Low_SetSavePaper(VOLQLib_t* context, uint8_t value) {
    context->savePaper = value;
}

void VOLQLib_Low_SetDMask(VOLQLib_t* context, uint8_t value) {
    context->dMask = value;
}

void VOLQLib_Low_SetCutmediaCenter(VOLQLib_t* context, int32_t value) {
    context->cutmediaCenter = value;
}

void VOLQLib_Low_SetRollmediaCenter(VOLQLib_t* context, int32_t value) {
    context->rollmediaCenter = value;
}

void VOLQLib_Low_SetInkType(VOLQLib_t* context, int8_t value) {
    context->inkType = value;
}

void VOLQLib_Low_SetSingleSSC(VOLQLib_t* context, int8_t value) {
    context->singleSSC = value;
}

void VOLQLib_Low_SetPrintStopOff(VOLQLib_t* context, int8_t value) {
    context->printStopOff = value;
}

// Keeps the first 31 characters of the machine id.
int32_t VOLQLib_Low_SetMachineID(VOLQLib_t* context, const char* text) {
    copyShortText(context->machineId, text);
    return VOLQLIB_OK;
}

// Keeps the first 31 characters of the roll width text.
int32_t VOLQLib_Low_SetRollWidth(VOLQLib_t* context, const char* text) {
    copyShortText(context->rollWidth, text);
    return VOLQLIB_OK;
}

// Hands a caller-built extra PJL list to the context, freeing one it held.
void VOLQLib_Low_SetNewPJL(VOLQLib_t* context, VOLQLib_PJLNode_t* first) {
    // Stopping at the new head lets a caller pass the list already held, or a later node of it:
    // with A, B, C held and B passed, only A is freed. A fresh list must not link on to nodes of
    // the old one, as those are freed here.
    for (VOLQLib_PJLNode_t* node = context->extraPJL; node != nullptr && node != first;) {
        VOLQLib_PJLNode_t* next = node->next;
        free(node);
        node = next;
    }
    context->extraPJL = first;
}

// The PJL job header between the universal exit and the language switch.
int32_t VOLQLib_Low_SendJobStart(VOLQLib_t* context) {
    char line[kPjlLineSize];
    int32_t rc = volq::sendText(context, volq::kUniversalExit);
    // Each step runs only while rc is still 0, so the first failure skips the rest and its code is
    // returned.
    if (rc == 0)
        rc = volq::sendText(context, "@PJL\n");
    if (rc == 0)
        rc = volq::sendText(context, "@PJL RESET\n");
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET HRESOLUTION=%d\n",
                                 context->printerResolutionH);
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET VRESOLUTION=%d\n",
                                 context->printerResolutionV);
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET PAPER=%s\n",
                                 context->paperName);
    if (rc != 0)
        return rc;
    // The comparison is exact and case-sensitive, so "Custom" is treated as a named paper and gets
    // an orientation line.
    if (strcmp(context->paperName, "CUSTOM") != 0) {
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET PAPERORIENT=%s\n",
                                 context->shortEdge ? "SHORTEDGE" : "LONGEDGE");
    } else {
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET PAPERLENGTH=%d\n",
                                 context->paperLength);
        if (rc == 0)
            rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET PAPERWIDTH=%d\n",
                                     context->paperWidth);
    }
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET TOPMARGIN=%d\n",
                                 context->marginTop);
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET BOTTOMMARGIN=%d\n",
                                 context->marginBottom);
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET LEFTMARGIN=%d\n",
                                 context->marginLeft);
    if (rc == 0)
        rc = volq::sendFormatted(context, line, sizeof line, "@PJL SET RIGHTMARGIN=%d\n",
                                 context->marginRight);
    if (rc != 0)
        return rc;
    // An attached print setting replaces the optional lines altogether: banner, ink type and the
    // others are not written, and the extra PJL list stays on the context unconsumed.
    rc = context->printSetting != nullptr ? sendPrintSettingPairs(context)
                                          : sendOptionalLines(context);
    if (rc != 0)
        return rc;
    // Goes out as plain text because it holds a percent sign, which sendFormatted would take as
    // the start of a conversion.
    return volq::sendText(context, "\x1B%0A");
}

// Universal exit, then the buffer flushed as the end of the stream.
int32_t VOLQLib_Low_SendJobEnd(VOLQLib_t* context) {
    // The final argument is 1 here, where the other sends pass 0, to mark the end of the stream. A
    // failed send returns before the flush.
    int32_t rc = GData_SendData(context, reinterpret_cast<const uint8_t*>(volq::kUniversalExit),
                                static_cast<int32_t>(strlen(volq::kUniversalExit)), 1);
    if (rc != 0)
        return rc;
    return GData_FlushData(context);
}

// ESC "E" (flag nonzero) or ESC "$E".
int32_t VOLQLib_Low_SendFormFeed(VOLQLib_t* context, int32_t flag) {
    // The literal is split because a hex escape takes in every hex digit after it, and E is one:
    // written together, "\x1BE" would be a single escape. "$" is not a hex digit, so the other
    // string needs no split.
    return volq::sendText(context, flag != 0 ? "\x1B"
                                               "E"
                                             : "\x1B$E");
}

// Starts a page: resolution unless b and c are both 1, image configuration
// unless a is 1.
int32_t VOLQLib_Low_SendTopOfPage(VOLQLib_t* context, int32_t a, int32_t b, int32_t c) {
    // Blank rows carry over from one band to the next, so a count left at the foot of a page must
    // be dropped, or the first band of the new page would start with that Y offset.
    context->pendingBlankRows = 0;
    context->pageCount += 1;
    // Only the exact value 1 in both arguments leaves the resolution out; b = 1 with c = 0 still
    // sends it.
    if (!(b == 1 && c == 1)) {
        int32_t rc = volq::sendResolution(context);
        if (rc != 0)
            return rc;
    }
    if (a != 1)
        return VOLQLib_Low_SendConfigImageData(context, context->colorSpace, context->planeCount,
                                               context->planeDepths);
    return VOLQLIB_OK;
}

// The image configuration command for a colour space and its planes.
int32_t VOLQLib_Low_SendConfigImageData(VOLQLib_t* context, uint8_t colorSpace, uint8_t planeCount,
                                        const int8_t depths[VOLQLIB_PLANE_SLOTS]) {
    const int8_t* d = depths;
    if (colorSpace == VOLQLIB_COLORSPACE_ADDITIVE) {
        // One plane in slot 0, with slots 8 to 10 negative, takes the 10-byte form with a fixed
        // plane count of 1: depth 8 gives 2,1,0,0,0,0,8,0,0,0. Otherwise the 6-byte form is used,
        // and three planes of depth 8 in slots 8 to 10 give 2,3,0,8,8,8. A 0 in one of those slots
        // also leads to the 6-byte form.
        if (slotSet(d, 0) && slotUnset(d, 8) && slotUnset(d, 9) && slotUnset(d, 10)) {
            const uint8_t bytes[10] = {2, 1, 0, 0, 0, 0, depthByte(d, 0), 0, 0, 0};
            return sendConfiguration(context, bytes, 10);
        }
        const uint8_t bytes[6] = {
            2, planeCount, 0, depthByte(d, 8), depthByte(d, 9), depthByte(d, 10)};
        return sendConfiguration(context, bytes, 6);
    }

    // The flags worked out from here on choose the 14-byte form, and one true flag is enough. A
    // slot of depth 0 fails whichever tests look at it, as it is neither set nor unset.
    bool allSet = true;
    for (int slot = 0; slot < VOLQLIB_PLANE_SLOTS; ++slot)
        allSet = allSet && slotSet(d, slot);
    bool lowSevenSet = true;
    for (int slot = 0; slot <= 6; ++slot)
        lowSevenSet = lowSevenSet && slotSet(d, slot);
    // Names all eleven slots: 0, 1, 3, 5 and 8 to 10 must carry a plane, and 2, 4, 6 and 7 must be
    // negative.
    bool sevenWithLight = slotSet(d, 8) && slotSet(d, 9) && slotSet(d, 10) && slotSet(d, 0) &&
                          slotSet(d, 1) && slotSet(d, 3) && slotSet(d, 5) && slotUnset(d, 2) &&
                          slotUnset(d, 4) && slotUnset(d, 6) && slotUnset(d, 7);
    bool onlyFirst = slotSet(d, 0);
    for (int slot = 1; slot < VOLQLIB_PLANE_SLOTS; ++slot)
        onlyFirst = onlyFirst && slotUnset(d, slot);
    // Without a print setting there is no sub-mode to read; 0 is assumed.
    uint8_t subMode =
        context->printSetting != nullptr ? context->printSetting->colorSubMode : uint8_t{0};
    // A lone plane in slot 0 takes the long form only under these two sub-modes; with any other,
    // or with no print setting, it falls through to the shorter form.
    bool singleWide = onlyFirst && (subMode == 8 || subMode == 12);

    if (allSet || lowSevenSet || sevenWithLight || singleWide) {
        // The depths are not in slot order but run 8, 9, 10, 0, 1, 3, 5, 2, 4, 6, 7. The shorter
        // form below keeps the same order and stops after slot 4.
        const uint8_t bytes[14] = {5,
                                   planeCount,
                                   0,
                                   depthByte(d, 8),
                                   depthByte(d, 9),
                                   depthByte(d, 10),
                                   depthByte(d, 0),
                                   depthByte(d, 1),
                                   depthByte(d, 3),
                                   depthByte(d, 5),
                                   depthByte(d, 2),
                                   depthByte(d, 4),
                                   depthByte(d, 6),
                                   depthByte(d, 7)};
        return sendConfiguration(context, bytes, 14);
    }
    // Slot 3 alone decides the first byte: depth 2 gives 3, while depth 1 or an empty slot gives
    // 5.
    const uint8_t byteA = d[3] > 1 ? 3 : 5;
    const uint8_t bytes[12] = {byteA,           planeCount,      0,
                               depthByte(d, 8), depthByte(d, 9), depthByte(d, 10),
                               depthByte(d, 0), depthByte(d, 1), depthByte(d, 3),
                               depthByte(d, 5), depthByte(d, 2), depthByte(d, 4)};
    // Here 0 counts as present, unlike in slotSet. When slot 2 or 4 is negative, the last two
    // bytes are dropped: four planes of depth 1 in slots 0, 1, 3 and 5, with the rest at -1, send
    // 5,4,0,0,0,0,1,1,1,1.
    if (d[2] >= 0 && d[4] >= 0)
        return sendConfiguration(context, bytes, 12);
    return sendConfiguration(context, bytes, 10);
}

// ESC "*r1A", then the compression method in force when one is set.
int32_t VOLQLib_Low_SendStartRasterMode(VOLQLib_t* context) {
    int32_t rc = volq::sendText(context, "\x1B*r1A");
    if (rc != 0 || context->compressionMethod == -1)
        return rc;
    // The combined method is announced as PackBits, the encoding VOLQLib_Low_SendBand uses for the
    // first row of a band. The field itself keeps 256, so the first method change in the band
    // still sees a difference and writes its command.
    int32_t method = context->compressionMethod == VOLQLIB_METHOD_DELTA_PACKBITS
                         ? int32_t{VOLQLIB_METHOD_PACKBITS}
                         : int32_t{context->compressionMethod};
    char command[kCompressionCommandSize];
    return volq::sendFormatted(context, command, sizeof command, "\x1B*b%dM", method);
}

// ESC "*r1A" and a method change when the mapped method differs.
int32_t VOLQLib_Low_SendStartRasterMode2(VOLQLib_t* context, int32_t method) {
    int32_t rc = volq::sendText(context, "\x1B*r1A");
    if (rc != 0)
        return rc;
    // Maps a mixed method to the one a band's first row uses, since that row has no row above to
    // serve as seed: PackBits for the combined method, raw for delta. The mapped method is
    // recorded, so the first row need not write it again.
    if (method == VOLQLIB_METHOD_DELTA_PACKBITS)
        method = VOLQLIB_METHOD_PACKBITS;
    else if (method == VOLQLIB_METHOD_DELTA)
        method = VOLQLIB_METHOD_RAW;
    return volq_ChangeCompressionMode(context, method);
}

int32_t VOLQLib_Low_SendEndRasterMode(VOLQLib_t* context) {
    return volq::sendText(context, "\x1B*rC");
}

int32_t VOLQLib_Low_SendMoveCAP(VOLQLib_t* context, int32_t x, int32_t y) {
    char command[kCommandSize];
    // In PCL a lower-case letter keeps the escape sequence open and a capital ends it, so both
    // moves share one command: 3 and 7 give "*p3x7Y".
    return volq::sendFormatted(context, command, sizeof command, "\x1B*p%dx%dY", x, y);
}

int32_t VOLQLib_Low_SendMoveCAPX(VOLQLib_t* context, int32_t x) {
    char command[kCommandSize];
    // Keep x at 0 or above: a negative value gives the same bytes as the relative move.
    return volq::sendFormatted(context, command, sizeof command, "\x1B*p%dX", x);
}

int32_t VOLQLib_Low_SendMoveCAPY(VOLQLib_t* context, int32_t y) {
    char command[kCommandSize];
    return volq::sendFormatted(context, command, sizeof command, "\x1B*p%dY", y);
}

int32_t VOLQLib_Low_SendMoveCAPXRelative(VOLQLib_t* context, int32_t x) {
    return sendMoveRelative(context, x, 'X');
}

int32_t VOLQLib_Low_SendMoveCAPYRelative(VOLQLib_t* context, int32_t y) {
    return sendMoveRelative(context, y, 'Y');
}

// ESC "*b<rows>Y"; a negative count writes nothing.
int32_t VOLQLib_Low_SendYOffset(VOLQLib_t* context, int32_t rows) {
    // Zero is still written. The call neither reads nor clears pendingBlankRows, for which
    // VOLQLib_Low_SendBand writes an offset of its own.
    if (rows < 0)
        return VOLQLIB_OK;
    char command[kCommandSize];
    return volq::sendFormatted(context, command, sizeof command, "\x1B*b%dY", rows);
}

// ESC "*b+<rows>Y" forward, ESC "*b0Y" for zero, nothing for negatives.
int32_t VOLQLib_Low_SendYOffsetRelative(VOLQLib_t* context, int32_t rows) {
    if (rows < 0)
        return VOLQLIB_OK;
    char command[kCommandSize];
    if (rows == 0)
        return volq::sendFormatted(context, command, sizeof command, "\x1B*b%dY", rows);
    return volq::sendFormatted(context, command, sizeof command, "\x1B*b+%dY", rows);
}

// Sends a whole table file as ESC "$b<size>W" and its bytes. A file read
// short is not sent and is reported as a failure, never as success.
int32_t VOLQLib_Low_SendTableFile(VOLQLib_t* context, const char* path) {
    // A null path skips fopen and takes the same error route as a file that cannot be opened.
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        // Saved first, because the formatting and printing below may change errno.
        int error = errno;
        char message[1024];
        if (zr_sprintf(message, sizeof message,
                       "The image procesing talbe can't open '%s'. (errno=%d)",
                       path != nullptr ? path : "", error) != 0)
            zr_strcpy(message, sizeof message, "The image procesing talbe can't open.");
        reportTableError(message, error, __LINE__);
        return VOLQLIB_TABLE_NOT_SENT;
    }
    // Closes the file on every return from here on.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    long size = -1;
    // The size stays -1 when the seek fails, so the next test catches a failed seek and a failed
    // ftell alike.
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    // The send takes an int32_t length, while long may be wider, hence the upper limit. The seek
    // back to the start is needed before reading.
    if (size < 0 || size > INT32_MAX || fseek(file, 0, SEEK_SET) != 0)
        return VOLQLIB_TABLE_NOT_SENT;
    // The extra byte keeps an empty file from asking for malloc(0), which may return null and
    // would look like a lack of memory.
    std::unique_ptr<uint8_t, void (*)(void*)> bytes(
        static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1)), free);
    if (!bytes) {
        reportTableError("VOLQLib_Low_SendTableFile memory error", errno, __LINE__);
        return VOLQLIB_TABLE_NOT_SENT;
    }
    // The whole file is read before the command goes out: once a size is announced, that many
    // bytes must follow, or later commands would be taken as table data.
    if (fread(bytes.get(), 1, static_cast<size_t>(size), file) != static_cast<size_t>(size))
        return VOLQLIB_TABLE_NOT_SENT;
    char command[kCommandSize];
    if (volq::sendFormatted(context, command, sizeof command, "\x1B$b%ldW", size) != 0)
        return VOLQLIB_TABLE_NOT_SENT;
    // Any failure code from the send is replaced by VOLQLIB_TABLE_NOT_SENT. At this point the
    // command has already been passed on without its complete data.
    if (GData_SendData(context, bytes.get(), static_cast<int32_t>(size), 0) != 0)
        return VOLQLIB_TABLE_NOT_SENT;
    return VOLQLIB_OK;
}

} // extern "C"
