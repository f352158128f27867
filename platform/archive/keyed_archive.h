// Keyed archives: objects written as property lists, one dictionary per
// object carrying its class name under "$class", inside a root dictionary
// that names the archiver. Reading is strict: only the classes the caller
// allows are accepted, and fields are read through typed getters that refuse
// a value of another kind.
#pragma once

#include "plist/pl_value.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orv::archive {

inline constexpr std::string_view kClassKey = "$class";

// A new, empty object of `className`; fields are set on it directly.
pl::Ref<pl::Dictionary> makeObject(std::string_view className);

// The archive bytes (a binary property list) of `root`; false on failure.
bool archive(const pl::Object& root, std::vector<uint8_t>* out, std::string* error = nullptr);

// Decodes an archive whose root object is of one of `allowedClasses`. Every
// object dictionary met anywhere inside must be of an allowed class too.
// Null (with a reason) otherwise.
pl::Ref<pl::Object> unarchive(const void* bytes, size_t length,
                              std::initializer_list<std::string_view> allowedClasses,
                              std::string* error = nullptr);

// Arrays of plain values (texts, numbers, and arrays and dictionaries of
// them) as the root of an archive: an object of class kArrayClass holding
// the values under kArrayItemsKey.
inline constexpr std::string_view kArrayClass = "OrvaneArray";
inline constexpr std::string_view kArrayItemsKey = "items";

// The archive bytes of `items`; false on failure.
bool archiveArray(const pl::Array& items, std::vector<uint8_t>* out, std::string* error = nullptr);

// Decodes an archive made by archiveArray. Strict: null (with a reason) unless
// every value inside is a text, an integer, a Boolean, an array or a
// dictionary without a class name.
pl::Ref<pl::Array> unarchiveArray(const void* bytes, size_t length, std::string* error = nullptr);

// The class name of an object dictionary, or empty.
std::string_view classOf(const pl::Object* object);

// Typed field getters: null (or false) when the field is absent or of another kind.
const pl::String* stringField(const pl::Dictionary& object, std::string_view key);
const pl::Data* dataField(const pl::Dictionary& object, std::string_view key);
const pl::Array* arrayField(const pl::Dictionary& object, std::string_view key);
bool integerField(const pl::Dictionary& object, std::string_view key, int64_t* out);

} // namespace orv::archive
