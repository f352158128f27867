/*
 * Changes and looks up the entries of the two container kinds, and walks whole value trees to copy
 * or compare them. The containers keep their children in owning references, so replacing or
 * erasing an entry drops that reference and may destroy the child. The copy and the comparison
 * switch on the kind tag to pick the downcast, and call themselves for each child of a container.
 */
#include "plist/pl_value.h"

namespace orv::pl {

// The pointer is borrowed: it holds good while the dictionary or another owner keeps its
// reference. The lookup builds no temporary std::string, because the map's comparator accepts a
// string_view.
Object* Dictionary::get(std::string_view key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.get();
}

void Dictionary::set(std::string_view key, Object* value) {
    // A null value removes the key, so a null reference is never stored in the map.
    if (!value) {
        remove(key);
        return;
    }
    auto it = items_.find(key);
    if (it != items_.end()) {
        // The new reference is taken before the old one is dropped, so storing the value already
        // held under this key does not destroy it.
        it->second = Ref<Object>(value);
    } else {
        items_.emplace(std::string(key), Ref<Object>(value));
    }
}

bool Dictionary::remove(std::string_view key) {
    auto it = items_.find(key);
    if (it == items_.end()) {
        return false;
    }
    items_.erase(it);
    return true;
}

void Array::insert(size_t i, Object* value) {
    // An index past the end is clamped and appends: with 3 items, index 10 becomes 3.
    if (i > items_.size()) {
        i = items_.size();
    }
    items_.insert(items_.begin() + std::ptrdiff_t(i), Ref<Object>(value));
}

void Array::replace(size_t i, Object* value) {
    if (i < items_.size()) {
        items_[i] = Ref<Object>(value);
    }
}

void Array::remove(size_t i) {
    if (i < items_.size()) {
        items_.erase(items_.begin() + std::ptrdiff_t(i));
    }
}

Ref<Object> deepCopy(const Object& o) {
    switch (o.kind()) {
    case Kind::Dictionary: {
        auto d = make<Dictionary>();
        for (const auto& [k, v] : static_cast<const Dictionary&>(o).items()) {
            // set() takes a second reference and the temporary then releases its own, leaving the
            // new dictionary as the child's one owner.
            d->set(k, deepCopy(*v));
        }
        return d;
    }
    case Kind::Array: {
        auto a = make<Array>();
        for (const auto& v : static_cast<const Array&>(o).items()) {
            a->append(deepCopy(*v));
        }
        return a;
    }
    case Kind::Data:
        return make<Data>(static_cast<const Data&>(o).vector());
    case Kind::String:
        return make<String>(static_cast<const String&>(o).value());
    case Kind::Integer:
        return make<Integer>(static_cast<const Integer&>(o).value());
    case Kind::Real:
        return make<Real>(static_cast<const Real&>(o).value());
    case Kind::Boolean:
        return make<Boolean>(static_cast<const Boolean&>(o).value());
    case Kind::Date:
        return make<Date>(static_cast<const Date&>(o).value());
    }
    return {};
}

bool equal(const Object& a, const Object& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case Kind::Dictionary: {
        const auto& da = static_cast<const Dictionary&>(a).items();
        const auto& db = static_cast<const Dictionary&>(b).items();
        if (da.size() != db.size()) {
            return false;
        }
        // Both maps iterate in key order and have equal sizes, so walking them in step pairs
        // matching keys: {a, b} against {a, c} fails at the second step.
        for (auto ia = da.begin(), ib = db.begin(); ia != da.end(); ++ia, ++ib) {
            if (ia->first != ib->first || !equal(*ia->second, *ib->second)) {
                return false;
            }
        }
        return true;
    }
    case Kind::Array: {
        const auto& xa = static_cast<const Array&>(a).items();
        const auto& xb = static_cast<const Array&>(b).items();
        if (xa.size() != xb.size()) {
            return false;
        }
        for (size_t i = 0; i < xa.size(); ++i) {
            if (!equal(*xa[i], *xb[i])) {
                return false;
            }
        }
        return true;
    }
    case Kind::Data:
        return static_cast<const Data&>(a).vector() == static_cast<const Data&>(b).vector();
    case Kind::String:
        return static_cast<const String&>(a).value() == static_cast<const String&>(b).value();
    case Kind::Integer:
        return static_cast<const Integer&>(a).value() == static_cast<const Integer&>(b).value();
    case Kind::Real:
        return static_cast<const Real&>(a).value() == static_cast<const Real&>(b).value();
    case Kind::Boolean:
        return static_cast<const Boolean&>(a).value() == static_cast<const Boolean&>(b).value();
    case Kind::Date:
        return static_cast<const Date&>(a).value() == static_cast<const Date&>(b).value();
    }
    return false;
}

} // namespace orv::pl
