// Builds colorimetry blocks (chart reference data) byte by byte from the block's
// published layout (header, chart records, big-endian patch values), good ones
// and deliberately malformed ones. Written from the layout tables, not from
// the decoder, so the two check each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

struct SpectrobinChart {
    uint8_t id = 1;
    uint16_t columns = 1;
    uint16_t rows = 1;
    std::optional<uint32_t> patchCount; // default columns × rows
    uint8_t illumination = 2;
    uint8_t observer = 0;
    uint8_t filter = 0;
    uint8_t direction = 0;
    uint16_t bytesPerPatch = 62;
    // Raw values (reflectance × 10000) of each stored patch, in storage order;
    // a patch holds as many as fit in bytesPerPatch, missing ones are 0.
    std::vector<std::vector<uint16_t>> patches;
    std::optional<uint32_t> length;    // default 16 + columns × rows × bytesPerPatch
    std::optional<uint64_t> dataBytes; // bytes of patch data written, default as the grid says
};

struct Spectrobin {
    uint8_t format = 1;
    std::optional<uint8_t> chartCount;       // default charts.size()
    std::string instrument = "Spectro unit"; // up to 32 raw bytes
    uint8_t backing = 1;
    uint8_t temperature = 23;
    uint8_t humidity = 45;
    std::vector<SpectrobinChart> charts;
};

// The bytes of the block.
std::vector<uint8_t> buildSpectrobin(const Spectrobin& block);

// The raw value of patch `patch`, wavelength index `i` in the charts the
// tests generate: distinct for every chart, patch and wavelength of the
// small charts the tests use.
uint16_t sampleRaw(uint8_t chart, uint32_t patch, uint32_t i);

// A chart of columns × rows patches filled with sampleRaw values.
SpectrobinChart sampleChart(uint8_t id, uint16_t columns, uint16_t rows, uint8_t direction = 0,
                            uint16_t bytesPerPatch = 62);

} // namespace printersim
