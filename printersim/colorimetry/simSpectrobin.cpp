// Colorimetry blocks from the layout tables.
#include "simSpectrobin.h"

namespace printersim {

namespace {

// Turns a block description into its big-endian bytes and makes sample charts to feed it.
// buildSpectrobin appends the header, then each chart record, through the put helpers, so the
// order of the calls is the layout. Optional counts and lengths replace the computed ones
// unchecked, which lets a block contradict itself. sampleChart fills its patches from sampleRaw,
// so a reader's result can be compared with recomputed values.
void put8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

} // namespace

std::vector<uint8_t> buildSpectrobin(const Spectrobin& block) {
    std::vector<uint8_t> out;
    // Header, 37 bytes.
    put8(out, block.format);
    put8(out, block.chartCount.value_or(static_cast<uint8_t>(block.charts.size())));
    // Fixed 32-byte field: a shorter name is padded with zeros, a longer one is cut.
    for (size_t i = 0; i < 32; ++i) {
        put8(out, i < block.instrument.size() ? static_cast<uint8_t>(block.instrument[i]) : 0);
    }
    put8(out, block.backing);
    put8(out, block.temperature);
    put8(out, block.humidity);

    for (const SpectrobinChart& c : block.charts) {
        const uint64_t slots = static_cast<uint64_t>(c.columns) * c.rows;
        const uint64_t dataSize = c.dataBytes.value_or(slots * c.bytesPerPatch);
        // Record head, 21 bytes.
        put8(out, c.id);
        // Counts the bytes after this field, 16 of record head plus the patch data: one 62-byte
        // patch gives 78.
        put32(out, c.length.value_or(static_cast<uint32_t>(16 + slots * c.bytesPerPatch)));
        put32(out, c.patchCount.value_or(static_cast<uint32_t>(slots)));
        put16(out, c.columns);
        put16(out, c.rows);
        put8(out, 0); // reserved
        put8(out, c.illumination);
        put8(out, c.observer);
        put8(out, 0); // reserved
        put8(out, c.filter);
        put8(out, c.direction);
        put16(out, c.bytesPerPatch);
        // Patch data: patches start bytes-per-patch rounded up to even apart;
        // the data area is exactly columns × rows × bytes per patch long.
        const size_t base = out.size();
        // The zero fill stands in for missing patches and values.
        out.resize(base + dataSize, 0);
        const uint64_t stride = (c.bytesPerPatch + 1u) & ~1u;
        for (uint64_t s = 0; s < slots && s < c.patches.size(); ++s) {
            const std::vector<uint16_t>& values = c.patches[s];
            for (size_t i = 0; i < values.size() && 2 * i + 1 < c.bytesPerPatch; ++i) {
                const uint64_t at = s * stride + 2 * i;
                // With an odd patch size the stride outgrows the area, so values of late patches
                // that no longer fit are dropped.
                if (at + 1 < dataSize) {
                    out[base + at] = static_cast<uint8_t>(values[i] >> 8);
                    out[base + at + 1] = static_cast<uint8_t>(values[i]);
                }
            }
        }
    }
    return out;
}

uint16_t sampleRaw(uint8_t chart, uint32_t patch, uint32_t i) {
    // Patches lie 40 apart and charts 1000, so 31 values per patch and 25 patches per chart do not
    // collide: chart 1, patch 2, index 3 gives 1084.
    return static_cast<uint16_t>(chart * 1000u + patch * 40u + i + 1u);
}

SpectrobinChart sampleChart(uint8_t id, uint16_t columns, uint16_t rows, uint8_t direction,
                            uint16_t bytesPerPatch) {
    SpectrobinChart c;
    c.id = id;
    c.columns = columns;
    c.rows = rows;
    c.direction = direction;
    c.bytesPerPatch = bytesPerPatch;
    const uint32_t slots = static_cast<uint32_t>(columns) * rows;
    for (uint32_t s = 0; s < slots; ++s) {
        std::vector<uint16_t> values;
        // 31 two-byte values fill the default 62 bytes per patch.
        for (uint32_t i = 0; i < 31; ++i) {
            values.push_back(sampleRaw(id, s, i));
        }
        c.patches.push_back(values);
    }
    return c;
}

} // namespace printersim
