// Builds response tickets the way the device service fills them, so the
// decoders can be driven without a printer.
#pragma once

#include "linkora_test_support.h"
#include "plist/pl_value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pontrel::test {

// A full ticket key from an attribute name.
inline std::string key(const std::string& name) {
    // Setters and target() build their dictionary keys here, so callers pass bare attribute names
    // such as "N" and the prefix stays in one place.
    return std::string(PONTREL_TEST_KEY_PREFIX) + name;
}

// One response ticket (or a nested ticket inside one).
class ResponseTicket {
public:
    // The ticket has to exist before its contents can be looked up, so the order of these two
    // calls matters. dict_ is a pointer into ticket_, and the setters write through it without
    // touching ticket_ again.
    ResponseTicket() {
        DVK_TicketCreate(&ticket_);
        dict_ = linkora::test::ticketContents(ticket_);
    }
    // Only the ticket is disposed. dict_ was obtained from it and is not released separately.
    ~ResponseTicket() { DVK_TicketDispose(ticket_); }
    // A copy would hold the same ticket_ and dispose it a second time, so copying is ruled out.
    ResponseTicket(const ResponseTicket&) = delete;
    ResponseTicket& operator=(const ResponseTicket&) = delete;

    // The ticket stays owned by this object, so the pointer must not be used after the
    // ResponseTicket goes out of scope.
    Ticket* get() const { return ticket_; }

    // Returning *this lets a test fill a ticket in one chain, as in
    // r.nums(...).texts(...).blobs(...).
    ResponseTicket& num(const std::string& name, int32_t v) {
        dict_->set(key(name), orv::pl::make<orv::pl::Integer>(v).get());
        return *this;
    }
    // Text goes in as Data with an explicit length, not as a String, so no terminator is stored
    // and embedded NULs survive. Only the boolean setters store String values.
    ResponseTicket& text(const std::string& name, const std::string& s) {
        dict_->set(key(name), orv::pl::make<orv::pl::Data>(s.data(), s.size()).get());
        return *this;
    }
    ResponseTicket& bytes(const std::string& name, const std::vector<uint8_t>& b) {
        dict_->set(key(name), orv::pl::make<orv::pl::Data>(b.data(), b.size()).get());
        return *this;
    }
    // Boolean texts: "true", "false", "UNKNOWN", "FAILURE".
    ResponseTicket& boolean(const std::string& name, const std::string& s) {
        dict_->set(key(name), orv::pl::make<orv::pl::String>(s).get());
        return *this;
    }
    // An empty `v` still stores an empty array, which a reader can tell from a missing key: the
    // control-result test expects 0 for the first and a failure for the second.
    ResponseTicket& nums(const std::string& name, const std::vector<int32_t>& v,
                         const std::string& cls = {}) {
        auto a = orv::pl::make<orv::pl::Array>();
        for (int32_t x : v)
            a->append(orv::pl::make<orv::pl::Integer>(x).get());
        target(cls)->set(key(name), a.get());
        return *this;
    }
    ResponseTicket& texts(const std::string& name, const std::vector<std::string>& v,
                          const std::string& cls = {}) {
        auto a = orv::pl::make<orv::pl::Array>();
        for (const auto& s : v)
            a->append(orv::pl::make<orv::pl::Data>(s.data(), s.size()).get());
        target(cls)->set(key(name), a.get());
        return *this;
    }
    // Elements can only be "true" or "false" here; the other boolean texts need boolean(), which
    // takes the text as given.
    ResponseTicket& booleans(const std::string& name, const std::vector<bool>& v,
                             const std::string& cls = {}) {
        auto a = orv::pl::make<orv::pl::Array>();
        for (bool b : v)
            a->append(orv::pl::make<orv::pl::String>(b ? "true" : "false").get());
        target(cls)->set(key(name), a.get());
        return *this;
    }
    // An empty blob is kept as an empty Data element, so the blobs after it keep their index.
    ResponseTicket& blobs(const std::string& name, const std::vector<std::vector<uint8_t>>& v,
                          const std::string& cls = {}) {
        auto a = orv::pl::make<orv::pl::Array>();
        for (const auto& b : v)
            a->append(orv::pl::make<orv::pl::Data>(b.data(), b.size()).get());
        target(cls)->set(key(name), a.get());
        return *this;
    }
    ResponseTicket& classNum(const std::string& cls, const std::string& name, int32_t v) {
        target(cls)->set(key(name), orv::pl::make<orv::pl::Integer>(v).get());
        return *this;
    }

private:
    // The nested ticket under `cls`, made on first use; the ticket itself for "".
    orv::pl::Dictionary* target(const std::string& cls) {
        // An empty class name selects the top level, which is what the array setters get when
        // `cls` is left out.
        if (cls.empty())
            return dict_;
        // A second call with the same `cls` finds the dictionary made by the first, so several
        // attributes gather in one nested ticket instead of replacing each other.
        auto* nested = orv::pl::as<orv::pl::Dictionary>(dict_->get(key(cls)));
        if (!nested) {
            auto made = orv::pl::make<orv::pl::Dictionary>();
            dict_->set(key(cls), made.get());
            // `made` ends with this block, so the pointer handed back relies on the dictionary
            // having been stored in dict_ just before.
            nested = made.get();
        }
        return nested;
    }

    Ticket* ticket_ = nullptr;
    orv::pl::Dictionary* dict_ = nullptr;
};

} // namespace pontrel::test
