// Collects what a VOLQ context writes, write by write.
#pragma once

#include "volqlib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct VolqCapture {
    std::vector<std::string> writes;
    std::vector<uint8_t> finals;
    int32_t failWith = 0; // returned from the write numbered failAt
    int failAt = -1;

    // Everything written, joined.
    std::string all() const {
        std::string joined;
        for (const std::string& w : writes)
            joined += w;
        return joined;
    }

    // The write function handed to VOLQLib_Create.
    static int32_t write(void* user, const uint8_t* bytes, int32_t count, uint8_t final) {
        auto* self = static_cast<VolqCapture*>(user);
        if (static_cast<int>(self->writes.size()) == self->failAt)
            return self->failWith;
        self->writes.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        self->finals.push_back(final);
        return 0;
    }
};

// A context writing into a capture, freed at the end of the test.
struct VolqContext {
    explicit VolqContext(VolqCapture* capture, int32_t buffer = 0)
        : handle(VOLQLib_Create(buffer, capture, &VolqCapture::write)) {}
    ~VolqContext() { VOLQLib_Free(handle); }
    VolqContext(const VolqContext&) = delete;
    VolqContext& operator=(const VolqContext&) = delete;
    VOLQLib_t* handle;
};

// Bytes as a string, for comparing binary command data.
inline std::string bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

// ESC followed by a text.
inline std::string esc(const std::string& text) {
    return "\x1B" + text;
}

} // namespace orv::test
