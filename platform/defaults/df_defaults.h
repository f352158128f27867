// User defaults and the per-user folders of the suite.
//
// A defaults domain ("com.orvane.Wizmora", "com.orvane.qvcacommon", ...) is a
// dictionary kept in one binary property-list file,
// $XDG_CONFIG_HOME/<vendor prefix>/<domain>.plist. Every change is a
// read-modify-write of the whole file under the domain's lock file, and the
// file is replaced atomically, so two programs changing different keys at the
// same moment never lose each other's update and a reader never sees half a
// file. Nothing is cached: every read sees what the last writer stored.
#pragma once

#include "plist/pl_value.h"

#include <functional>
#include <string>

namespace orv::defaults {

// Reverse-DNS prefix of identifiers and domains, fixed by the build.
const std::string& vendorPrefix();

// $XDG_CONFIG_HOME/<prefix>: where the domain files live.
std::string configFolder();
// $XDG_DATA_HOME/<prefix>: the stand-in for Application Support.
std::string applicationSupportFolder();
// $XDG_CACHE_HOME/<prefix>: the stand-in for the caches folder.
std::string cachesFolder();
// The folder that stands in for the printer maker's folder of the system
// library; a build setting, overridden by $ORVANE_MAKER_ROOT (tests).
std::string makerRoot();

// True when `domain` can name a file of its own: letters, digits, '.', '-',
// '_', not starting with '.', at most 200 characters.
bool isValidDomain(const std::string& domain);

// Path of the domain's file; empty for an invalid domain name.
std::string domainPath(const std::string& domain);

// The domain's current dictionary, as a private copy. An absent or unreadable
// file reads as an empty dictionary; null only for an invalid domain name.
pl::Ref<pl::Dictionary> read(const std::string& domain);

// The value stored under `key`, null when absent.
pl::Ref<pl::Object> get(const std::string& domain, const std::string& key);

// Stores `value` under `key` (a copy of it), keeping every other key.
bool set(const std::string& domain, const std::string& key, const pl::Object& value,
         std::string* error = nullptr);

// Removes `key`; true also when it was absent.
bool remove(const std::string& domain, const std::string& key, std::string* error = nullptr);

// Replaces the whole domain with a copy of `content`.
bool replace(const std::string& domain, const pl::Dictionary& content,
             std::string* error = nullptr);

// Removes the domain's file; true also when there was none.
bool removeDomain(const std::string& domain, std::string* error = nullptr);

// Reads the domain, lets `change` edit it and writes it back, all under the
// domain's lock; `change` returns false to leave the file untouched.
bool update(const std::string& domain, const std::function<bool(pl::Dictionary&)>& change,
            std::string* error = nullptr);

} // namespace orv::defaults
