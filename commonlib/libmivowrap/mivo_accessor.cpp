// The wizard's media-information accessor.

#include "mivo_accessor.h"

#include "ac_param_manager.h"

#include <QFileInfo>

namespace orv::mivo {

// Gives the wizard media information through at most one wrapper, which setModelAndList() creates
// for a model, list folder and set of media ids. The queries forward to that wrapper and drop its
// error code. Without a wrapper they answer nothing, false or a null text, so a caller cannot tell
// a missing wrapper from a failed query. The interface language is chosen once, when the wrapper
// is created.
QVariantMap MivoAccessor::MivoLang() {
    // The numbers are positions in kLangCodes in mivo_env.cpp and must stay in step with it:
    // "zh_CN" gives 6, which selects the codes "SC" and "CN" there.
    static const struct {
        const char* name;
        int lang;
    } kMivoLangArray[] = {{"English", 0}, {"Japanese", 1}, {"French", 2}, {"Italian", 3},
                          {"German", 4},  {"Spanish", 5},  {"zh_CN", 6},  {"Korean", 7}};
    QVariantMap map;
    for (const auto& row : kMivoLangArray) {
        map.insert(row.name, row.lang);
    }
    return map;
}

bool MivoAccessor::setModelAndList(const QString& model, const QString& plistPath,
                                   const QVariantList* medialist) {
    // isNull() stops only null texts. An empty but non-null model passes and is left to
    // initWithModel().
    if (model.isNull() || plistPath.isNull() || !medialist) {
        return false;
    }
    // Checked before the reset below, so a wrong folder does not cost the caller the working
    // wrapper.
    if (!QFileInfo(plistPath).isDir()) {
        return false;
    }
    // The list folder is process-wide: the old wrapper goes before the new
    // one sets it.
    libmivo_.reset();
    std::vector<std::string> preferred = app::ExternalParamManager().localizations();
    int lang = 0;
    if (!preferred.empty()) {
        // Only the first preference counts, and a name outside the table gives 0, English:
        // "German" first gives 4, while an unlisted name followed by "German" still gives 0.
        lang = MivoLang().value(QString::fromStdString(preferred.front()), 0).toInt();
    }
    // From here on the old wrapper is gone, so a null result leaves the accessor without one.
    libmivo_ = libmivowrap_m::initWithModel(model, plistPath, lang, 0, *medialist);
    return libmivo_ != nullptr;
}

MivoList MivoAccessor::MediaTypes() {
    int error = 0;
    return libmivo_ ? libmivo_->mediatypes(&error) : std::nullopt;
}

MivoList MivoAccessor::MediaTypesForTlq() {
    int error = 0;
    return libmivo_ ? libmivo_->mediatypesFortlq(&error) : std::nullopt;
}

// Without a wrapper *defaultidx is not written, so it means something only when a list comes back.
MivoList MivoAccessor::OptimizeMode(uint16_t mediaId, uint16_t* defaultidx) {
    int error = 0;
    return libmivo_ ? libmivo_->optimizeMode(mediaId, defaultidx, &error) : std::nullopt;
}

MivoList MivoAccessor::MediaResolution(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx) {
    int error = 0;
    return libmivo_ ? libmivo_->mediaResolution(mediaId, optID, defaultidx, &error) : std::nullopt;
}

MivoList MivoAccessor::MediaResolutionWithDatabit(uint16_t mediaId, uint16_t optID,
                                                  uint16_t* defaultidx) {
    int error = 0;
    return libmivo_ ? libmivo_->mediaResolutionWithDatabit(mediaId, optID, defaultidx, &error)
                    : std::nullopt;
}

bool MivoAccessor::MediaSupportMaxPass(uint16_t mediaId, uint16_t optID, uint16_t metID) {
    int error = 0;
    return libmivo_ && libmivo_->mediaSupportMaxPass(mediaId, optID, metID, &error);
}

bool MivoAccessor::MediaSupportHighest(uint16_t mediaId, uint16_t optID, uint16_t metID) {
    int error = 0;
    return libmivo_ && libmivo_->mediaSupportHighest(mediaId, optID, metID, &error);
}

QString MivoAccessor::MediaSupportICC(uint16_t mediaId, uint16_t optID, uint16_t metID,
                                      bool isMaxPass) {
    if (!libmivo_) {
        return QString();
    }
    int error = 0;
    QString path;
    bool yes = libmivo_->mediaSupportIcc(mediaId, optID, metID, isMaxPass, &path, &error);
    // The wrapper writes to path whatever the answer is, so the text is handed out only with a yes
    // and code 0. Otherwise callers get a null text, which they can test with isNull().
    return (yes && error == kMivoOk) ? path : QString();
}

MivoList MivoAccessor::Tray(uint16_t mediaId, uint16_t* defaultidx) {
    int error = 0;
    return libmivo_ ? libmivo_->supportedTray(mediaId, defaultidx, &error) : std::nullopt;
}

MivoList MivoAccessor::RollWidth() {
    int error = 0;
    return libmivo_ ? libmivo_->supportRollWidth(&error) : std::nullopt;
}

MivoList MivoAccessor::PaperSize() {
    int error = 0;
    return libmivo_ ? libmivo_->supportPaperSize(&error) : std::nullopt;
}

// The values stay as they were without a wrapper or when the query fails, and nothing reports it.
// Callers should set them beforehand.
void MivoAccessor::Offset(uint32_t* x, uint32_t* y) {
    if (!libmivo_ || !x || !y) {
        return;
    }
    int error = 0;
    libmivo_->offset(x, y, &error);
}

void MivoAccessor::MinLength(uint32_t* length) {
    if (!libmivo_ || !length) {
        return;
    }
    int error = 0;
    libmivo_->minLength(length, &error);
}

} // namespace orv::mivo
