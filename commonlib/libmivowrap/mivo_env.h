// Environment of the media-information wrapper: where its property lists and
// the media-information files are, which family a printer model belongs to,
// lookups in the per-model property lists, the language codes, and the
// wrapper's error codes.
#pragma once

#include <exception>
#include <string>

namespace orv::mivo {

// Language of names and of the per-model string list (mivo_lang).
using mivo_lang = int;
// Printer family of a model (mivo_type): 1, 2 or 3.
using mivo_type = int;

// The wrapper's error codes (mivo_err); 0 is success.
enum mivo_err : int {
    kMivoOk = 0,
    kMivoErrNoFamily = 1,
    kMivoErrNotInitialised = 2,
    kMivoErrRange = 3,
    kMivoErrMemory = 4,
    kMivoErrNoInteger = 7,
    kMivoErrGetMediaData = 8,
    kMivoErrFilterMediumHint = 9,
    kMivoErrMediumString = 10,
    kMivoErrMediumID = 11,
    kMivoErrHrmpID = 12,
    kMivoErrOptimizeMode = 13,
    kMivoErrPrintMethod = 14,
    kMivoErrFilterOptimizeMode = 15,
    kMivoErrOptimizeModeHint = 16,
    kMivoErrDefParam = 17,
    kMivoErrResolution = 18,
    kMivoErrHalfTone = 19,
    kMivoErrResoParam = 20,
};

// Printer families.
constexpr mivo_type kFamilyF3 = 1;
constexpr mivo_type kFamilyF32 = 2;
constexpr mivo_type kFamilyF3S2 = 3;

// Raised at every failure inside the wrapper; the facade turns it into its code.
class c_mivo_exception : public std::exception {
public:
    explicit c_mivo_exception(int code) : code_(code) {}
    int get_err_code() const { return code_; }
    const char* what() const noexcept override { return "media-information failure"; }

private:
    int code_;
};

// The process-wide folder of the definition property lists, set by the
// facade's initialiser and cleared when a facade is destroyed.
void set_plist_dir(const std::string& dir);
void clear_plist_dir();
// The stored folder; empty when none is set.
const std::string& plist_dir();

class c_mivo_env {
public:
    // The folder of the media-information files, ending in "/".
    std::string get_mivo_path() const;
    // Two-letter code for the library's name queries.
    std::string langid2str(mivo_lang lang) const;
    // Two-letter language code of the per-model string list's file name.
    std::string langid2filestr(mivo_lang lang) const;
    // Family of a model; raises 1 when no family section lists it.
    mivo_type model2type(const std::string& model) const;
    // Media-information file name of a model, taken from the section that
    // decides its family; empty when there is none.
    std::string model2file(const std::string& model) const;
    // The model name without a leading maker prefix.
    std::string modelf2c(const std::string& model) const;
    // Text under section/key of the model's string list; "FALSE" when missing.
    std::string get_string_from_file(const std::string& section, const std::string& key,
                                     mivo_lang lang, const std::string& model) const;
    // Integer under section/key of the model's integer list; raises 7 when missing.
    int get_int_from_file(const std::string& section, const std::string& key,
                          const std::string& model) const;

    // Reads one integer text the way get_int_from_file does; false when it
    // gives no usable number.
    static bool parse_int_text(const std::string& text, int* value);
};

// Cuts UTF-8 text to at most `maxBytes` bytes without splitting a character.
std::string cut_utf8(const std::string& text, size_t maxBytes);

} // namespace orv::mivo
