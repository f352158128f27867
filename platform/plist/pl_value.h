// Property-list values: dictionary, array, data, string, integer, real,
// boolean and date, reference counted.
//
// Objects start with one reference owned by their creator. `Ref<T>` manages
// references in C++ code; code that hands objects across a C boundary uses
// retain()/release() directly. Containers hold one reference to each value.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::pl {

enum class Kind { Dictionary, Array, Data, String, Integer, Real, Boolean, Date };

class Object {
public:
    Kind kind() const { return kind_; }
    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    int refCount() const { return refs_.load(std::memory_order_relaxed); }

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

protected:
    explicit Object(Kind k) : kind_(k) {}
    virtual ~Object() = default;

private:
    const Kind kind_;
    mutable std::atomic<int> refs_{1};
};

// Owning pointer. Constructing from a raw pointer takes a new reference;
// adopt() takes over a reference the caller already owns.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* p) : p_(p) {
        if (p_) {
            p_->retain();
        }
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
    template <class U>
    Ref(Ref<U>&& o) noexcept : p_(static_cast<T*>(o.leak())) {}
    ~Ref() {
        if (p_) {
            p_->release();
        }
    }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    // Gives up ownership without releasing; the caller now owns the reference.
    T* leak() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

class Dictionary final : public Object {
public:
    static constexpr Kind kKind = Kind::Dictionary;
    Dictionary() : Object(kKind) {}

    size_t size() const { return items_.size(); }
    // The stored value, without a new reference; null when absent.
    Object* get(std::string_view key) const;
    bool contains(std::string_view key) const { return get(key) != nullptr; }
    // Stores `value` (taking a reference) under `key`, replacing any old value.
    void set(std::string_view key, Object* value);
    void set(std::string_view key, const Ref<Object>& value) { set(key, value.get()); }
    bool remove(std::string_view key);
    void clear() { items_.clear(); }
    const std::map<std::string, Ref<Object>, std::less<>>& items() const { return items_; }

private:
    std::map<std::string, Ref<Object>, std::less<>> items_;
};

class Array final : public Object {
public:
    static constexpr Kind kKind = Kind::Array;
    Array() : Object(kKind) {}

    size_t size() const { return items_.size(); }
    Object* at(size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
    void append(Object* value) { items_.emplace_back(value); }
    void append(const Ref<Object>& value) { items_.push_back(value); }
    void insert(size_t i, Object* value);
    void replace(size_t i, Object* value);
    void remove(size_t i);
    void clear() { items_.clear(); }
    const std::vector<Ref<Object>>& items() const { return items_; }

private:
    std::vector<Ref<Object>> items_;
};

class Data final : public Object {
public:
    static constexpr Kind kKind = Kind::Data;
    Data() : Object(kKind) {}
    explicit Data(std::vector<uint8_t> bytes) : Object(kKind), bytes_(std::move(bytes)) {}
    Data(const void* p, size_t n)
        : Object(kKind), bytes_(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n) {}

    const uint8_t* bytes() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t>& mutableBytes() { return bytes_; }
    const std::vector<uint8_t>& vector() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class String final : public Object {
public:
    static constexpr Kind kKind = Kind::String;
    explicit String(std::string utf8 = {}) : Object(kKind), s_(std::move(utf8)) {}

    const std::string& value() const { return s_; }
    void setValue(std::string v) { s_ = std::move(v); }

private:
    std::string s_;
};

class Integer final : public Object {
public:
    static constexpr Kind kKind = Kind::Integer;
    explicit Integer(int64_t v = 0) : Object(kKind), v_(v) {}
    int64_t value() const { return v_; }

private:
    int64_t v_;
};

class Real final : public Object {
public:
    static constexpr Kind kKind = Kind::Real;
    explicit Real(double v = 0) : Object(kKind), v_(v) {}
    double value() const { return v_; }

private:
    double v_;
};

class Boolean final : public Object {
public:
    static constexpr Kind kKind = Kind::Boolean;
    explicit Boolean(bool v = false) : Object(kKind), v_(v) {}
    bool value() const { return v_; }

private:
    bool v_;
};

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the epoch of the
// property-list format.
class Date final : public Object {
public:
    static constexpr Kind kKind = Kind::Date;
    static constexpr int64_t kUnixOffset = 978307200; // 2001-01-01 in Unix time
    explicit Date(double secondsSince2001 = 0) : Object(kKind), t_(secondsSince2001) {}
    double value() const { return t_; }
    double unixTime() const { return t_ + double(kUnixOffset); }
    static Ref<Date> fromUnixTime(double t) { return make<Date>(t - double(kUnixOffset)); }

private:
    double t_;
};

// Kind-checked downcast: null when `o` is null or of another kind.
template <class T>
T* as(Object* o) {
    return (o && o->kind() == T::kKind) ? static_cast<T*>(o) : nullptr;
}
template <class T>
const T* as(const Object* o) {
    return (o && o->kind() == T::kKind) ? static_cast<const T*>(o) : nullptr;
}

// A new tree with the same structure and values; containers are new objects.
Ref<Object> deepCopy(const Object& o);
// Structural equality (same kinds, same values, same keys).
bool equal(const Object& a, const Object& b);

// Convenience constructors.
inline Ref<String> str(std::string s) { return make<String>(std::move(s)); }
inline Ref<Integer> num(int64_t v) { return make<Integer>(v); }
inline Ref<Boolean> boolean(bool v) { return make<Boolean>(v); }
inline Ref<Data> data(const void* p, size_t n) { return make<Data>(p, n); }

} // namespace orv::pl
