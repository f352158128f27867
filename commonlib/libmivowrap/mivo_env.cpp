// The wrapper's environment. Nothing here is cached: every lookup reads the
// property lists again, so an edited list takes effect at the next call.

#include "mivo_env.h"

#include "defaults/df_defaults.h"
#include "mivo_trace.h"
#include "plist/pl_codec.h"

#include <charconv>
#include <cstdlib>

namespace orv::mivo {
namespace {

std::string g_plistDir;

constexpr const char* kPrinterPlist = "dqraqvcp.plist";
constexpr const char* kCharSection = "MIVO PRINTER CHAR";
constexpr const char* kFamilySections[] = {"MIVO F3", "MIVO F32", "MIVO F3S2"};
constexpr const char* kMakerPrefix = "Orvane ";
constexpr size_t kMaxValueBytes = 255;
constexpr size_t kMaxModelBytes = 254;
// Our lists are small; anything bigger is not one of them.
constexpr size_t kMaxListBytes = 4u * 1024u * 1024u;

struct LangCodes {
    const char* query;
    const char* file;
};
constexpr LangCodes kLangCodes[] = {{"EN", "US"}, {"JA", "JP"}, {"FR", "FR"},
                                    {"IT", "IT"}, {"DE", "DE"}, {"ES", "ES"},
                                    {"SC", "CN"}, {"KO", "KR"}, {"RU", "RU"}};

const LangCodes& codesOf(mivo_lang lang) {
    return (lang >= 0 && lang < int(std::size(kLangCodes))) ? kLangCodes[lang] : kLangCodes[0];
}

pl::Ref<pl::Object> readList(const std::string& name) {
    if (g_plistDir.empty()) {
        return nullptr;
    }
    pl::DecodeLimits limits;
    limits.maxBytes = kMaxListBytes;
    return pl::readFile(g_plistDir + "/" + name, nullptr, limits);
}

// The string under section/key of a dictionary list, or null.
const pl::String* valueAt(const pl::Object* list, const std::string& section,
                          const std::string& key) {
    const auto* root = pl::as<pl::Dictionary>(list);
    const auto* sec = root ? pl::as<pl::Dictionary>(root->get(section)) : nullptr;
    return sec ? pl::as<pl::String>(sec->get(key)) : nullptr;
}

// Printer codes and media file names become parts of file names; they come
// from our own lists, but a separator or a step up must never get through.
bool safeFilePart(const std::string& s) {
    return !s.empty() && s.find('/') == std::string::npos && s.find("..") == std::string::npos &&
           s.find('\0') == std::string::npos;
}

// The model's printer code from "MIVO PRINTER CHAR", empty when unusable.
std::string printerCode(const std::string& model) {
    pl::Ref<pl::Object> printers = readList(kPrinterPlist);
    const pl::String* code = valueAt(printers.get(), kCharSection, model);
    if (!code || !safeFilePart(code->value())) {
        return {};
    }
    return code->value();
}

// Family and file name decided by the family sections: the first section
// whose value is neither absent, empty nor "FALSE". {0, ""} when none is.
std::pair<mivo_type, std::string> familyOf(const std::string& model) {
    pl::Ref<pl::Object> printers = readList(kPrinterPlist);
    if (!printers) {
        return {0, {}};
    }
    for (int i = 0; i < 3; ++i) {
        const pl::String* v = valueAt(printers.get(), kFamilySections[i], model);
        std::string file = v ? cut_utf8(v->value(), kMaxValueBytes) : std::string();
        if (!file.empty() && file != "FALSE") {
            return {i + 1, file};
        }
    }
    return {0, {}};
}

} // namespace

void set_plist_dir(const std::string& dir) {
    g_plistDir = dir;
}
void clear_plist_dir() {
    g_plistDir.clear();
}
const std::string& plist_dir() {
    return g_plistDir;
}

std::string cut_utf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t n = maxBytes;
    // Step back over continuation bytes so the cut lands before a lead byte.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return text.substr(0, n);
}

std::string c_mivo_env::get_mivo_path() const {
    MIVO_TRACE_SCOPE("get_mivo_path");
    // The printer driver's frameworks folder under the maker's folder.
    return defaults::makerRoot() + "/VOLQ/Frameworks/";
}

std::string c_mivo_env::langid2str(mivo_lang lang) const {
    MIVO_TRACE_SCOPE("langid2str");
    return codesOf(lang).query;
}

std::string c_mivo_env::langid2filestr(mivo_lang lang) const {
    MIVO_TRACE_SCOPE("langid2filestr");
    return codesOf(lang).file;
}

mivo_type c_mivo_env::model2type(const std::string& model) const {
    MIVO_TRACE_SCOPE("model2type");
    mivo_type family = familyOf(model).first;
    if (family == 0) {
        MIVO_TRACE(kTraceError, "model2type :GetPrivateProfileInt");
        throw c_mivo_exception(kMivoErrNoFamily);
    }
    return family;
}

std::string c_mivo_env::model2file(const std::string& model) const {
    MIVO_TRACE_SCOPE("model2file");
    // The file comes from the same section that decides the family, so a
    // later section saying "FALSE" cannot leave a family without its file.
    std::string file = familyOf(model).second;
    return safeFilePart(file) ? file : std::string();
}

std::string c_mivo_env::modelf2c(const std::string& model) const {
    MIVO_TRACE_SCOPE("modelf2c");
    std::string prefix = kMakerPrefix;
    std::string rest =
        model.compare(0, prefix.size(), prefix) == 0 ? model.substr(prefix.size()) : model;
    return cut_utf8(rest, kMaxModelBytes);
}

std::string c_mivo_env::get_string_from_file(const std::string& section, const std::string& key,
                                             mivo_lang lang, const std::string& model) const {
    MIVO_TRACE_SCOPE("get_string_from_file");
    std::string code = printerCode(model);
    if (code.empty()) {
        return "FALSE";
    }
    pl::Ref<pl::Object> list = readList("dqrac" + code + codesOf(lang).file + ".plist");
    const pl::String* v = valueAt(list.get(), section, key);
    std::string text = v ? cut_utf8(v->value(), kMaxValueBytes) : std::string();
    return text.empty() ? "FALSE" : text;
}

bool c_mivo_env::parse_int_text(const std::string& text, int* value) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (text.compare(0, 2, "0x") == 0) {
        uint32_t u = 0;
        auto [p, ec] = std::from_chars(b + 2, e, u, 16);
        if (ec != std::errc() || p == b + 2) {
            return false;
        }
        *value = static_cast<int>(u);
    } else {
        auto [p, ec] = std::from_chars(b, e, *value, 10);
        if (ec != std::errc() || p == b) {
            return false;
        }
    }
    // -1 (also what 0xFFFFFFFF gives) is how the lists say "no value".
    return *value != -1;
}

int c_mivo_env::get_int_from_file(const std::string& section, const std::string& key,
                                  const std::string& model) const {
    MIVO_TRACE_SCOPE("get_int_from_file");
    std::string code = printerCode(model);
    int value = 0;
    if (!code.empty()) {
        pl::Ref<pl::Object> list = readList("dqrac" + code + "CL.plist");
        const pl::String* v = valueAt(list.get(), section, key);
        if (v && parse_int_text(cut_utf8(v->value(), kMaxValueBytes), &value)) {
            return value;
        }
    }
    MIVO_TRACE(kTraceError, "get_int_from_file :GetPrivateProfileInt");
    throw c_mivo_exception(kMivoErrNoInteger);
}

} // namespace orv::mivo
