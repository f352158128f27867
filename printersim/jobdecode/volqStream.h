// The simulated printer's reader of a VOLQ job stream: the PJL header, the
// escape-sequence commands, raster images decoded back to rows (row
// methods 0 raw, 2 PackBits and 3 delta rows), binary blocks and the
// measurement instruction block. Everything is bounded: a stream can ask
// for no more rows or bytes than the limits allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::sim::jobs {

// One escape command as parsed: ESC, parameter character, group character
// (0 when none), value, terminator (upper case); ESC E alone has parameter 0
// and terminator 'E'.
struct VolqCommand {
    char parameter = 0;
    char group = 0;
    char terminator = 0;
    int64_t value = 0;
    bool hasValue = false;
    bool plusSign = false;
    size_t dataLength = 0; // bytes that followed the command
};

// One decoded raster row: its position and one byte row per plane (rows
// are as long as their data made them; trailing blank bytes may be cut).
struct RasterRow {
    int64_t y = 0;
    std::vector<std::vector<uint8_t>> planes;
};

// One raster image between start and end of raster mode.
struct RasterImage {
    int32_t resolutionX = 0;
    int32_t resolutionY = 0;
    std::vector<uint8_t> configuration; // the image configuration's bytes
    int64_t capX = 0;
    int64_t capY = 0;
    std::vector<int32_t> methods; // compression methods set, in order
    std::vector<RasterRow> rows;
    int64_t height = 0; // rows advanced, blank ones included
    bool ended = false; // end of raster seen
};

// One chart record of the measurement instruction block.
struct MeasurementChart {
    uint8_t number = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t patchCount = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint16_t patchWidth = 0;
    uint16_t patchHeight = 0;
    uint32_t barX = 0;
    uint32_t barY = 0;
    uint8_t patchType = 0;
    uint8_t byteA = 0;
    uint8_t lightSource = 0;
    uint8_t observer = 0;
    uint8_t byteB = 0;
    uint8_t uvCut = 0;
};

// The measurement instruction block.
struct MeasurementBlock {
    uint8_t format = 0;
    uint8_t model = 0;
    uint8_t fanMode = 0;
    uint8_t fanDuty = 0;
    uint16_t fanTime = 0;
    uint32_t totalDryTime = 0;
    uint32_t naturalDryTime = 0;
    uint8_t dryPosition = 0;
    uint32_t labelOffset = 0;
    std::vector<MeasurementChart> charts;
};

// A whole stream.
struct VolqDocument {
    std::vector<std::string> pjlLines;                            // without line feeds
    std::vector<std::pair<std::string, std::string>> pjlSettings; // "@PJL SET K=V"
    std::vector<VolqCommand> commands;
    std::vector<RasterImage> images;
    std::vector<std::vector<uint8_t>> binaryBlocks; // ESC "$b<n>W" payloads outside raster
    std::optional<MeasurementBlock> measurement;    // the block sent inside raster mode
    int pageStarts = 0;                             // ESC "&a1N"
    int formFeeds = 0;                              // ESC "E" after the header
    int jobStarts = 0;                              // universal exits that opened a PJL header
    bool ended = false;                             // universal exit after the language switch

    // The value of a PJL SET line, or null.
    const std::string* pjl(const std::string& key) const;
};

// Bounds on what one stream may make the decoder hold.
struct VolqLimits {
    size_t maxRowBytes = size_t{1} << 20;
    size_t maxDecodedBytes = size_t{256} << 20;
    size_t maxPlanes = 16;
};

// Decodes a stream; false with a reason for anything malformed.
bool decodeVolq(const uint8_t* bytes, size_t length, VolqDocument* out, std::string* error,
                const VolqLimits& limits = {});

// Reads the measurement instruction block.
std::optional<MeasurementBlock> decodeMeasurementBlock(const uint8_t* bytes, size_t length,
                                                       std::string* error);

// Row decoders, also used on their own by tests: they append the decoded
// row to `row`, or answer false for data that run out or overflow `limit`.
bool unpackBits(const uint8_t* data, size_t length, std::vector<uint8_t>* row, size_t limit);
bool applyDeltaRow(const uint8_t* data, size_t length, std::vector<uint8_t>* seed, size_t limit);

} // namespace orv::sim::jobs
