// Whole VOLQ streams from a print setting: pages of raster images fed by a
// read function, and the measurement job with its instruction block.
#include "volq_private.h"
#include "zrsafe.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Plane layout of one colour mode: count, colour space and the slots that
// carry a plane with their common depth.
struct ColorModeLayout {
    // Must match the number of bits set in slotMask, since the image configuration command is
    // given this count next to the depths by slot.
    uint8_t planes;
    uint8_t colorSpace;
    // Copied to the slots named in slotMask; the other slots keep the -1 that SetVOLQLibMember
    // writes first.
    int8_t depth;
    uint16_t slotMask; // bit i: slot i carries a plane
};

// Slot numbers must stay below 16 to fit the mask. For example, slots({0, 1, 3, 5}) is 1 + 2 + 8 +
// 32 = 0x2B.
constexpr uint16_t slots(std::initializer_list<int> list) {
    uint16_t mask = 0;
    for (int slot : list)
        mask = static_cast<uint16_t>(mask | (1u << slot));
    return mask;
}

// Colour modes 1..12.
constexpr ColorModeLayout kColorModes[] = {
    {1, VOLQLIB_COLORSPACE_ADDITIVE, 8, slots({0})},
    {1, VOLQLIB_COLORSPACE_ADDITIVE, 10, slots({0})},
    {3, VOLQLIB_COLORSPACE_ADDITIVE, 8, slots({8, 9, 10})},
    {3, VOLQLIB_COLORSPACE_ADDITIVE, 10, slots({8, 9, 10})},
    {4, VOLQLIB_COLORSPACE_INK, 8, slots({0, 1, 3, 5})},
    {1, VOLQLIB_COLORSPACE_INK, 1, slots({0})},
    {4, VOLQLIB_COLORSPACE_INK, 1, slots({0, 1, 3, 5})},
    {6, VOLQLIB_COLORSPACE_INK, 1, slots({0, 1, 2, 3, 4, 5})},
    {7, VOLQLIB_COLORSPACE_INK, 1, slots({0, 1, 2, 3, 4, 5, 6})},
    {8, VOLQLIB_COLORSPACE_INK, 1, slots({0, 1, 2, 3, 4, 5, 6, 7})},
    {11, VOLQLIB_COLORSPACE_INK, 1, slots({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    {7, VOLQLIB_COLORSPACE_INK, 1, slots({0, 1, 3, 5, 8, 9, 10})},
};

// Sub-modes that turn colour mode 7 into modes 11 and 9.
constexpr uint8_t kSubModeEleven = 12;
// Looked at only while the colour mode is 7. Sub-mode 8 then picks mode 9, the row with seven ink
// planes, and sub-mode 12 picks mode 11 with eleven.
constexpr uint8_t kSubModeNine = 8;

// Measurement instruction block layout (big-endian numbers).
constexpr size_t kBlockHeaderSize = 44;
// Distance from one chart to the next. The last field written is one byte at offset 37, so bytes
// 38 to 55 of a chart stay zero.
constexpr size_t kChartSize = 56;
namespace block {
// Offsets from the start of the block. The ranges no constant covers, such as bytes 2 to 7 and 28
// to 39, stay zero.
constexpr size_t kFormat = 0;
constexpr size_t kModel = 1;
constexpr size_t kFanMode = 8;
constexpr size_t kFanDuty = 9;
constexpr size_t kFanTime = 10;
constexpr size_t kTotalDryTime = 12;
constexpr size_t kNaturalDryTime = 16;
constexpr size_t kDryPosition = 20;
constexpr size_t kLabelOffset = 24;
constexpr size_t kChartCount = 40;
} // namespace block
namespace chart {
// Offsets from the start of one chart, not of the block. X of the second chart is therefore at 44
// + 56 + 4 = 104.
constexpr size_t kNumber = 0;
constexpr size_t kX = 4;
constexpr size_t kY = 8;
constexpr size_t kPatchCount = 12;
constexpr size_t kColumns = 16;
constexpr size_t kRows = 18;
constexpr size_t kPatchWidth = 20;
constexpr size_t kPatchHeight = 22;
constexpr size_t kBarX = 24;
constexpr size_t kBarY = 28;
constexpr size_t kPatchType = 32;
constexpr size_t kByteA = 33;
constexpr size_t kLightSource = 34;
constexpr size_t kObserver = 35;
constexpr size_t kByteB = 36;
constexpr size_t kUvCut = 37;
} // namespace chart

// Shifts fix the byte order whatever the host uses: 600 is 0x0258 and is stored as 02 58.
void putU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void putU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// Builds the measurement instruction block of a record.
std::vector<uint8_t> buildMeasurementBlock(const VOLQLib_SJob_t& record) {
    // The zero fill matters because the gaps between fields are not written later. The count is
    // one byte, so the size runs from 44 bytes with no charts to 44 + 56 * 255 = 14324.
    std::vector<uint8_t> bytes(kBlockHeaderSize + kChartSize * record.chartCount, 0);
    uint8_t* b = bytes.data();
    b[block::kFormat] = record.format;
    b[block::kModel] = record.model;
    b[block::kFanMode] = record.drying.fanMode;
    b[block::kFanDuty] = record.drying.fanDuty;
    putU16(b + block::kFanTime, record.drying.fanTime);
    putU32(b + block::kTotalDryTime, record.drying.totalDryTime);
    putU32(b + block::kNaturalDryTime, record.drying.naturalDryTime);
    b[block::kDryPosition] = record.drying.dryPosition;
    putU32(b + block::kLabelOffset, record.labelOffset);
    b[block::kChartCount] = record.chartCount;
    for (size_t i = 0; i < record.chartCount; ++i) {
        // Reached only with a nonzero count, for which VOLQLib_SendSJobData has already refused a
        // null chart array.
        const VOLQLib_MChart_t& c = record.charts[i];
        uint8_t* at = b + kBlockHeaderSize + kChartSize * i;
        // Taken from the record and not derived from i, so the caller decides the numbering.
        at[chart::kNumber] = c.chartNumber;
        putU32(at + chart::kX, c.chartX);
        putU32(at + chart::kY, c.chartY);
        putU32(at + chart::kPatchCount, c.patchCount);
        putU16(at + chart::kColumns, c.columns);
        putU16(at + chart::kRows, c.rows);
        putU16(at + chart::kPatchWidth, c.patchWidth);
        putU16(at + chart::kPatchHeight, c.patchHeight);
        putU32(at + chart::kBarX, c.barX);
        putU32(at + chart::kBarY, c.barY);
        // The block orders its fields differently from VOLQLib_MChart_t, so they are copied one by
        // one and not as a whole struct.
        at[chart::kPatchType] = c.patchType;
        at[chart::kByteA] = c.byteA;
        at[chart::kLightSource] = c.lightSource;
        at[chart::kObserver] = c.observer;
        at[chart::kByteB] = c.byteB;
        at[chart::kUvCut] = c.uvCut;
    }
    return bytes;
}

// Sends ESC "$b<n>W" followed by n bytes.
int32_t sendBinaryBlock(VOLQLib_t* context, const uint8_t* bytes, int32_t size) {
    char command[32];
    int32_t rc = volq::sendFormatted(context, command, sizeof command, "\x1B$b%dW", size);
    // A size of 0 still sends the command, as ESC "$b0W", with no bytes after it.
    if (rc != 0 || size == 0)
        return rc;
    return GData_SendData(context, bytes, size, 0);
}

// Ends an image: raster end, working memory and per-image state reset.
int32_t endImage(VOLQLib_t* context, int32_t method, int32_t result) {
    // After a failure no further command is sent and the first error stays the result, but the
    // cleanup below still runs.
    if (result == 0)
        result = VOLQLib_Low_SendEndRasterMode(context);
    // Must be given the same method the image ran with; raw is the one method that passes 0 for
    // release.
    VOLQLib_Low_FreeWorkingMemory(context, method != VOLQLIB_METHOD_RAW ? 1 : 0);
    // Blank rows and the row method belong to one image. Left in place, they would carry over into
    // the next one.
    context->pendingBlankRows = 0;
    context->compressionMethod = -1;
    return result;
}

} // namespace

extern "C" {

// Defaults: 600 dpi both ways, short edge, colour mode 3.
void VOLQLib_InitPrintSetting(VOLQLib_PrintSetting_t* setting) {
    if (setting == nullptr)
        return;
    // Clears the table pointers and the paper name too, so a fresh setting sends no tables and
    // leaves the context's paper name alone.
    memset(setting, 0, sizeof *setting);
    setting->hResolution = 600;
    setting->vResolution = 600;
    setting->orientation = 1;
    setting->colorMode = 3;
}

// Defaults: format 10, everything else zero.
int32_t VOLQLib_InitSJobData(VOLQLib_SJob_t* record) {
    memset(record, 0, sizeof *record);
    // With the zero chart count this is already a usable record, giving a block of just the 44
    // header bytes.
    record->format = 10;
    return VOLQLIB_OK;
}

// Sends nothing: the job header goes out with the first VOLQLib_StartPage call that has a setting.
int32_t VOLQLib_StartVOLQData(VOLQLib_t* /*context*/) {
    return VOLQLIB_OK;
}

// Copies a print setting into the context and keeps a pointer to it.
void SetVOLQLibMember(VOLQLib_t* context, const VOLQLib_PrintSetting_t* setting) {
    // The casts keep the low 16 bits, so 65535 becomes -1 and 70000 becomes 4464.
    VOLQLib_Low_SetMargins(context, static_cast<int16_t>(setting->topMargin),
                           static_cast<int16_t>(setting->leftMargin),
                           static_cast<int16_t>(setting->bottomMargin),
                           static_cast<int16_t>(setting->rightMargin));
    VOLQLib_Low_SetPrinterResolution(context, setting->hResolution, setting->vResolution);
    VOLQLib_Low_SetGraphicResolution(context, setting->hResolution, setting->vResolution);
    VOLQLib_Low_SetPaperSizeInDeciMilliMeter(context, setting->paperWidth, setting->paperLength);
    context->shortEdge = setting->orientation == 1 ? 1 : 0;
    // An empty name leaves the context's earlier paper name in place.
    if (setting->paperName[0] != '\0') {
        // A name that fills all 32 bytes has no room for its end and is dropped.
        if (zr_strnlen(setting->paperName, sizeof setting->paperName) < sizeof setting->paperName)
            zr_strcpy(context->paperName, sizeof context->paperName, setting->paperName);
        else
            context->paperName[0] = '\0';
    }
    // Clears the slots of an earlier setting. Going from mode 3 to mode 6 would otherwise leave
    // slots 8 to 10 active beside slot 0, and VOLQLib_SendImageData would add planes for them.
    memset(context->planeDepths, -1, sizeof context->planeDepths);
    uint8_t mode = setting->colorMode;
    if (mode == 7 && setting->colorSubMode == kSubModeEleven)
        mode = 11;
    else if (mode == 7 && setting->colorSubMode == kSubModeNine)
        mode = 9;
    // Modes count from 1 and table rows from 0. A mode outside 1..12 leaves the plane count and
    // colour space unchanged, with all slots at -1.
    if (mode >= 1 && mode <= std::size(kColorModes)) {
        const ColorModeLayout& layout = kColorModes[mode - 1];
        context->planeCount = layout.planes;
        context->colorSpace = layout.colorSpace;
        for (int slot = 0; slot < VOLQLIB_PLANE_SLOTS; ++slot)
            if (layout.slotMask & (1u << slot))
                context->planeDepths[slot] = layout.depth;
    }
    context->printSetting = setting;
}

// Page start: with a setting the job header, ESC "E" and the tables; always
// ESC "&a1N".
int32_t VOLQLib_StartPage(VOLQLib_t* context, const VOLQLib_PrintSetting_t* setting) {
    int32_t rc = VOLQLIB_OK;
    if (setting != nullptr) {
        SetVOLQLibMember(context, setting);
        // Gets only the context, so the setting has to be applied first.
        rc = VOLQLib_Low_SendJobStart(context);
        if (rc == 0)
            rc = VOLQLib_Low_SendFormFeed(context, 1);
        for (int i = 0; rc == 0 && i < VOLQLIB_TABLE_SLOTS; ++i) {
            const VOLQLib_Table_t* table = setting->tables[i];
            // Null slots are skipped, so the tables need not be packed at the front; they go out
            // in slot order.
            if (table == nullptr)
                continue;
            // An empty table may have null bytes. The test is made when a table's turn comes, so
            // the header and earlier tables have already been sent when it fails.
            if (table->size < 0 || (table->size > 0 && table->bytes == nullptr))
                return VOLQLIB_BAD_ARGUMENT;
            rc = sendBinaryBlock(context, table->bytes, table->size);
        }
        if (rc != 0)
            return rc;
    }
    rc = volq::sendText(context, "\x1B&a1N");
    // Rows held back on an earlier page must not move the start of this one.
    context->pendingBlankRows = 0;
    // A failure in the header or tables returns earlier, so such a page is not counted.
    context->pageCount += 1;
    return rc;
}

// One raster image, band by band from the read function.
int32_t VOLQLib_SendImageData(VOLQLib_t* context, int32_t x, int32_t y, int32_t method,
                              int32_t skip, void* user, VOLQLib_ReadFunc read) {
    if (method != VOLQLIB_METHOD_RAW && method != VOLQLIB_METHOD_PACKBITS &&
        method != VOLQLIB_METHOD_DELTA && method != VOLQLIB_METHOD_DELTA_PACKBITS)
        return VOLQLIB_BAD_ARGUMENT;
    if (skip != 0 && skip != 1)
        return VOLQLIB_BAD_ARGUMENT;
    // Done before the first use, so raster start, working memory, bands and cleanup all see the
    // same method.
    if (method == VOLQLIB_METHOD_DELTA)
        method = VOLQLIB_METHOD_DELTA_PACKBITS;

    int32_t rc = VOLQLIB_OK;
    // One positive coordinate is enough to send the move with both; at 0, 0 the image starts at
    // the current position.
    if (x > 0 || y > 0)
        rc = VOLQLib_Low_SendMoveCAP(context, x, y);
    if (rc == 0)
        rc = volq::sendResolution(context);
    if (rc == 0)
        rc = VOLQLib_Low_SendConfigImageData(context, context->colorSpace, context->planeCount,
                                             context->planeDepths);
    if (rc == 0)
        rc = VOLQLib_Low_SendStartRasterMode2(context, method);
    // Nothing has been read and no working memory was requested yet, so this returns without
    // endImage.
    if (rc != 0)
        return rc;

    // The plane nodes point into this array, so it must outlive each band's list. Its slots are
    // refilled for every band.
    VOLQLib_PlaneRecord_t records[VOLQLIB_PLANE_SLOTS];
    while (true) {
        VOLQLib_ImagePlane_t entries[VOLQLIB_PLANE_SLOTS];
        // Cleared for each band, so an entry the read function leaves alone means no rows and not
        // the previous band's data.
        memset(entries, 0, sizeof entries);
        rc = read(user, entries);
        if (rc != 0)
            return endImage(context, method, rc);
        // The band takes the largest values of all entries, and negative ones lose to 0. With
        // planes of 64 and 32 rows the height is 64, and rows 32 to 63 of the shorter plane count
        // as absent.
        int32_t height = 0;
        int32_t width = 0;
        for (const VOLQLib_ImagePlane_t& entry : entries) {
            height = std::max(height, entry.rows);
            width = std::max(width, entry.width);
        }
        // The normal end of the image. If the first read returns no rows, the raster is started
        // and ended with no band between.
        if (height <= 0)
            break;
        if (width <= 0)
            return endImage(context, method, VOLQLIB_BAD_ARGUMENT);
        // Repeated for each band because the width may differ from the one before.
        rc = VOLQLib_Low_KeepWorkingMemory(context, method, width);
        if (rc != 0)
            return endImage(context, method, rc);
        VOLQLib_Low_SetPrintableWidthInPixel(context, width);

        VOLQLib_PlaneNode_t* list = nullptr;
        for (int slot = 0; slot < VOLQLIB_PLANE_SLOTS; ++slot) {
            // Entries for slots without a plane are ignored here, though their rows and width did
            // count in the maximum above.
            if (context->planeDepths[slot] <= 0)
                continue;
            VOLQLib_PlaneNode_t* node = addPlane(list);
            if (node == nullptr) {
                deletePlane(list);
                return endImage(context, method, VOLQLIB_NO_MEMORY);
            }
            // Later nodes are appended behind the first, so the head is set once and the planes
            // stay in slot order.
            if (list == nullptr)
                list = node;
            const VOLQLib_ImagePlane_t& entry = entries[slot];
            // A plane with no rows in this band gets a null pointer, which stands for blank rows.
            records[slot].firstRow = entry.rows > 0 ? entry.firstRow : nullptr;
            records[slot].stride = entry.stride;
            records[slot].rows = std::max(entry.rows, 0);
            node->record = &records[slot];
            node->depth = static_cast<uint8_t>(context->planeDepths[slot]);
        }
        rc = VOLQLib_Low_SendBand(context, list, height, method, skip);
        // Freed before the result is tested, so success and failure both release the nodes.
        deletePlane(list);
        if (rc != 0)
            return endImage(context, method, rc);
    }
    return endImage(context, method, VOLQLIB_OK);
}

// Adds only the form feed; the page count was already raised in VOLQLib_StartPage.
int32_t VOLQLib_EndPage(VOLQLib_t* context, int32_t flag) {
    return VOLQLib_Low_SendFormFeed(context, flag);
}

int32_t VOLQLib_EndVOLQData(VOLQLib_t* context) {
    return VOLQLib_Low_SendJobEnd(context);
}

// The measurement job's page: header, top of page, raster start, the
// instruction block, raster end and form feed.
int32_t VOLQLib_SendSJobData(VOLQLib_t* context, const VOLQLib_PrintSetting_t* setting,
                             const VOLQLib_SJob_t* record) {
    // Not one of the VOLQLIB_ codes; the other argument errors below give 201.
    if (context == nullptr)
        return 1;
    if (setting == nullptr || record == nullptr ||
        (record->chartCount > 0 && record->charts == nullptr))
        return VOLQLIB_BAD_ARGUMENT;
    // Applies the setting as VOLQLib_StartPage does, but this job sends none of its tables.
    SetVOLQLibMember(context, setting);
    int32_t rc = VOLQLib_Low_SendJobStart(context);
    if (rc == 0)
        rc = VOLQLib_Low_SendFormFeed(context, 1);
    if (rc == 0)
        rc = VOLQLib_Low_SendTopOfPage(context, 0, 0, 0);
    if (rc == 0)
        rc = VOLQLib_Low_SendStartRasterMode(context);
    if (rc == 0) {
        std::vector<uint8_t> bytes = buildMeasurementBlock(*record);
        // The vector must live until this returns, since the bytes may go to the write function
        // straight from it. At most 14324 bytes, the size fits the cast.
        rc = sendBinaryBlock(context, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Each step runs only if the one before it succeeded, so an error also skips the raster end
    // and form feed.
    if (rc == 0)
        rc = VOLQLib_Low_SendEndRasterMode(context);
    if (rc == 0)
        rc = VOLQLib_Low_SendFormFeed(context, 1);
    return rc;
}

} // extern "C"
