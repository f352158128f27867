/*
 * Answers questions about limits, defaults and user preferences from three layers: a value the
 * user stored, the text in one of two definition lists, and a default built into the code. The
 * constructor loads both lists once; the getters then look up a section, or a model's entry under
 * "PRINTERS", parse its text and fall back when it is absent, malformed or out of range.
 * Preferences ask the user's store first, unless the caller skips it, and their setters write to
 * that store under the same domain and key. The definition lists themselves are only read here.
 */
#include "ac_param_manager.h"

#include "ac_identifiers.h"
#include "defaults/df_defaults.h"
#include "plist/pl_codec.h"

#include <QLocale>
#include <QStringList>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>

// Provided by glibc, which derives it from argv[0] without the directory part; ownDomain() uses it
// when there is no bundle identifier.
extern char* program_invocation_short_name;

namespace orv::app {

namespace {

using S = ExternalParamManager;

// One integer value of a definition list: where it lives, how it is written,
// its built-in default and the range outside which it counts as missing.
struct IntSetting {
    // One of the manager's source numbers; it selects the section, or for kPrinter the model's
    // entry, in which `key` is looked up.
    int source;
    const char* key;
    // Chooses the parser: the text "10" means 16 when this is set and 10 when it is not.
    bool hex;
    // Returned as it stands, without a check against `min` and `max`, so a new row must bring a
    // default that lies inside its own range.
    int32_t def;
    // Both bounds are inclusive. A row that leaves them out accepts whatever the parser accepts,
    // negative decimals included.
    int32_t min = INT32_MIN;
    int32_t max = INT32_MAX;
};

// Bounds that keep values others multiply or count against sane.
constexpr int32_t kMaxSleepMs = INT32_MAX / 1000; // x1000 must fit 32 bits
// Enforced through the range of the "jobsend.retrycount" row, not by the getter itself.
constexpr int32_t kMaxRetry = 65534;              // the sender counts in 16 bits

// clang-format off
const IntSetting kLabelWidth           {S::kLabel, "label.default.width", false, 2400};
// The label rows carry no range, so a zero or negative number in the list reaches the caller
// unchanged.
const IntSetting kLabelFontSize        {S::kLabel, "label.font.sizep", false, 800};
const IntSetting kLabelLineWidth       {S::kLabel, "label.line.widthp", false, 74};
const IntSetting kLabelSectionHeight   {S::kLabel, "label.section.heightp", false, 1600};
const IntSetting kLabelSectionWidth    {S::kLabel, "label.section.width", false, 350};

const IntSetting kChartMax             {S::kSettings, "chart.max", false, 10000};
// The keys have to match the definition list letter for letter. A respelled key is simply not
// found, and the built-in default then takes over without any error.
const IntSetting kCustomHeightMaxInch  {S::kSettings, "custumsize.height.max.inch", false, 6000};
// The inch and mm limits are separate entries and neither is computed from the other. The built-in
// pairs agree by a factor of 2.54 (6000 and 15240, 800 and 2032, 2400 and 6096), so change them
// together.
const IntSetting kCustomHeightMaxMm    {S::kSettings, "custumsize.height.max.mm", false, 15240};
const IntSetting kCustomHeightMinInch  {S::kSettings, "custumsize.height.min.inch", false, 800};
const IntSetting kCustomHeightMinMm    {S::kSettings, "custumsize.height.min.mm", false, 2032};
const IntSetting kCustomWidthMaxInch   {S::kSettings, "custumsize.width.max.inch", false, 2400};
const IntSetting kCustomWidthMaxMm     {S::kSettings, "custumsize.width.max.mm", false, 6096};
const IntSetting kCustomWidthMinInch   {S::kSettings, "custumsize.width.min.inch", false, 800};
const IntSetting kCustomWidthMinMm     {S::kSettings, "custumsize.width.min.mm", false, 2032};
const IntSetting kDeltaEMin            {S::kSettings, "deltaerange.min", false, 50};
const IntSetting kDeltaEMax            {S::kSettings, "deltaerange.max", false, 500};
const IntSetting kDryShortenMax        {S::kSettings, "drying.shorten.max", false, 120};
const IntSetting kDryShortenMin        {S::kSettings, "drying.shorten.min", false, 0};
// A value outside 0 to 65534 is not clamped: "70000" in the list gives 100, the default.
const IntSetting kJobSendRetry         {S::kSettings, "jobsend.retrycount", false, 100, 0, kMaxRetry};
// Read as hexadecimal, so a list text of "1000" means 4096. Zero lies below the minimum and gives
// the default 0xFFFF, which keeps the send size at 1 or more.
const IntSetting kJobSendSize          {S::kSettings, "jobsend.sendsize", true, 0xFFFF, 1};
const IntSetting kJobSendSleep         {S::kSettings, "jobsend.sleeptime", false, 20, 0, kMaxSleepMs};
const IntSetting kTaskMaxFavorite      {S::kSettings, "task.max.favorite", false, 30};
const IntSetting kTaskMaxPrinter       {S::kSettings, "task.max.printer", false, 100};
const IntSetting kTaskMaxProcess       {S::kSettings, "task.max.process", false, 20};
const IntSetting kTaskMaxWizard        {S::kSettings, "task.max.wizard", false, 2};
const IntSetting kTimeoutIPv4          {S::kSettings, "timeout.ipv4", false, 10};
const IntSetting kTimeoutIPv6          {S::kSettings, "timeout.ipv6", false, 5};
const IntSetting kTimeoutBonjour       {S::kSettings, "timeout.bon", false, 5};
const IntSetting kTimeoutCompletion    {S::kSettings, "timeout.completion", false, 90};
const IntSetting kPrintersMax          {S::kSettings, "printers.max", false, 20};

// The "default." rows are the second layer of a preference: they count only while the user has
// stored no value, or when the caller asks to skip it.
const IntSetting kDefCustomHeight      {S::kSettings, "default.custumsize.height.mm", false, 2970};
const IntSetting kDefCustomWidth       {S::kSettings, "default.custumsize.width.mm", false, 2100};
const IntSetting kDefDryFanMaxTime     {S::kSettings, "default.drying.fun.maxtime", false, 20};

// From here on the rows belong to a single model, so reading them takes the model's key as well as
// the setting's key.
const IntSetting kBlockNormal          {S::kPrinter, "block.normal", false, 6};
const IntSetting kBlockLarge           {S::kPrinter, "block.large", false, 2};
const IntSetting kPaperLengthMax       {S::kPrinter, "paper.length.max.pixel", false, 18661};
const IntSetting kChartLengthMax       {S::kPrinter, "chart.length.max.mm", false, 3600};
const IntSetting kChartMargin          {S::kPrinter, "chart.margin.pixel", false, 60};
const IntSetting kMarginLongPixel      {S::kPrinter, "margin.long.pixel", false, 1030};
const IntSetting kMarginLongMm         {S::kPrinter, "margin.long.mm", false, 870};
const IntSetting kMarginShortPixel     {S::kPrinter, "margin.short.pixel", false, 355};
const IntSetting kMarginShortMm        {S::kPrinter, "margin.short.mm", false, 301};
const IntSetting kMarginThreshold      {S::kPrinter, "margin.threshold.mm", false, 5500};
const IntSetting kMarginNormalPixel    {S::kPrinter, "margin.normal.pixel", false, 1182};
const IntSetting kMarginSafetyPixel    {S::kPrinter, "margin.safety.pixel", false, 2008};
// Both ids are hexadecimal in the list, with or without "0x": "7B" and "0x7B" both read as 123,
// and "80" reads as 128.
const IntSetting kModelId              {S::kPrinter, "model.id", true, 0x7B};
const IntSetting kGroupId              {S::kPrinter, "group.id", true, 0};
const IntSetting kDryNormalDuty        {S::kPrinter, "drying.normal.duty", false, 1};
const IntSetting kDryNormalPos         {S::kPrinter, "drying.normal.pos", false, 0};
const IntSetting kDryNormalTime        {S::kPrinter, "drying.normal.time", false, 75};
const IntSetting kDryVentMax           {S::kPrinter, "drying.ventilation.max", false, 3600};
const IntSetting kDryVentMin           {S::kPrinter, "drying.ventilation.min", false, 0};
const IntSetting kDryNaturalMaxHour    {S::kPrinter, "drying.natural.max.hour", false, 24};
const IntSetting kDryNaturalMinMinute  {S::kPrinter, "drying.natural.min.minute", false, 0};
// With a default of 0, a model whose entry lacks one of these minimum keys looks the same to the
// caller as a model that lists "0".
const IntSetting kCheckNormalRoll      {S::kPrinter, "colorcheck.normal.roll.min", false, 0};
const IntSetting kCheckSafetyRoll      {S::kPrinter, "colorcheck.safety.roll.min", false, 0};
const IntSetting kCalSpNormalRoll      {S::kPrinter, "cal.sp.normal.roll.min", false, 0};
const IntSetting kCalSpSafetyRoll      {S::kPrinter, "cal.sp.safety.roll.min", false, 0};
const IntSetting kCalMsRoll            {S::kPrinter, "cal.ms.roll.min", false, 0};
const IntSetting kCalMsCutWidth        {S::kPrinter, "cal.ms.cut.width.min", false, 0};
const IntSetting kCalMsCutHeight       {S::kPrinter, "cal.ms.cut.height.min", false, 0};
// clang-format on

constexpr const char* kDefaultWav = "Lmx_Completed.wav";

// Reads a definition list as a dictionary; null when missing or not one.
pl::Ref<pl::Dictionary> readDictionary(const std::string& path) {
    // An empty path is treated like a missing list, without trying to read a file.
    if (path.empty()) {
        return nullptr;
    }
    auto root = pl::readFile(path);
    if (!pl::as<pl::Dictionary>(root.get())) {
        return nullptr;
    }
    // The root's type was tested just above, which is what makes the static cast valid.
    return pl::Ref<pl::Dictionary>(static_cast<pl::Dictionary*>(root.get()));
}

// Whole decimal 32-bit integer with an optional sign and nothing around it.
bool parseDecimal(const std::string& text, int32_t* out) {
    const char* b = text.data();
    const char* e = b + text.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over by hand. A second
    // sign must then be refused here, or "+-5" would be read as -5.
    if (b != e && *b == '+') {
        ++b;
        if (b != e && (*b == '-' || *b == '+')) {
            return false;
        }
    }
    // Catches both an empty text and a lone "+".
    if (b == e) {
        return false;
    }
    auto [p, ec] = std::from_chars(b, e, *out, 10);
    // Two conditions are needed: the error code rejects texts without digits and numbers beyond 32
    // bits such as "3000000000", and the end check rejects trailing characters as in "12px".
    return ec == std::errc() && p == e;
}

// Whole unsigned hexadecimal integer, "0x" or "0X" optional, that fits 32 signed bits.
bool parseHex(const std::string& text, int32_t* out) {
    const char* b = text.data();
    const char* e = b + text.size();
    // std::from_chars does not take a "0x" prefix in base 16: it would stop after the "0", and the
    // end check would then reject the text.
    if (e - b >= 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        b += 2;
    }
    // A bare "0x" has nothing left at this point and is refused, as is a sign or a space before
    // the digits.
    if (b == e || !std::isxdigit(static_cast<unsigned char>(*b))) {
        return false;
    }
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(b, e, v, 16);
    // The largest accepted text is "7FFFFFFF". "80000000" fits the unsigned variable but is
    // refused, because it would turn negative in the int32_t result.
    if (ec != std::errc() || p != e || v > uint32_t(INT32_MAX)) {
        return false;
    }
    *out = int32_t(v);
    return true;
}

// The leading integer of a text, as a stored user value of the wrong kind reads.
int64_t leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    if (i < s.size() && s[i] == '+') {
        ++i;
    }
    int64_t v = 0;
    // The result code is ignored on purpose of the fallback: std::from_chars leaves `v` at 0 when
    // there are no digits or the number overflows. Text after the number is dropped, so " +42abc"
    // gives 42.
    std::from_chars(s.data() + i, s.data() + s.size(), v, 10);
    return v;
}

// A stored user value as an integer, converting other kinds.
int64_t objectToInt(const pl::Object& o) {
    if (auto* i = pl::as<pl::Integer>(&o)) {
        return i->value();
    }
    if (auto* b = pl::as<pl::Boolean>(&o)) {
        return b->value() ? 1 : 0;
    }
    if (auto* r = pl::as<pl::Real>(&o)) {
        double d = r->value();
        // The fraction is cut off toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN fails both
        // comparisons and gives 0.
        return (d >= double(INT64_MIN) && d <= double(INT64_MAX)) ? int64_t(d) : 0;
    }
    if (auto* s = pl::as<pl::String>(&o)) {
        return leadingInteger(s->value());
    }
    // Other kinds, such as a dictionary, have no numeric reading and count as 0.
    return 0;
}

// A stored user value as a Boolean, converting other kinds: texts starting
// with Y, T or a non-zero digit are true.
bool objectToBool(const pl::Object& o) {
    if (auto* s = pl::as<pl::String>(&o)) {
        for (char c : s->value()) {
            // Spaces, signs and zeros decide nothing, so the first other character settles the
            // answer: "0010" is true through its "1", while "0.5" is false because it stops at the
            // dot.
            if (std::isspace(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '0') {
                continue;
            }
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        // Reached when the text is empty or holds nothing but skipped characters, such as "000".
        return false;
    }
    // Reals pass through the integer conversion first, so a stored 0.5 becomes 0 and reads as
    // false.
    return objectToInt(o) != 0;
}

// Narrows by saturating instead of wrapping: 3000000000 becomes 2147483647, where a plain cast
// would give a negative number.
int32_t clampToInt32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

} // namespace

ExternalParamManager::ExternalParamManager() : ExternalParamManager(AppContext::current()) {}

ExternalParamManager::ExternalParamManager(const AppContext& app) : app_(app) {
    // A list that cannot be read leaves its reference null. Construction still succeeds, and the
    // getters answer with their built-in defaults, so a missing list shows up only as default
    // values.
    commonParamDict_ = readDictionary(definitionDataPath(app_, CommonDataFileName));
    printerParamDict_ = readDictionary(definitionDataPath(app_, PrinterDataFileName));
}

// Finds the dictionary that holds the keys of `source`, or null when the list, the section or the
// model is absent. The pointer is borrowed from the loaded list, so callers must not release it or
// use it after the manager is gone.
const pl::Dictionary*
ExternalParamManager::getDictionaryWithType(int source, const std::string& prnKeyName) const {
    const char* section = nullptr;
    switch (source) {
    case kGroup:
        section = "Group";
        break;
    case kLabel:
        section = "Label";
        break;
    case kSettings:
        section = "Settings";
        break;
    // This source returns from inside the switch because it lives in the other list, one level
    // deeper: "PRINTERS", then the model's key. `prnKeyName` has no effect on the other sources.
    case kPrinter: {
        if (!printerParamDict_) {
            return nullptr;
        }
        auto* printers = pl::as<pl::Dictionary>(printerParamDict_->get("PRINTERS"));
        return printers ? pl::as<pl::Dictionary>(printers->get(prnKeyName)) : nullptr;
    }
    default:
        // An unknown source number must leave here, since `section` is still null and could not be
        // looked up below.
        return nullptr;
    }
    return commonParamDict_ ? pl::as<pl::Dictionary>(commonParamDict_->get(section)) : nullptr;
}

// Returns a pointer into the loaded list, not a copy. Only entries stored as text count: a number
// stored as a real integer object in the list is reported as missing, and the default is used
// instead.
const std::string* ExternalParamManager::getStringvalue(int source, const std::string& key,
                                                        const std::string& prnKeyName) const {
    const pl::Dictionary* dict = getDictionaryWithType(source, prnKeyName);
    auto* s = dict ? pl::as<pl::String>(dict->get(key)) : nullptr;
    return s ? &s->value() : nullptr;
}

// `err` must point to a bool, since it is written on each call without a test. Check it before
// using the result: 0 is returned on failure and is also a valid value.
int32_t ExternalParamManager::getIntValue(int source, const std::string& key,
                                          const std::string& prnKeyName, bool* err) const {
    int32_t v = 0;
    const std::string* text = getStringvalue(source, key, prnKeyName);
    *err = !(text && parseDecimal(*text, &v));
    return *err ? 0 : v;
}

// Works like getIntValue() but reads the text as hexadecimal, so the caller must know which
// notation the key uses; a text such as "20" is valid in both and gives 20 or 32.
int32_t ExternalParamManager::getIntValueConvertHex(int source, const std::string& key,
                                                    const std::string& prnKeyName,
                                                    bool* err) const {
    int32_t v = 0;
    const std::string* text = getStringvalue(source, key, prnKeyName);
    *err = !(text && parseHex(*text, &v));
    return *err ? 0 : v;
}

// Accepts just the numbers 0 and 1. A "2" or a word such as "true" sets `err` and returns false,
// so a caller with a default of true has to look at `err`, as listBool() does.
bool ExternalParamManager::getBoolvalueWithInt(int source, const std::string& key,
                                               const std::string& prnKeyName, bool* err) const {
    int32_t v = getIntValue(source, key, prnKeyName, err);
    if (!*err && v != 0 && v != 1) {
        *err = true;
    }
    return !*err && v == 1;
}

namespace {

// The value of `s` (for a model's entry, of `prnKeyName`), else its default.
int32_t intValueOf(const S& m, const IntSetting& s, const std::string& prnKeyName = {}) {
    bool err = false;
    // `prnKeyName` is passed on for each source, but the lookup uses it only for kPrinter rows.
    int32_t v = s.hex ? m.getIntValueConvertHex(s.source, s.key, prnKeyName, &err)
                      : m.getIntValue(s.source, s.key, prnKeyName, &err);
    // A number outside the row's range is replaced by the default and not moved to the nearest
    // bound. No error reaches the caller, who cannot tell a listed value from a built-in one.
    return (err || v < s.min || v > s.max) ? s.def : v;
}

} // namespace

// Names the domain for values that belong to this program alone, such as its window layout. Values
// shared by the programs go to QVCACommonIdentifier instead.
std::string ExternalParamManager::ownDomain() const {
    if (!app_.bundleIdentifier.empty()) {
        return app_.bundleIdentifier;
    }
    // Outside a bundle (tools, tests) the executable's name stands in.
    return kVendorPrefix + "." + program_invocation_short_name;
}

// The result is null when nothing is stored, which is how the callers tell "not set" from a stored
// 0 or false.
pl::Ref<pl::Object> ExternalParamManager::userValue(const std::string& domain,
                                                    const char* key) const {
    return defaults::get(domain, key);
}

// `listValue` is the already resolved fallback from the definition list or the built-in default;
// `skipUser` returns it even when the user has stored something.
int32_t ExternalParamManager::userInt(const std::string& domain, const char* key, int32_t listValue,
                                      bool skipUser) const {
    if (!skipUser) {
        if (auto v = userValue(domain, key)) {
            // A stored value wins whatever its kind: the text "abc" gives 0, not `listValue`. The
            // ranges of the settings table are not applied to it, only the 32-bit limits.
            return clampToInt32(objectToInt(*v));
        }
    }
    return listValue;
}

bool ExternalParamManager::userBool(const std::string& domain, const char* key, bool listValue,
                                    bool skipUser) const {
    if (!skipUser) {
        if (auto v = userValue(domain, key)) {
            // As in userInt(), an unusable stored value still wins: the text "no" gives false even
            // if `listValue` is true.
            return objectToBool(*v);
        }
    }
    return listValue;
}

// ---- "Label" and "Settings"

int32_t ExternalParamManager::labelWidth() const {
    // This and the getters that follow look up and parse their text anew on each call; no parsed
    // number is kept.
    return intValueOf(*this, kLabelWidth);
}
int32_t ExternalParamManager::labelFontSize() const {
    return intValueOf(*this, kLabelFontSize);
}
int32_t ExternalParamManager::labelLineWidth() const {
    return intValueOf(*this, kLabelLineWidth);
}
int32_t ExternalParamManager::labelSectionHeight() const {
    return intValueOf(*this, kLabelSectionHeight);
}
int32_t ExternalParamManager::labelSectionWidth() const {
    return intValueOf(*this, kLabelSectionWidth);
}

int32_t ExternalParamManager::supportChartCountMax() const {
    return intValueOf(*this, kChartMax);
}
int32_t ExternalParamManager::custumMediaMaxHeight_inch() const {
    return intValueOf(*this, kCustomHeightMaxInch);
}
int32_t ExternalParamManager::custumMediaMaxHeight_mm() const {
    return intValueOf(*this, kCustomHeightMaxMm);
}
int32_t ExternalParamManager::custumMediaMinHeight_inch() const {
    return intValueOf(*this, kCustomHeightMinInch);
}
int32_t ExternalParamManager::custumMediaMinHeight_mm() const {
    return intValueOf(*this, kCustomHeightMinMm);
}
int32_t ExternalParamManager::custumMediaMaxWidht_inch() const {
    return intValueOf(*this, kCustomWidthMaxInch);
}
int32_t ExternalParamManager::custumMediaMaxWidht_mm() const {
    return intValueOf(*this, kCustomWidthMaxMm);
}
int32_t ExternalParamManager::custumMediaMinWidht_inch() const {
    return intValueOf(*this, kCustomWidthMinInch);
}
int32_t ExternalParamManager::custumMediaMinWidht_mm() const {
    return intValueOf(*this, kCustomWidthMinMm);
}
int32_t ExternalParamManager::deltaEThresoldMin() const {
    return intValueOf(*this, kDeltaEMin);
}
int32_t ExternalParamManager::deltaEThresoldMax() const {
    return intValueOf(*this, kDeltaEMax);
}
int32_t ExternalParamManager::dryingFunMaxTimeMax() const {
    // Together with the minimum below, this is a limit for callers to apply: dryingFunMaxTime()
    // and its setter do not consult either of them.
    return intValueOf(*this, kDryShortenMax);
}
int32_t ExternalParamManager::dryingFunMaxTimeMin() const {
    return intValueOf(*this, kDryShortenMin);
}
int32_t ExternalParamManager::jobSendRetryCount() const {
    return intValueOf(*this, kJobSendRetry);
}
int32_t ExternalParamManager::jobSendOneTimeSize() const {
    return intValueOf(*this, kJobSendSize);
}
int32_t ExternalParamManager::jobSendSleepTime() const {
    // The row is limited to 0 to 2147483, so the largest product is 2147483000 and still fits
    // int32_t. The default of 20 gives 20000. Raising the row's maximum would make this
    // multiplication overflow.
    return intValueOf(*this, kJobSendSleep) * 1000;
}
int32_t ExternalParamManager::taskFavoriteMaxPerModel() const {
    return intValueOf(*this, kTaskMaxFavorite);
}
int32_t ExternalParamManager::taskHistoryMaxPerPrinter() const {
    return intValueOf(*this, kTaskMaxPrinter);
}
int32_t ExternalParamManager::taskProcessMaxLaunch() const {
    return intValueOf(*this, kTaskMaxProcess);
}
int32_t ExternalParamManager::taskWizardMaxLaunch() const {
    return intValueOf(*this, kTaskMaxWizard);
}
int32_t ExternalParamManager::pingTimeOutForIPv4() const {
    return intValueOf(*this, kTimeoutIPv4);
}
int32_t ExternalParamManager::pingTimeOutForIPv6() const {
    return intValueOf(*this, kTimeoutIPv6);
}
int32_t ExternalParamManager::bonjourResolveTimeOut() const {
    return intValueOf(*this, kTimeoutBonjour);
}
int32_t ExternalParamManager::calibrationCompletionTimeOut() const {
    return intValueOf(*this, kTimeoutCompletion);
}
int32_t ExternalParamManager::managementPrinterMax() const {
    return intValueOf(*this, kPrintersMax);
}

// ---- "Group" and the printer keys

int32_t
ExternalParamManager::printerGroupIndexFromPrinterName(const std::string& printerName) const {
    bool err = false;
    // The printer's name is itself the key in the "Group" section, and the group index is its
    // value.
    int32_t v = getIntValue(kGroup, printerName, {}, &err);
    // An unlisted printer gets 0, which cannot be told apart from a printer listed with "0".
    return err ? 0 : v;
}

// The returned keys are the model names that the per-model getters take as their argument. The
// result is empty when the printer list is missing.
std::vector<std::string> ExternalParamManager::QVCATargetPrinters() const {
    std::vector<std::string> keys;
    auto* printers =
        printerParamDict_ ? pl::as<pl::Dictionary>(printerParamDict_->get("PRINTERS")) : nullptr;
    if (printers) {
        for (const auto& [key, value] : printers->items()) {
            // The entry's value is not examined. A key whose value is not a dictionary is still
            // returned, and the per-model getters then answer with defaults for it.
            keys.push_back(key);
        }
    }
    return keys;
}

// ---- preferences with a user value

namespace {

// The Boolean list value of `key` in "Settings", else `def`.
bool listBool(const ExternalParamManager& m, const char* key, bool def) {
    bool err = false;
    bool v = m.getBoolvalueWithInt(S::kSettings, key, {}, &err);
    // Replaces the false that an absent or malformed entry produces with the caller's own default.
    return err ? def : v;
}

// The object made by pl::num() is a temporary that lives until the end of the full expression, so
// it is still there while defaults::set() runs.
bool setInt(const std::string& domain, const char* key, int32_t v) {
    return defaults::set(domain, key, *pl::num(v));
}
bool setBool(const std::string& domain, const char* key, bool v) {
    return defaults::set(domain, key, *pl::boolean(v));
}
bool setString(const std::string& domain, const char* key, const std::string& v) {
    return defaults::set(domain, key, *pl::str(v));
}

} // namespace

// Resolves in the order stored value, "default.custumsize.height.mm" from the list, then 2970.
// With `skipUser` the first step is left out, which gives the value to show as the factory
// setting.
int32_t ExternalParamManager::custumSizeHeight(bool skipUser) const {
    return userInt(QVCACommonIdentifier, "CustumSizeHeight", intValueOf(*this, kDefCustomHeight),
                   skipUser);
}
// Writes the domain and key that the getter reads; the two strings must stay equal or the stored
// value is never found again. The value is stored without a range check.
bool ExternalParamManager::setCustumSizeHeight(int32_t value) const {
    return setInt(QVCACommonIdentifier, "CustumSizeHeight", value);
}
int32_t ExternalParamManager::custumSizeWidth(bool skipUser) const {
    return userInt(QVCACommonIdentifier, "CustumSizeWidth", intValueOf(*this, kDefCustomWidth),
                   skipUser);
}
bool ExternalParamManager::setCustumSizeWidth(int32_t value) const {
    return setInt(QVCACommonIdentifier, "CustumSizeWidth", value);
}

bool ExternalParamManager::isAutoCloseForTlqCheck() const {
    // These two auto-close preferences pass false for `skipUser`, so their callers cannot ask for
    // the list's default alone.
    return userBool(QVCACommonIdentifier, "AutoCloseQvck",
                    listBool(*this, "default.autoclose.qvck", false), false);
}
bool ExternalParamManager::setAutoCloseForTlqCheck(bool value) const {
    return setBool(QVCACommonIdentifier, "AutoCloseQvck", value);
}
bool ExternalParamManager::isAutoCloseForTlqCalibration() const {
    return userBool(QVCACommonIdentifier, "AutoCloseQvct",
                    listBool(*this, "default.autoclose.qvct", false), false);
}
bool ExternalParamManager::setAutoCloseForTlqCalibration(bool value) const {
    return setBool(QVCACommonIdentifier, "AutoCloseQvct", value);
}

bool ExternalParamManager::isCompleateNotifyForCalibration(bool skipUser) const {
    // The odd spelling of the key is part of the stored data. Changing it here and in the setter
    // would make choices that users have already saved invisible, and the list's default would
    // return.
    return userBool(QVCACommonIdentifier, "CompletedNotifyCaribration",
                    listBool(*this, "default.completednotify.calibration", false), skipUser);
}
bool ExternalParamManager::setIsCompleateNotifyForCalibration(bool value) const {
    return setBool(QVCACommonIdentifier, "CompletedNotifyCaribration", value);
}
bool ExternalParamManager::isCompleateNotifyForColorCheck(bool skipUser) const {
    return userBool(QVCACommonIdentifier, "CompletedNotifyColorcheck",
                    listBool(*this, "default.completednotify.colorcheck", false), skipUser);
}
bool ExternalParamManager::setIsCompleateNotifyForColorCheck(bool value) const {
    return setBool(QVCACommonIdentifier, "CompletedNotifyColorcheck", value);
}
bool ExternalParamManager::isCompleateNotifyForMeasure(bool skipUser) const {
    return userBool(QVCACommonIdentifier, "CompletedNotifyMeasure",
                    listBool(*this, "default.completednotify.colormeasure", false), skipUser);
}
bool ExternalParamManager::setIsCompleateNotifyForMeasure(bool value) const {
    return setBool(QVCACommonIdentifier, "CompletedNotifyMeasure", value);
}
bool ExternalParamManager::isCompleateNotifyForVerify(bool skipUser) const {
    return userBool(QVCACommonIdentifier, "CompletedNotifyVerify",
                    listBool(*this, "default.completednotify.colorverify", false), skipUser);
}
bool ExternalParamManager::setIsCompleateNotifyForVerify(bool value) const {
    return setBool(QVCACommonIdentifier, "CompletedNotifyVerify", value);
}

int32_t ExternalParamManager::dryingFunMaxTime(bool skipUser) const {
    return userInt(QVCACommonIdentifier, "DryingFunMaxTime", intValueOf(*this, kDefDryFanMaxTime),
                   skipUser);
}
bool ExternalParamManager::setDryingFunMaxTime(int32_t value) const {
    // A number outside the dryingFunMaxTimeMin() to dryingFunMaxTimeMax() limits is stored as
    // given and read back unchanged.
    return setInt(QVCACommonIdentifier, "DryingFunMaxTime", value);
}

std::string ExternalParamManager::wavPath(const char* userKey, const char* listKey,
                                          bool skipUser) const {
    if (!skipUser) {
        // Keep the value alive while it is read.
        pl::Ref<pl::Object> stored = userValue(QVCACommonIdentifier, userKey);
        // Only text counts as a stored path. A value of another kind is passed over in favour of
        // the list, unlike in userInt(), while an empty text is still text and is returned as it
        // is.
        if (auto* s = pl::as<pl::String>(stored.get())) {
            return s->value();
        }
    }
    // The list holds a bare file name, not a path.
    const std::string* name = getStringvalue(kSettings, listKey, {});
    // The name is placed in the main application's resource folder: "Done.wav" becomes
    // "<resources>/Done.wav". Whether the file exists is not checked.
    return mainApplicationResoucePath() + "/" + (name ? *name : std::string(kDefaultWav));
}

std::string ExternalParamManager::wavFilePathForCalibration(bool skipUser) const {
    return wavPath("CompletedWavPathCaribration", "default.wavpath.calibration", skipUser);
}
bool ExternalParamManager::setWavFilePathForCalibration(const std::string& path) const {
    // Stores the complete path, since wavPath() returns a stored text without putting the resource
    // folder in front of it.
    return setString(QVCACommonIdentifier, "CompletedWavPathCaribration", path);
}
std::string ExternalParamManager::wavFilePathForColorCheck(bool skipUser) const {
    return wavPath("CompletedWavPathColorcheck", "default.wavpath.colorcheck", skipUser);
}
bool ExternalParamManager::setWavFilePathForColorCheck(const std::string& path) const {
    return setString(QVCACommonIdentifier, "CompletedWavPathColorcheck", path);
}
std::string ExternalParamManager::wavFilePathForMeasure(bool skipUser) const {
    return wavPath("CompletedWavPathMeasure", "default.wavpath.colormeasure", skipUser);
}
bool ExternalParamManager::setWavFilePathForMeasure(const std::string& path) const {
    return setString(QVCACommonIdentifier, "CompletedWavPathMeasure", path);
}
std::string ExternalParamManager::wavFilePathForVerify(bool skipUser) const {
    return wavPath("CompletedWavPathVerify", "default.wavpath.colorverify", skipUser);
}
bool ExternalParamManager::setWavFilePathForVerify(const std::string& path) const {
    return setString(QVCACommonIdentifier, "CompletedWavPathVerify", path);
}

// The console's preference and the wizard's own choice share one value: the
// console reads and writes it in the wizard's domain.
bool ExternalParamManager::isDisplayWizardTopView() const {
    const std::string domain = app_.isConsole() ? ColorVerifyIdentifier : ownDomain();
    // With neither a stored choice nor a usable list entry the answer is true, unlike the other
    // list-backed Boolean preferences here, which start as false.
    return userBool(domain, "ShowWizardFirstView",
                    listBool(*this, "default.wizard.firstview", true), false);
}
bool ExternalParamManager::setDisplayWizardTopView(bool value) const {
    // The same choice of domain as in the getter; if the two differed, the program would not read
    // back what it has just written.
    const std::string domain = app_.isConsole() ? ColorVerifyIdentifier : ownDomain();
    return setBool(domain, "ShowWizardFirstView", value);
}

bool ExternalParamManager::isMiliUnitType(bool skipUser) const {
    if (!skipUser) {
        pl::Ref<pl::Object> stored = userValue(QVCACommonIdentifier, "UnitType");
        if (auto* s = pl::as<pl::String>(stored.get())) {
            // The comparison is exact, so a stored "MM" or an empty text matches neither word and
            // the decision falls to the locale below.
            if (s->value() == "mm") {
                return true;
            }
            if (s->value() == "inch") {
                return false;
            }
        }
    }
    // Without a usable stored choice the unit follows the default locale; both the US and the UK
    // imperial systems give false, meaning inches.
    return QLocale().measurementSystem() == QLocale::MetricSystem;
}
bool ExternalParamManager::setIsMiliUnitType(bool value) const {
    // Stored as a word rather than a Boolean, because the getter recognizes nothing but these two
    // texts.
    return setString(QVCACommonIdentifier, "UnitType", value ? "mm" : "inch");
}

// ---- own-domain values

pl::Ref<pl::Object> ExternalParamManager::splitViewLayout() const {
    // Null when no layout has been stored yet, so the caller has to be ready to use its own
    // arrangement. The object's kind is not checked here.
    return userValue(ownDomain(), "SplitViewLayout");
}
bool ExternalParamManager::setSplitViewLayout(const pl::Object& layout) const {
    return defaults::set(ownDomain(), "SplitViewLayout", layout);
}

std::string ExternalParamManager::lastSelectedPrinterName() const {
    pl::Ref<pl::Object> stored = userValue(ownDomain(), "SelectedPrinterName");
    auto* s = pl::as<pl::String>(stored.get());
    // No stored name and a name stored as empty text both come back as an empty string.
    return s ? s->value() : std::string();
}
std::string ExternalParamManager::lastSelectedPrinterSN() const {
    pl::Ref<pl::Object> stored = userValue(ownDomain(), "SelectedPrinterSN");
    auto* s = pl::as<pl::String>(stored.get());
    return s ? s->value() : std::string();
}
bool ExternalParamManager::setLastSelectedPrinterName(const std::string& name,
                                                      const std::string& serial) const {
    // Name and serial are two separate writes, and the second is made even if the first fails. A
    // result of false can therefore mean that one of them was stored and the pair no longer
    // matches.
    bool a = setString(ownDomain(), "SelectedPrinterName", name);
    bool b = setString(ownDomain(), "SelectedPrinterSN", serial);
    return a && b;
}

bool ExternalParamManager::synchronizeWithSystemPrinter() const {
    // This preference has no entry in the definition list: until the user stores a choice, it is
    // on.
    return userBool(ownDomain(), "SyncSystemPrinter", true, false);
}
bool ExternalParamManager::setSynchronizeWithSystemPrinter(bool value) const {
    return setBool(ownDomain(), "SyncSystemPrinter", value);
}

// ---- per-model values

// clang-format off
int32_t ExternalParamManager::blockNomalValue(const std::string& k) const { return intValueOf(*this, kBlockNormal, k); }
// `k` is a model key as returned by QVCATargetPrinters(). An unknown key is not an error: the
// built-in default comes back, here 2.
int32_t ExternalParamManager::blockLargeValue(const std::string& k) const { return intValueOf(*this, kBlockLarge, k); }
// By its key this limit is in pixels, while the key of the next one says mm, so the two cannot be
// compared without a conversion.
int32_t ExternalParamManager::nestJobMaxHeight(const std::string& k) const { return intValueOf(*this, kPaperLengthMax, k); }
int32_t ExternalParamManager::chartMaxHeight(const std::string& k) const { return intValueOf(*this, kChartLengthMax, k); }
int32_t ExternalParamManager::chartMargin(const std::string& k) const { return intValueOf(*this, kChartMargin, k); }
// The "Large" back margins read the "margin.long" keys and the "Normal" ones below read
// "margin.short". Each comes as a pixel and an mm entry that are listed separately, so an edit to
// one does not change the other.
int32_t ExternalParamManager::chartBackPositionLargeMargin(const std::string& k) const { return intValueOf(*this, kMarginLongPixel, k); }
int32_t ExternalParamManager::chartBackPositionLargeMiliMargin(const std::string& k) const { return intValueOf(*this, kMarginLongMm, k); }
int32_t ExternalParamManager::chartFrontAndBackNormalMargin(const std::string& k) const { return intValueOf(*this, kMarginShortPixel, k); }
int32_t ExternalParamManager::chartFrontAndBackNormalMiliMargin(const std::string& k) const { return intValueOf(*this, kMarginShortMm, k); }
int32_t ExternalParamManager::chartBackMarginThresoldValue(const std::string& k) const { return intValueOf(*this, kMarginThreshold, k); }
int32_t ExternalParamManager::chartTopMarginNormal(const std::string& k) const { return intValueOf(*this, kMarginNormalPixel, k); }
// Here "Large" stands for the "margin.safety" key, not for "margin.long" as in the back margins
// above.
int32_t ExternalParamManager::chartTopMarginLarge(const std::string& k) const { return intValueOf(*this, kMarginSafetyPixel, k); }
// Returned as a plain integer although the list writes it in hexadecimal; the default 0x7B is 123.
int32_t ExternalParamManager::PrinterModelID(const std::string& k) const { return intValueOf(*this, kModelId, k); }
int32_t ExternalParamManager::PrinterGroupID(const std::string& k) const { return intValueOf(*this, kGroupId, k); }
int32_t ExternalParamManager::dryingDefaultDuty(const std::string& k) const { return intValueOf(*this, kDryNormalDuty, k); }
int32_t ExternalParamManager::dryingDefaultPosition(const std::string& k) const { return intValueOf(*this, kDryNormalPos, k); }
int32_t ExternalParamManager::dryingDefaultTime(const std::string& k) const { return intValueOf(*this, kDryNormalTime, k); }
int32_t ExternalParamManager::dryingVentilationMax(const std::string& k) const { return intValueOf(*this, kDryVentMax, k); }
int32_t ExternalParamManager::dryingVentilationMin(const std::string& k) const { return intValueOf(*this, kDryVentMin, k); }
// The two natural drying limits use different units according to their keys, hours for the maximum
// and minutes for the minimum, so convert before comparing them.
int32_t ExternalParamManager::dryingNaturalMaxHour(const std::string& k) const { return intValueOf(*this, kDryNaturalMaxHour, k); }
int32_t ExternalParamManager::dryinggNaturalMinMinute(const std::string& k) const { return intValueOf(*this, kDryNaturalMinMinute, k); }
int32_t ExternalParamManager::colorCheckNormalSupportRollWidth(const std::string& k) const { return intValueOf(*this, kCheckNormalRoll, k); }
int32_t ExternalParamManager::colorCheckSaftySupportRollWidth(const std::string& k) const { return intValueOf(*this, kCheckSafetyRoll, k); }
int32_t ExternalParamManager::spectoroCalibNormalSupportRollWidth(const std::string& k) const { return intValueOf(*this, kCalSpNormalRoll, k); }
int32_t ExternalParamManager::spectoroCalibSaftySupportRollWidth(const std::string& k) const { return intValueOf(*this, kCalSpSafetyRoll, k); }
int32_t ExternalParamManager::msCalibSupportRollWidth(const std::string& k) const { return intValueOf(*this, kCalMsRoll, k); }
// For this calibration the list gives a minimum width and height for cut sheets in addition to the
// roll width above.
int32_t ExternalParamManager::msCalibSupportManualWidth(const std::string& k) const { return intValueOf(*this, kCalMsCutWidth, k); }
int32_t ExternalParamManager::msCalibSupportManualHeight(const std::string& k) const { return intValueOf(*this, kCalMsCutHeight, k); }
// clang-format on

// "ventilation" (or nothing) is the fan method; any other word is not.
bool ExternalParamManager::dryingDefaultMethod(const std::string& k) const {
    const std::string* v = getStringvalue(kPrinter, "drying.normal.method", k);
    // An unknown model also ends up here with a null text and so gets the fan method. The match is
    // exact, so "Ventilation" with a capital counts as another word.
    return !v || *v == "ventilation";
}

// Large drying only when a size other than "normal" is given.
bool ExternalParamManager::dryingDefaultSize(const std::string& k) const {
    const std::string* v = getStringvalue(kPrinter, "drying.normal.size", k);
    // A missing entry means normal size, the opposite of the method above, where a missing entry
    // gives true. An unrecognized word counts as large.
    return v && *v != "normal";
}

// ---- program-wide

std::vector<std::string> ExternalParamManager::localizations() const {
    // Pairs a two-letter language code with the name that is returned for it. To support another
    // language, add a row; the lookup below needs no change.
    static const struct {
        const char* prefix;
        const char* name;
    } kNames[] = {{"en", "English"}, {"ja", "Japanese"}, {"fr", "French"}, {"it", "Italian"},
                  {"de", "German"},  {"es", "Spanish"},  {"zh", "zh_CN"},  {"ko", "Korean"}};
    std::vector<std::string> out;
    // The locale lists its languages by preference, and that order is kept in the result.
    for (const QString& lang : QLocale().uiLanguages()) {
        // Keeps only the part before the first dash, so "en-US" becomes "en". Script and region
        // are lost: "zh-Hant-TW" also becomes "zh" and is answered with "zh_CN".
        QString code = lang.section(QLatin1Char('-'), 0, 0).toLower();
        for (const auto& n : kNames) {
            if (code == QLatin1String(n.prefix)) {
                // One language may appear in several forms. "fr-CA", "fr" and "en" give "French"
                // and "English", with French listed once at its first position.
                if (std::find(out.begin(), out.end(), n.name) == out.end()) {
                    out.push_back(n.name);
                }
            }
        }
    }
    // Makes sure that the caller gets at least one name, even if the user's languages are all
    // outside the table.
    if (out.empty()) {
        out.push_back("English");
    }
    return out;
}

// Gives the one resource folder that wavPath() builds on, so that the console and the other
// programs arrive at the same sound files.
std::string ExternalParamManager::mainApplicationResoucePath() const {
    if (app_.isConsole()) {
        return app_.resourcesPath();
    }
    // Another program's bundle sits two levels below the folder that holds "Resources": for a
    // bundle path of "/a/b/c/d" the result is "/a/b/Resources". Moving such a bundle to another
    // depth would break this path.
    return removeLastPathComponents(app_.bundlePath, 2) + "/Resources";
}

} // namespace orv::app
