// Property-list encoding and decoding through libplist.
//
// libplist 2.2.0 has no signed integer type: a signed value is stored as the
// two's-complement uint64 and read back the same way. Both its binary and XML
// writers then produce a negative integer that other readers (and libplist
// itself) read back as the same signed value.

#include "plist/pl_codec.h"

#include "fsutil/fs_file.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace orv::pl {
namespace {

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void setError(std::string* error, const char* what) {
    if (error) {
        *error = what;
    }
}

// Our tree -> libplist tree. Null on a value the format cannot carry.
plist_t toNode(const Object& o, std::string* error) {
    switch (o.kind()) {
    case Kind::Dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [k, v] : static_cast<const Dictionary&>(o).items()) {
            plist_t child = toNode(*v, error);
            if (!child) {
                return nullptr;
            }
            plist_dict_set_item(dict.get(), k.c_str(), child);
        }
        return dict.release();
    }
    case Kind::Array: {
        PlistPtr arr(plist_new_array());
        for (const auto& v : static_cast<const Array&>(o).items()) {
            plist_t child = toNode(*v, error);
            if (!child) {
                return nullptr;
            }
            plist_array_append_item(arr.get(), child);
        }
        return arr.release();
    }
    case Kind::Data: {
        const auto& d = static_cast<const Data&>(o);
        return plist_new_data(reinterpret_cast<const char*>(d.bytes()), d.size());
    }
    case Kind::String: {
        const auto& s = static_cast<const String&>(o).value();
        if (s.find('\0') != std::string::npos) {
            setError(error, "string with an embedded NUL");
            return nullptr;
        }
        return plist_new_string(s.c_str());
    }
    case Kind::Integer:
        return plist_new_uint(uint64_t(static_cast<const Integer&>(o).value()));
    case Kind::Real:
        return plist_new_real(static_cast<const Real&>(o).value());
    case Kind::Boolean:
        return plist_new_bool(static_cast<const Boolean&>(o).value() ? 1 : 0);
    case Kind::Date: {
        double t = static_cast<const Date&>(o).value();
        double whole = std::floor(t);
        if (!std::isfinite(t) || whole < double(std::numeric_limits<int32_t>::min()) ||
            whole > double(std::numeric_limits<int32_t>::max())) {
            setError(error, "date outside the representable range");
            return nullptr;
        }
        auto usec = int32_t(std::lround((t - whole) * 1e6));
        auto sec = int32_t(whole);
        if (usec >= 1000000) {
            usec -= 1000000;
            ++sec;
        }
        return plist_new_date(sec, usec);
    }
    }
    setError(error, "unknown value kind");
    return nullptr;
}

// libplist tree -> our tree. Null on an unsupported node or too deep a tree.
Ref<Object> fromNode(plist_t node, int depth, const DecodeLimits& limits, std::string* error) {
    if (depth > limits.maxDepth) {
        setError(error, "property list nested too deeply");
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        auto dict = make<Dictionary>();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) {
            setError(error, "out of memory");
            return {};
        }
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                std::free(key);
                break;
            }
            Ref<Object> child = fromNode(val, depth + 1, limits, error);
            if (!child || !key) {
                std::free(key);
                std::free(it);
                if (!key) {
                    setError(error, "dictionary key missing");
                }
                return {};
            }
            dict->set(key, child);
            std::free(key);
        }
        std::free(it);
        return dict;
    }
    case PLIST_ARRAY: {
        auto arr = make<Array>();
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            plist_t val = plist_array_get_item(node, i);
            Ref<Object> child = val ? fromNode(val, depth + 1, limits, error) : Ref<Object>();
            if (!child) {
                if (!val) {
                    setError(error, "array element missing");
                }
                return {};
            }
            arr->append(child);
        }
        return arr;
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        return make<Data>(p, p ? size_t(len) : 0);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        return make<String>(p ? std::string(p, size_t(len)) : std::string());
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return make<Integer>(int64_t(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return make<Real>(v);
    }
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return make<Boolean>(v != 0);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return make<Date>(double(sec) + double(usec) / 1e6);
    }
    default:
        setError(error, "unsupported property-list value");
        return {};
    }
}

// libplist 2.2.0 reads a UTF-16 dictionary key holding U+0000 into a key whose
// recorded length disagrees with its text, and then aborts on an assertion as
// soon as the key is read. Its XML writer copies such a key by its recorded
// length, so the NUL shows up in the XML rendering: a tree whose rendering
// holds a NUL byte is refused before any key is read. (A string value with a
// NUL goes with it; it could not be written back anyway.)
bool hasKeyWithNul(plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (!xml) {
        return true;
    }
    bool nul = std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    return nul;
}

} // namespace

bool encode(const Object& root, Format format, std::vector<uint8_t>* out, std::string* error) {
    if (!out) {
        setError(error, "no output");
        return false;
    }
    out->clear();
    PlistPtr node(toNode(root, error));
    if (!node) {
        return false;
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(node.get(), &bytes, &length);
    } else {
        plist_to_xml(node.get(), &bytes, &length);
    }
    if (!bytes) {
        setError(error, "property-list writer failed");
        return false;
    }
    out->assign(bytes, bytes + length);
    if (format == Format::Binary) {
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml_free(bytes);
    }
    return true;
}

Ref<Object> decode(const void* bytes, size_t length, std::string* error,
                   const DecodeLimits& limits) {
    if (!bytes || length == 0) {
        setError(error, "empty input");
        return {};
    }
    if (length > limits.maxBytes || length > std::numeric_limits<uint32_t>::max()) {
        setError(error, "input too large");
        return {};
    }
    const char* p = static_cast<const char*>(bytes);
    plist_t raw = nullptr;
    // Binary lists are recognised by their magic; anything else is offered
    // to the XML reader, which wants to see the XML declaration or a tag.
    if (length >= 8 && std::memcmp(p, "bplist00", 8) == 0) {
        plist_from_bin(p, uint32_t(length), &raw);
        if (raw && hasKeyWithNul(raw)) {
            plist_free(raw);
            setError(error, "dictionary key with an embedded NUL");
            return {};
        }
    } else {
        size_t i = 0;
        while (i < length && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) {
            ++i;
        }
        if (i < length && p[i] == '<') {
            plist_from_xml(p, uint32_t(length), &raw);
        }
    }
    PlistPtr node(raw);
    if (!node) {
        setError(error, "not a property list");
        return {};
    }
    return fromNode(node.get(), 0, limits, error);
}

Ref<Object> readFile(const std::string& path, std::string* error, const DecodeLimits& limits) {
    std::vector<uint8_t> bytes;
    if (!fsutil::readFile(path, &bytes, limits.maxBytes, error)) {
        return {};
    }
    return decode(bytes.data(), bytes.size(), error, limits);
}

bool writeFile(const std::string& path, const Object& root, Format format, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!encode(root, format, &bytes, error)) {
        return false;
    }
    return fsutil::writeFileAtomic(path, bytes.data(), bytes.size(), 0644, error);
}

} // namespace orv::pl
