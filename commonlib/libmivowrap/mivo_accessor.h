// What the wizard holds to reach the media information of the selected
// printer model: one wrapper at a time, answers without error codes.
#pragma once

#include "libmivowrap_m.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace orv::mivo {

class MivoAccessor {
public:
    MivoAccessor() = default;
    ~MivoAccessor() = default;
    MivoAccessor(const MivoAccessor&) = delete;
    MivoAccessor& operator=(const MivoAccessor&) = delete;

    // Localisation name -> mivo_lang.
    static QVariantMap MivoLang();

    // Replaces the wrapper with one for `model`, the list folder `plistPath`
    // and the printer's media ids. A null argument or a missing folder
    // answers no and keeps the old wrapper; a failing wrapper leaves none.
    bool setModelAndList(const QString& model, const QString& plistPath,
                         const QVariantList* medialist);

    MivoList MediaTypes();
    MivoList MediaTypesForTlq();
    MivoList OptimizeMode(uint16_t mediaId, uint16_t* defaultidx);
    MivoList MediaResolution(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx);
    MivoList MediaResolutionWithDatabit(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx);
    bool MediaSupportMaxPass(uint16_t mediaId, uint16_t optID, uint16_t metID);
    bool MediaSupportHighest(uint16_t mediaId, uint16_t optID, uint16_t metID);
    // The profile's name when there is one, else a null text.
    QString MediaSupportICC(uint16_t mediaId, uint16_t optID, uint16_t metID, bool isMaxPass);
    MivoList Tray(uint16_t mediaId, uint16_t* defaultidx);
    MivoList RollWidth();
    MivoList PaperSize();
    void Offset(uint32_t* x, uint32_t* y);
    void MinLength(uint32_t* length);

    bool hasWrapper() const { return libmivo_ != nullptr; }

private:
    std::unique_ptr<libmivowrap_m> libmivo_;
};

} // namespace orv::mivo
