// The object facade over the media wrapper: lists as arrays of dictionaries
// with decoded names, default positions, failures printed to standard output
// and returned through out-parameters.
#pragma once

#include "mivo.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace orv::mivo {

// An array of media-information dictionaries, or nothing ("nil") on failure.
using MivoList = std::optional<QVariantList>;

class libmivowrap_m {
public:
    // Sets the process-wide list folder and builds the model's media data.
    // Null (after "mivo err" or "mivo.init() Error:<code>" on standard output)
    // when the media-id array is empty or the wrapper fails. `type` is unused.
    static std::unique_ptr<libmivowrap_m> initWithModel(const QString& model,
                                                        const QString& plistDirPath, int lang,
                                                        int type, const QVariantList& list);
    // Releases the process-wide list folder, unless a newer wrapper has set
    // it since.
    ~libmivowrap_m();
    libmivowrap_m(const libmivowrap_m&) = delete;
    libmivowrap_m& operator=(const libmivowrap_m&) = delete;

    MivoList mediatypes(int* error);
    MivoList mediatypesFortlq(int* error);
    MivoList optimizeMode(uint16_t mediaId, uint16_t* defaultidx, int* error);
    MivoList mediaResolution(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx, int* error);
    MivoList mediaResolutionWithDatabit(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx,
                                        int* error);
    bool mediaSupportHighest(uint16_t mediaId, uint16_t optID, uint16_t metID, int* error);
    bool mediaSupportMaxPass(uint16_t mediaId, uint16_t optID, uint16_t metID, int* error);
    // `iccFilePath` always receives the profile's name or an empty text.
    bool mediaSupportIcc(uint16_t mediaId, uint16_t optID, uint16_t metID, bool isMaxPass,
                         QString* iccFilePath, int* error);
    MivoList supportedTray(uint16_t mediaId, uint16_t* defaultidx, int* error);
    MivoList supportRollWidth(int* error);
    MivoList supportPaperSize(int* error);
    // Write the values when the wrapper succeeds and the code always; silent.
    void offset(uint32_t* x, uint32_t* y, int* error);
    void minLength(uint32_t* length, int* error);

    // The process-wide list folder.
    static QString plistDirPath();

    int lang() const { return lang_; }
    int mivotype() const { return mivotype_; }

private:
    libmivowrap_m() = default;
    MivoList media(bool forTlq, int* error);
    MivoList resolutions(uint16_t mediaId, uint16_t optID, uint16_t* defaultidx, bool databit,
                         int* error);
    // The code page of the library's media names for this model and language.
    const char* mediaNameCodePage() const;

    std::unique_ptr<c_mivo> cmivo_;
    int lang_ = 0;
    int mivotype_ = 0;
    // Which setting of the process-wide list folder is this wrapper's.
    uint64_t folderGeneration_ = 0;
};

// Decodes `bytes` from `codePage` ("UTF-8" or an iconv name) into UTF-8;
// false when they are not valid text in it.
bool decode_name(const std::string& bytes, const char* codePage, QString* out);

} // namespace orv::mivo
