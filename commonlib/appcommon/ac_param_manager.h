// The settings manager: every tuning value and user preference of the three
// programs, each with a built-in default that the definition property lists
// of the wizard's resources can override and, for preferences, a user value
// in the program's own or the shared defaults domain.
//
// Make one for each use and drop it afterwards: it reads both definition
// lists when made and the user values on every call, so changes are seen by
// the next instance. Nothing here ever fails; anything missing or malformed
// gives the built-in default.
#pragma once

#include "ac_app_context.h"
#include "plist/pl_value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::app {

class ExternalParamManager {
public:
    // Sections of the definition lists, by source number.
    enum Source { kGroup = 1, kLabel = 2, kSettings = 3, kPrinter = 6 };

    // Reads the definition lists of the running program.
    ExternalParamManager();
    // Reads the definition lists as the program described by `app` sees them.
    explicit ExternalParamManager(const AppContext& app);

    // Common list, "Label".
    int32_t labelWidth() const;
    int32_t labelFontSize() const;
    int32_t labelLineWidth() const;
    int32_t labelSectionHeight() const;
    int32_t labelSectionWidth() const;

    // Common list, "Settings".
    int32_t supportChartCountMax() const;
    int32_t custumMediaMaxHeight_inch() const;
    int32_t custumMediaMaxHeight_mm() const;
    int32_t custumMediaMinHeight_inch() const;
    int32_t custumMediaMinHeight_mm() const;
    int32_t custumMediaMaxWidht_inch() const;
    int32_t custumMediaMaxWidht_mm() const;
    int32_t custumMediaMinWidht_inch() const;
    int32_t custumMediaMinWidht_mm() const;
    int32_t deltaEThresoldMin() const;
    int32_t deltaEThresoldMax() const;
    int32_t dryingFunMaxTimeMax() const;
    int32_t dryingFunMaxTimeMin() const;
    int32_t jobSendRetryCount() const;
    int32_t jobSendOneTimeSize() const;
    // Microseconds (the list holds milliseconds).
    int32_t jobSendSleepTime() const;
    int32_t taskFavoriteMaxPerModel() const;
    int32_t taskHistoryMaxPerPrinter() const;
    int32_t taskProcessMaxLaunch() const;
    int32_t taskWizardMaxLaunch() const;
    int32_t pingTimeOutForIPv4() const;
    int32_t pingTimeOutForIPv6() const;
    int32_t bonjourResolveTimeOut() const;
    int32_t calibrationCompletionTimeOut() const;
    int32_t managementPrinterMax() const;

    // Common list, "Group": the group index of a printer name, 0 when absent.
    int32_t printerGroupIndexFromPrinterName(const std::string& printerName) const;
    // Keys of the printer list's "PRINTERS" section; empty when it is missing.
    std::vector<std::string> QVCATargetPrinters() const;

    // Preferences: user value (unless `skipUser`), then list value, then default.
    int32_t custumSizeHeight(bool skipUser) const;
    bool setCustumSizeHeight(int32_t value) const;
    int32_t custumSizeWidth(bool skipUser) const;
    bool setCustumSizeWidth(int32_t value) const;
    bool isAutoCloseForTlqCheck() const;
    bool setAutoCloseForTlqCheck(bool value) const;
    bool isAutoCloseForTlqCalibration() const;
    bool setAutoCloseForTlqCalibration(bool value) const;
    bool isCompleateNotifyForCalibration(bool skipUser) const;
    bool setIsCompleateNotifyForCalibration(bool value) const;
    bool isCompleateNotifyForColorCheck(bool skipUser) const;
    bool setIsCompleateNotifyForColorCheck(bool value) const;
    bool isCompleateNotifyForMeasure(bool skipUser) const;
    bool setIsCompleateNotifyForMeasure(bool value) const;
    bool isCompleateNotifyForVerify(bool skipUser) const;
    bool setIsCompleateNotifyForVerify(bool value) const;
    int32_t dryingFunMaxTime(bool skipUser) const;
    bool setDryingFunMaxTime(int32_t value) const;
    std::string wavFilePathForCalibration(bool skipUser) const;
    bool setWavFilePathForCalibration(const std::string& path) const;
    std::string wavFilePathForColorCheck(bool skipUser) const;
    bool setWavFilePathForColorCheck(const std::string& path) const;
    std::string wavFilePathForMeasure(bool skipUser) const;
    bool setWavFilePathForMeasure(const std::string& path) const;
    std::string wavFilePathForVerify(bool skipUser) const;
    bool setWavFilePathForVerify(const std::string& path) const;
    bool isDisplayWizardTopView() const;
    bool setDisplayWizardTopView(bool value) const;
    bool isMiliUnitType(bool skipUser) const;
    bool setIsMiliUnitType(bool value) const;

    // User values of the program's own domain.
    pl::Ref<pl::Object> splitViewLayout() const;
    bool setSplitViewLayout(const pl::Object& layout) const;
    std::string lastSelectedPrinterName() const; // empty when never set
    std::string lastSelectedPrinterSN() const;   // empty when never set
    bool setLastSelectedPrinterName(const std::string& name, const std::string& serial) const;
    bool synchronizeWithSystemPrinter() const;
    bool setSynchronizeWithSystemPrinter(bool value) const;

    // Printer list, the "PRINTERS" entry of `printerKey` (a short model name).
    int32_t blockNomalValue(const std::string& printerKey) const;
    int32_t blockLargeValue(const std::string& printerKey) const;
    int32_t nestJobMaxHeight(const std::string& printerKey) const;
    int32_t chartMaxHeight(const std::string& printerKey) const;
    int32_t chartMargin(const std::string& printerKey) const;
    int32_t chartBackPositionLargeMargin(const std::string& printerKey) const;
    int32_t chartBackPositionLargeMiliMargin(const std::string& printerKey) const;
    int32_t chartFrontAndBackNormalMargin(const std::string& printerKey) const;
    int32_t chartFrontAndBackNormalMiliMargin(const std::string& printerKey) const;
    int32_t chartBackMarginThresoldValue(const std::string& printerKey) const;
    int32_t chartTopMarginNormal(const std::string& printerKey) const;
    int32_t chartTopMarginLarge(const std::string& printerKey) const;
    int32_t PrinterModelID(const std::string& printerKey) const;
    int32_t PrinterGroupID(const std::string& printerKey) const;
    int32_t dryingDefaultDuty(const std::string& printerKey) const;
    bool dryingDefaultMethod(const std::string& printerKey) const;
    int32_t dryingDefaultPosition(const std::string& printerKey) const;
    bool dryingDefaultSize(const std::string& printerKey) const;
    int32_t dryingDefaultTime(const std::string& printerKey) const;
    int32_t dryingVentilationMax(const std::string& printerKey) const;
    int32_t dryingVentilationMin(const std::string& printerKey) const;
    int32_t dryingNaturalMaxHour(const std::string& printerKey) const;
    int32_t dryinggNaturalMinMinute(const std::string& printerKey) const;
    int32_t colorCheckNormalSupportRollWidth(const std::string& printerKey) const;
    int32_t colorCheckSaftySupportRollWidth(const std::string& printerKey) const;
    int32_t spectoroCalibNormalSupportRollWidth(const std::string& printerKey) const;
    int32_t spectoroCalibSaftySupportRollWidth(const std::string& printerKey) const;
    int32_t msCalibSupportRollWidth(const std::string& printerKey) const;
    int32_t msCalibSupportManualWidth(const std::string& printerKey) const;
    int32_t msCalibSupportManualHeight(const std::string& printerKey) const;

    // The program's preferred localisations as language names ("English",
    // "Japanese", "French", "Italian", "German", "Spanish", "zh_CN",
    // "Korean"), best first; "English" when none of the user's languages fits.
    std::vector<std::string> localizations() const;
    // The console's resources folder, as seen from any of the three programs.
    std::string mainApplicationResoucePath() const;

    // Internal readers, public for the modules that read their own sections.
    // The section of `source` (for kPrinter the entry of `prnKeyName`); null
    // when missing.
    const pl::Dictionary* getDictionaryWithType(int source, const std::string& prnKeyName) const;
    // The text under `key`; null when missing or not text.
    const std::string* getStringvalue(int source, const std::string& key,
                                      const std::string& prnKeyName) const;
    // A whole decimal 32-bit integer; *err set when missing or malformed.
    int32_t getIntValue(int source, const std::string& key, const std::string& prnKeyName,
                        bool* err) const;
    // A whole hexadecimal integer ("0x" optional); *err as above.
    int32_t getIntValueConvertHex(int source, const std::string& key, const std::string& prnKeyName,
                                  bool* err) const;
    // "0" or "1"; *err set for anything else.
    bool getBoolvalueWithInt(int source, const std::string& key, const std::string& prnKeyName,
                             bool* err) const;
    // The printer definition list, for readers of its other sections; may be null.
    const pl::Dictionary* printerParamDict() const { return printerParamDict_.get(); }
    // The own defaults domain's name.
    std::string ownDomain() const;

private:
    pl::Ref<pl::Object> userValue(const std::string& domain, const char* key) const;
    int32_t userInt(const std::string& domain, const char* key, int32_t listValue,
                    bool skipUser) const;
    bool userBool(const std::string& domain, const char* key, bool listValue, bool skipUser) const;
    std::string wavPath(const char* userKey, const char* listKey, bool skipUser) const;

    AppContext app_;
    pl::Ref<pl::Dictionary> commonParamDict_;
    pl::Ref<pl::Dictionary> printerParamDict_;
};

} // namespace orv::app
