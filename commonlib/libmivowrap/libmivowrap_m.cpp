// The object facade over the media wrapper.

#include "libmivowrap_m.h"

#include <QStringDecoder>

#include <cstdio>
#include <iconv.h>

namespace orv::mivo {
namespace {

// Counts the settings of the process-wide list folder.
uint64_t g_folderGeneration = 0;

// Prints one failure line: the message, the code and a newline.
void printFailure(const char* message, int code) {
    // The code follows the message without a space: "mivo.init() Error:" with code -3 prints
    // "mivo.init() Error:-3".
    std::printf("%s%d\n", message, code);
    // Standard output may be buffered when it goes to a pipe or a file; flushing lets a reader see
    // the line at once.
    std::fflush(stdout);
}

void setError(int* error, int code) {
    if (error) {
        *error = code;
    }
}

// Writes the position of `id` among `ids` to *defaultidx, when present.
void setDefaultIndex(uint16_t* defaultidx, const std::vector<uint16_t>& ids, uint16_t id) {
    if (!defaultidx) {
        return;
    }
    // The first match wins. When `id` is not in the list, *defaultidx keeps the value the caller
    // put there, so callers should set it beforehand.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id) {
            *defaultidx = uint16_t(i);
            return;
        }
    }
}

// The array of {nameKey: name, "id": id} of a per-medium query, with the
// default's position among the entries returned (names that are not UTF-8
// drop their entry); nothing, after the failure line, when `code` is not 0.
MivoList namedIds(int code, int* error, const char* failure, const std::vector<std::string>& names,
                  const std::vector<uint16_t>& ids, const char* nameKey, uint16_t def,
                  uint16_t* defaultidx);

} // namespace

// Decodes strictly: bytes that do not fit the code page make it answer false and leave *out
// untouched, so callers can drop the entry. UTF-8 goes through Qt, other code pages through iconv
// with UTF-8 as the intermediate form.
bool decode_name(const std::string& bytes, const char* codePage, QString* out) {
    if (std::string_view(codePage) == "UTF-8") {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // back for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        // The conversion runs when its result is assigned to the QString above, so the error can
        // be asked for only after that.
        if (utf8.hasError()) {
            return false;
        }
        *out = text;
        return true;
    }
    // iconv_open fails when the platform's iconv does not know the code page; the name then counts
    // as undecodable.
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == iconv_t(-1)) {
        return false;
    }
    // Room for the longest UTF-8 form, four bytes for each input byte; the extra four keep the
    // buffer from being empty. Ten input bytes get 44.
    std::string utf8(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = utf8.data();
    size_t outLeft = utf8.size();
    // iconv moves `o` and lowers outLeft as it writes. The second call, with null input, flushes
    // what the converter still holds and therefore has to go on from the same `o` and outLeft.
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    // A truncated multi-byte sequence at the end is an error too.
    bool ok = r != size_t(-1) && inLeft == 0 && iconv(cd, nullptr, nullptr, &o, &outLeft) == 0;
    iconv_close(cd);
    if (!ok) {
        return false;
    }
    // Cuts off the unused tail: five two-byte Shift_JIS kanji are 10 bytes in and 15 out, so
    // outLeft is 29 and 44 - 29 leaves 15.
    utf8.resize(utf8.size() - outLeft);
    *out = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return true;
}

namespace {

MivoList namedIds(int code, int* error, const char* failure, const std::vector<std::string>& names,
                  const std::vector<uint16_t>& ids, const char* nameKey, uint16_t def,
                  uint16_t* defaultidx) {
    setError(error, code);
    if (code != kMivoOk) {
        printFailure(failure, code);
        return std::nullopt;
    }
    // Success with no names gives an empty list, which callers can tell from the nullopt of a
    // failure.
    QVariantList out;
    std::vector<uint16_t> kept;
    for (size_t i = 0; i < names.size(); ++i) {
        QString name;
        if (decode_name(names[i], "UTF-8", &name)) {
            out.append(QVariantMap{{nameKey, name}, {"id", int(ids[i])}});
            kept.push_back(ids[i]);
        }
    }
    // The index must count the kept entries, not the names received. With ids {5, 7, 9}, an
    // undecodable second name and default 9, it is 1 and not 2.
    setDefaultIndex(defaultidx, kept, def);
    return out;
}

} // namespace

// Makes a ready wrapper or answers null, after printing a line, when `list` is empty or init
// fails. The folder is set before c_mivo is made and initialised.
std::unique_ptr<libmivowrap_m> libmivowrap_m::initWithModel(const QString& model,
                                                            const QString& plistDirPath, int lang,
                                                            int /*type*/,
                                                            const QVariantList& list) {
    std::unique_ptr<libmivowrap_m> w(new libmivowrap_m());
    set_plist_dir(plistDirPath.toStdString());
    // Marks this wrapper as the one that set the folder last. It is done before the checks below,
    // so on an early return the destructor clears the folder again. The counter is not atomic:
    // wrappers must not be made or destroyed on several threads at once.
    w->folderGeneration_ = ++g_folderGeneration;
    w->cmivo_ = std::make_unique<c_mivo>();
    w->lang_ = lang;
    if (list.isEmpty()) {
        std::printf("mivo err\n");
        std::fflush(stdout);
        return nullptr;
    }
    std::vector<uint16_t> ids;
    for (const QVariant& v : list) {
        // A value that does not convert to a number becomes 0, and only the low 16 bits of a
        // larger one are kept.
        ids.push_back(uint16_t(v.toUInt()));
    }
    int type = 0;
    int code = w->cmivo_->init(model.toStdString(), lang, &type, ids);
    // init reports the type through its third argument; mediaNameCodePage later chooses the code
    // page by it.
    w->mivotype_ = type;
    if (code != kMivoOk) {
        printFailure("mivo.init() Error:", code);
        return nullptr;
    }
    return w;
}

// With wrapper A at generation 1 and B at 2, destroying A leaves the folder alone and destroying B
// clears it.
libmivowrap_m::~libmivowrap_m() {
    // A wrapper replaced by one made before it was destroyed must not take
    // the newer one's folder away.
    if (folderGeneration_ == g_folderGeneration) {
        clear_plist_dir();
    }
}

// Reads the process-wide setting, not a copy kept here, so after another wrapper is made this
// gives that one's folder.
QString libmivowrap_m::plistDirPath() {
    return QString::fromStdString(plist_dir());
}

// Types below 2 use UTF-8 whatever the language; from 2 on, the language number given to
// initWithModel decides.
const char* libmivowrap_m::mediaNameCodePage() const {
    if (mivotype_ < 2) {
        return "UTF-8";
    }
    switch (lang_) {
    case 1:
        return "SHIFT_JIS";
    case 6:
        return "EUC-CN";
    case 7:
        return "EUC-KR";
    // Russian has no code page of its own in the maker's table; the
    // media-information library hands its names out in ISO 8859-5.
    case 8:
        return "ISO-8859-5";
    // ISO 8859-1 assigns a character to every byte value, so names under this default are not
    // dropped as undecodable.
    default:
        return "ISO-8859-1";
    }
}

// `forTlq` changes only the text of the failure line; the query and the list are the same for both
// callers.
MivoList libmivowrap_m::media(bool forTlq, int* error) {
    std::vector<std::string> names;
    std::vector<uint16_t> ids, lo, hi;
    std::vector<bool> fromLibrary;
    int code = cmivo_->enum_media(names, ids, lo, hi, &fromLibrary);
    setError(error, code);
    if (code != kMivoOk) {
        printFailure(forTlq ? "mivo.enum_media_for_tlq() Error:" : "mivo.enum_media() Error:",
                     code);
        return std::nullopt;
    }
    QVariantList out;
    for (size_t i = 0; i < names.size(); ++i) {
        // Only the library's names come in the family's code page; fallback
        // names come from our UTF-8 lists.
        QString name;
        if (!decode_name(names[i], fromLibrary[i] ? mediaNameCodePage() : "UTF-8", &name)) {
            // Skipping is harmless to the other entries, because the name and its ids are all read
            // at the same index `i`.
            continue;
        }
        out.append(QVariantMap{{"name", name},
                               {"id", int(ids[i])},
                               {"hrmpid", int(hi[i])},
                               {"hrmplargeid", int(lo[i])}});
    }
    return out;
}

MivoList libmivowrap_m::mediatypes(int* error) {
    return media(false, error);
}

MivoList libmivowrap_m::mediatypesFortlq(int* error) {
    return media(true, error);
}

MivoList libmivowrap_m::optimizeMode(uint16_t mediaId, uint16_t* defaultidx, int* error) {
    std::vector<std::string> names;
    std::vector<uint16_t> modes;
    uint16_t def = 0;
    int code = cmivo_->enmu_media_optimize_mode(mediaId, names, modes, def);
    // namedIds also sets *error, prints the failure line and finds the default, so nothing is
    // checked here.
    return namedIds(code, error, "mivo.enmu_media_optimize_mode() Error:", names, modes, "optimize",
                    def, defaultidx);
}

// Shared body of the two resolution queries. `databit` selects the call, the failure line and
// whether entries carry "databitid".
MivoList libmivowrap_m::resolutions(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx,
                                    bool databit, int* error) {
    std::vector<uint16_t> methods, res, databits;
    std::vector<std::string> names;
    // The calls require this output, but its value is not passed on to the caller.
    bool qstr = false;
    uint16_t def = 0;
    int code = databit
                   ? cmivo_->enmu_media_resolution_with_databit(mediaId, optID, methods, qstr,
                                                                names, res, def, databits)
                   : cmivo_->enmu_media_resolution(mediaId, optID, methods, qstr, names, res, def);
    setError(error, code);
    if (code != kMivoOk) {
        printFailure(databit ? "mivo.enmu_media_resolution_with_databit() Error:"
                             : "mivo.enmu_media_resolution() Error:",
                     code);
        return std::nullopt;
    }
    QVariantList out;
    std::vector<uint16_t> kept;
    for (size_t i = 0; i < names.size(); ++i) {
        QString name;
        if (!decode_name(names[i], "UTF-8", &name)) {
            continue;
        }
        QVariantMap d{{"method", name}, {"id", int(methods[i])}, {"resid", int(res[i])}};
        // `databits` is filled only by the query with data bits; without this test the index would
        // run past an empty vector.
        if (databit) {
            d.insert("databitid", int(databits[i]));
        }
        out.append(d);
        kept.push_back(methods[i]);
    }
    // The default is a method id, not a resolution id. When several entries share the method, the
    // first is chosen: methods {1, 2, 2} with default 2 give index 1.
    setDefaultIndex(defaultidx, kept, def);
    return out;
}

MivoList libmivowrap_m::mediaResolution(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx,
                                        int* error) {
    return resolutions(mediaId, optID, defaultidx, false, error);
}

MivoList libmivowrap_m::mediaResolutionWithDatabit(uint16_t mediaId, uint16_t optID,
                                                   uint16_t* defaultidx, int* error) {
    return resolutions(mediaId, optID, defaultidx, true, error);
}

// False means either "not supported" or a failed query; only *error tells the two apart. The same
// holds for the two queries that follow.
bool libmivowrap_m::mediaSupportHighest(uint16_t mediaId, uint16_t optID, uint16_t metID,
                                        int* error) {
    bool yes = false;
    int code = cmivo_->get_media_support_highest(mediaId, optID, metID, yes);
    setError(error, code);
    if (code != kMivoOk) {
        printFailure("mivo.get_media_support_highest() Error:", code);
        return false;
    }
    return yes;
}

bool libmivowrap_m::mediaSupportMaxPass(uint16_t mediaId, uint16_t optID, uint16_t metID,
                                        int* error) {
    bool yes = false;
    int code = cmivo_->get_media_support_maxpass(mediaId, optID, metID, yes);
    setError(error, code);
    if (code != kMivoOk) {
        printFailure("mivo.get_media_support_maxpass() Error:", code);
        return false;
    }
    return yes;
}

bool libmivowrap_m::mediaSupportIcc(uint16_t mediaId, uint16_t optID, uint16_t metID,
                                    bool isMaxPass, QString* iccFilePath, int* error) {
    bool yes = false;
    std::string name;
    int code = cmivo_->get_media_support_icc(mediaId, optID, metID, isMaxPass, yes, name);
    setError(error, code);
    // The name is handed over before the code is checked, so a failed query also overwrites
    // *iccFilePath, with an empty string if no name was set. Unlike decode_name, fromUtf8 replaces
    // invalid bytes instead of refusing them.
    if (iccFilePath) {
        *iccFilePath = QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    if (code != kMivoOk) {
        printFailure("mivo.get_media_support_icc() Error:", code);
        return false;
    }
    return yes;
}

MivoList libmivowrap_m::supportedTray(uint16_t mediaId, uint16_t* defaultidx, int* error) {
    std::vector<std::string> names;
    std::vector<uint16_t> trays;
    uint16_t def = 0;
    int code = cmivo_->enum_tray(mediaId, names, trays, def);
    // The default tray is returned as a position in the list, while each entry's "id" holds the
    // tray number itself.
    return namedIds(code, error, "mivo.enum_tray() Error:", names, trays, "tray", def, defaultidx);
}

MivoList libmivowrap_m::supportRollWidth(int* error) {
    std::vector<std::string> names;
    std::vector<int> values, hrmp;
    int code = cmivo_->enum_roll_width(names, values, hrmp);
    setError(error, code);
    if (code != kMivoOk) {
        printFailure("mivo.enum_roll_width() Error:", code);
        return std::nullopt;
    }
    QVariantList out;
    for (size_t i = 0; i < names.size(); ++i) {
        QString name;
        if (decode_name(names[i], "UTF-8", &name)) {
            // `values` and `hrmp` run parallel to `names`, so a dropped name takes its two numbers
            // with it. This query has no default to report.
            out.append(QVariantMap{{"rollwidth", name}, {"id", values[i]}, {"hrmpid", hrmp[i]}});
        }
    }
    return out;
}

MivoList libmivowrap_m::supportPaperSize(int* error) {
    std::vector<std::string> names;
    std::vector<int> x, y;
    int code = cmivo_->enum_paper_size(names, x, y);
    setError(error, code);
    if (code != kMivoOk) {
        printFailure("mivo.enum_paper_size() Error:", code);
        return std::nullopt;
    }
    QVariantList out;
    for (size_t i = 0; i < names.size(); ++i) {
        QString name;
        if (decode_name(names[i], "UTF-8", &name)) {
            // Both sizes are passed on as the query gave them, without conversion.
            out.append(QVariantMap{{"papersize", name}, {"xsize", x[i]}, {"ysize", y[i]}});
        }
    }
    return out;
}

// Prints no failure line, unlike the list queries: on failure *x and *y keep their old values and
// *error is the only sign. Each pointer may be null.
void libmivowrap_m::offset(uint32_t* x, uint32_t* y, int* error) {
    uint32_t vx = 0, vy = 0;
    int code = cmivo_->get_offset(vx, vy);
    setError(error, code);
    if (code == kMivoOk) {
        if (x) {
            *x = vx;
        }
        if (y) {
            *y = vy;
        }
    }
}

// Follows the same rule as offset: *length is written only on success, so a caller without `error`
// should preset it.
void libmivowrap_m::minLength(uint32_t* length, int* error) {
    uint32_t v = 0;
    int code = cmivo_->get_min_length(v);
    setError(error, code);
    if (code == kMivoOk && length) {
        *length = v;
    }
}

} // namespace orv::mivo
