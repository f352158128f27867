/*
 * Converts model-name lists to keyed-archive bytes and back, and decodes archived search results.
 * Both decoders are all or nothing: one element of the wrong type discards the whole array, so
 * callers never get a partial list. They share no state and the archive library does the byte
 * work.
 */
#include "searcharchive/SearchArchive.h"

#include "archive/keyed_archive.h"

namespace pontrel {

using orv::pl::Array;
using orv::pl::Dictionary;

bool archiveSupportList(const std::vector<std::string>& models, std::vector<uint8_t>* out) {
    auto items = orv::pl::make<Array>();
    for (const auto& m : models) {
        items->append(orv::pl::str(m));
    }
    return orv::archive::archiveArray(*items, out);
}

std::optional<std::vector<std::string>> unarchiveSupportList(const uint8_t* bytes, size_t length) {
    auto items = orv::archive::unarchiveArray(bytes, length);
    if (!items) {
        return std::nullopt;
    }
    std::vector<std::string> models;
    for (const auto& v : items->items()) {
        const auto* s = orv::pl::as<orv::pl::String>(v.get());
        if (!s) {
            return std::nullopt;
        }
        models.push_back(s->value());
    }
    // An archived empty array arrives here as an empty vector, which differs from the nullopt for
    // unreadable bytes.
    return models;
}

orv::pl::Ref<Array> unarchiveSearchResult(const uint8_t* bytes, size_t length) {
    auto items = orv::archive::unarchiveArray(bytes, length);
    if (!items) {
        return {};
    }
    for (const auto& v : items->items()) {
        const auto* d = orv::pl::as<Dictionary>(v.get());
        if (!d) {
            return {};
        }
        for (const auto& [key, value] : d->items()) {
            // Entries must be flat: a nested array or dictionary as a value rejects the result.
            auto kind = value->kind();
            if (kind != orv::pl::Kind::String && kind != orv::pl::Kind::Integer &&
                kind != orv::pl::Kind::Boolean) {
                return {};
            }
        }
    }
    return items;
}

} // namespace pontrel
