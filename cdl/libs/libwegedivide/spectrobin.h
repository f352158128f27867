// The printer's chart reference data block ("spectrobin"): the measured
// reflectance spectra of every chart of a measurement run, as the printer
// hands them out. The block is outside input from a network peer, so every
// read is checked against the block's own header fields and, where the caller
// knows it, the block's size; all arithmetic on its counts is 64-bit.
//
// The block's layout and its size check are in refblock.h; each patch holds
// up to 31 reflectance values × 10000 for 400, 410, ..., 700 nm.
#pragma once

#include "refblock.h"

#include <cstddef>
#include <cstdint>

namespace cdl::refdata {

// Every decoded patch is a spectrum of 31 values, 400 to 700 nm by 10 nm.
inline constexpr uint32_t kValuesPerPatch = 31;
inline constexpr uint16_t kFirstNm = 400;
inline constexpr uint16_t kLastNm = 700;
inline constexpr uint16_t kStepNm = 10;
inline constexpr double kReflectanceScale = 10000.0;

// One chart found in a block, checked: its patch data lies inside the record
// and the block, and every patch read stays inside the patch data.
struct ChartView {
    uint8_t id = 0;
    uint32_t patchCount = 0; // patches that hold data, <= columns × rows
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint8_t direction = 0;
    uint16_t bytesPerPatch = 0;
    uint32_t stride = 0;        // bytes per patch rounded up to even
    uint32_t valuesInPatch = 0; // values read per patch, <= 31
    const uint8_t* patches = nullptr;
    // Sensor fields of the header and the record.
    char instrument[kHdrInstrumentSize] = {}; // NUL-terminated, at most 31 characters
    uint8_t backing = 0;
    uint8_t temperature = 0;
    uint8_t humidity = 0;
    uint8_t illumination = 0;
    uint8_t observer = 0;
    uint8_t filter = 0;
};

// The chart identifiers of a block, in record order. With ids NULL the chart
// count is stored in *count; with ids given, *count must equal the block's
// chart count and the identifiers are copied only when every record passes.
// A NULL block stores 0 in *count. Returns 0 or 402; `trace` (optional)
// receives the text of the failure.
uint32_t list_chart_ids(const uint8_t* block, uint64_t size, uint8_t* ids, uint32_t* count,
                        const char** trace = nullptr);

// Finds the chart `id` and checks it for decoding. Returns 0 or 402; `trace`
// (optional) receives the text of the failure or "found data!".
uint32_t find_chart(const uint8_t* block, uint64_t size, uint8_t id, ChartView* view,
                    const char** trace = nullptr);

// Stored patch number of output position `position` (< columns × rows): rows
// stored bottom-up are flipped so that output row 0 is the top row.
uint64_t stored_patch(const ChartView& view, uint64_t position);

// Decodes output position `position` (< patchCount) into 31 values; values
// past the patch's data are 0.
void decode_patch(const ChartView& view, uint64_t position, double values[kValuesPerPatch]);

} // namespace cdl::refdata
