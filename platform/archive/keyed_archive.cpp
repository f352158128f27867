/*
 * Wraps an object tree in a small root dictionary and encodes it as a binary property list, and on
 * the way back refuses whatever does not have exactly that shape. Writing goes from makeObject
 * through archive, which adds the archiver name and version around the root. Reading goes through
 * unarchive, which checks the wrapper first and then walks the whole tree under the root for class
 * names. The array functions are a layer on top of both, with a stricter check of their own for
 * plain values. Failures give null or false, with the reason in the optional error text.
 */
#include "archive/keyed_archive.h"

#include "plist/pl_codec.h"

#include <algorithm>

namespace orv::archive {
namespace {

constexpr std::string_view kArchiverKey = "$archiver";
constexpr std::string_view kArchiverName = "OrvaneKeyedArchiver";
constexpr std::string_view kVersionKey = "$version";
// Compared for equality when reading, so raising it makes unarchive refuse every archive written
// with the old number.
constexpr int64_t kVersion = 1;
constexpr std::string_view kTopKey = "$top";

void setError(std::string* error, const char* what) {
    if (error) {
        *error = what;
    }
}

// True when every object dictionary inside `o` names an allowed class.
bool classesAllowed(const pl::Object& o, std::initializer_list<std::string_view> allowed,
                    std::string* error) {
    // A dictionary without a class entry passes as a plain value, but its own values are still
    // visited, since an object may sit deeper inside it.
    if (const auto* d = pl::as<pl::Dictionary>(&o)) {
        if (const auto* cls = pl::as<pl::String>(d->get(kClassKey))) {
            if (std::find(allowed.begin(), allowed.end(), cls->value()) == allowed.end()) {
                setError(error, "archive holds an object of an unexpected class");
                return false;
            }
        } else if (d->contains(kClassKey)) {
            // The class entry exists but is not a text. Taking such a dictionary for a plain one
            // would let it past the list of allowed classes.
            setError(error, "archive object with a malformed class name");
            return false;
        }
        for (const auto& [k, v] : d->items()) {
            if (!classesAllowed(*v, allowed, error)) {
                return false;
            }
        }
    } else if (const auto* a = pl::as<pl::Array>(&o)) {
        for (const auto& v : a->items()) {
            if (!classesAllowed(*v, allowed, error)) {
                return false;
            }
        }
    }
    // Texts, numbers and other leaves carry no class name, and empty containers hold nothing to
    // refuse.
    return true;
}

// True when `o` holds plain values only (no data, reals, dates or objects).
bool plainValues(const pl::Object& o) {
    switch (o.kind()) {
    case pl::Kind::String:
    case pl::Kind::Integer:
    case pl::Kind::Boolean:
        return true;
    case pl::Kind::Array:
        for (const auto& v : pl::as<pl::Array>(&o)->items()) {
            if (!plainValues(*v)) {
                return false;
            }
        }
        return true;
    case pl::Kind::Dictionary: {
        const auto* d = pl::as<pl::Dictionary>(&o);
        // The mere presence of the class entry decides here, whatever its value, so a nested
        // object is refused even when its class was allowed by unarchive.
        if (d->contains(kClassKey)) {
            return false;
        }
        for (const auto& [k, v] : d->items()) {
            if (!plainValues(*v)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool archiveArray(const pl::Array& items, std::vector<uint8_t>* out, std::string* error) {
    auto root = makeObject(kArrayClass);
    // The cast only satisfies set, which takes a non-const value; nothing here edits the caller's
    // array.
    root->set(kArrayItemsKey, const_cast<pl::Array*>(&items));
    return archive(*root, out, error);
}

pl::Ref<pl::Array> unarchiveArray(const void* bytes, size_t length, std::string* error) {
    pl::Ref<pl::Object> root = unarchive(bytes, length, {kArrayClass}, error);
    const auto* object = pl::as<pl::Dictionary>(root.get());
    // No error is set here because unarchive has already given the reason. A root that did arrive
    // is a dictionary of class kArrayClass, as unarchive refuses a root without a class name or
    // with one outside the list.
    if (!object) {
        return {};
    }
    const pl::Array* items = arrayField(*object, kArrayItemsKey);
    // Exactly two entries are expected, the class name and the items. An archive with a third key
    // next to them is refused instead of having that key silently dropped.
    if (!items || object->size() != 2) {
        setError(error, "archived array without its items");
        return {};
    }
    // Needed on top of the class check in unarchive, which would accept a further kArrayClass
    // object nested among the items.
    if (!plainValues(*items)) {
        setError(error, "archived array holds a value of an unexpected kind");
        return {};
    }
    // The array is part of root's tree and root goes away on return, so the caller gets a
    // reference of its own.
    return pl::Ref<pl::Array>(const_cast<pl::Array*>(items));
}

pl::Ref<pl::Dictionary> makeObject(std::string_view className) {
    auto d = pl::make<pl::Dictionary>();
    d->set(kClassKey, pl::str(std::string(className)));
    return d;
}

bool archive(const pl::Object& root, std::vector<uint8_t>* out, std::string* error) {
    auto wrapper = pl::make<pl::Dictionary>();
    wrapper->set(kArchiverKey, pl::str(std::string(kArchiverName)));
    wrapper->set(kVersionKey, pl::num(kVersion));
    // As in archiveArray, the cast serves set only; the root is encoded, not edited.
    wrapper->set(kTopKey, const_cast<pl::Object*>(&root));
    return pl::encode(*wrapper, pl::Format::Binary, out, error);
}

pl::Ref<pl::Object> unarchive(const void* bytes, size_t length,
                              std::initializer_list<std::string_view> allowedClasses,
                              std::string* error) {
    pl::Ref<pl::Object> decoded = pl::decode(bytes, length, error);
    const auto* wrapper = pl::as<pl::Dictionary>(decoded.get());
    if (!wrapper) {
        // When decoding itself failed, the decoder was handed the error text, and its reason must
        // not be overwritten. Only a decoded value of another kind gets this message.
        if (decoded) {
            setError(error, "archive root is not a dictionary");
        }
        return {};
    }
    const auto* name = pl::as<pl::String>(wrapper->get(kArchiverKey));
    const auto* version = pl::as<pl::Integer>(wrapper->get(kVersionKey));
    if (!name || name->value() != kArchiverName || !version || version->value() != kVersion) {
        setError(error, "not an archive of this format");
        return {};
    }
    pl::Object* top = wrapper->get(kTopKey);
    // An empty class name covers several cases at once: a root that is not a dictionary, one
    // without a class entry, and one whose entry is not a text.
    if (!top || classOf(top).empty()) {
        setError(error, "archive has no root object");
        return {};
    }
    if (!classesAllowed(*top, allowedClasses, error)) {
        return {};
    }
    return pl::Ref<pl::Object>(top);
}

// Null is accepted and gives an empty name. The view does not own its characters, so it must not
// be used after the object is gone.
std::string_view classOf(const pl::Object* object) {
    const auto* d = pl::as<pl::Dictionary>(object);
    const auto* cls = d ? pl::as<pl::String>(d->get(kClassKey)) : nullptr;
    return cls ? std::string_view(cls->value()) : std::string_view();
}

const pl::String* stringField(const pl::Dictionary& object, std::string_view key) {
    return pl::as<pl::String>(object.get(key));
}

const pl::Data* dataField(const pl::Dictionary& object, std::string_view key) {
    return pl::as<pl::Data>(object.get(key));
}

const pl::Array* arrayField(const pl::Dictionary& object, std::string_view key) {
    return pl::as<pl::Array>(object.get(key));
}

// On false, `*out` keeps its old value, so a caller can preset a default there.
bool integerField(const pl::Dictionary& object, std::string_view key, int64_t* out) {
    const auto* n = pl::as<pl::Integer>(object.get(key));
    if (!n) {
        return false;
    }
    *out = n->value();
    return true;
}

} // namespace orv::archive
