// One CGATS instance of the colour data plug-in, wrapped for the
// applications: files in and out, and colour records converted to and from
// lists of dictionaries with short keys ("r", "g", "b", "l", "a", ...,
// "startnm", "spect_400", ...).
#pragma once

#include "ac_cdl_loader.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class CGATSDataManager {
public:
    // Null when the plug-in is not bound or cannot make an instance.
    static std::unique_ptr<CGATSDataManager> create();
    ~CGATSDataManager();
    CGATSDataManager(const CGATSDataManager&) = delete;
    CGATSDataManager& operator=(const CGATSDataManager&) = delete;

    // Reads a CGATS or text file, all six colour groups.
    LMXCDL_RESULT readFile(const QString& path);
    LMXCDL_RESULT writeCGATS(const QString& path);
    // 0 comma-separated, 1 tab-separated.
    LMXCDL_RESULT writeText(const QString& path, LMXCDL_FileType type);

    // {"COLORSPACE": "RGB"|"CMYK", "DataArray": [...]}: RGB when there are
    // RGB records, else CMYK; nothing when neither.
    std::optional<QVariantMap> dataDict() const;
    std::optional<QVariantList> RGBDataArray() const;
    std::optional<QVariantList> CMYKDataArray() const;
    std::optional<QVariantList> LABDataArray() const;
    std::optional<QVariantList> XYZDataArray() const;
    // The first record's start, end and step go to the three outputs.
    std::optional<QVariantList> SpectroRefDataArray(uint16_t* startnm, uint16_t* endnm,
                                                    uint16_t* stepnm) const;

    LMXCDL_RESULT setRGB(const cdlRGB* records, uint32_t count);
    LMXCDL_RESULT setLAB(const cdlCIELab* records, uint32_t count);
    LMXCDL_RESULT setXYZ(const cdlCIEXYZ* records, uint32_t count);
    LMXCDL_RESULT setSpectroRef(const cdlSPECTRO_REF* records, uint32_t count);
    LMXCDL_RESULT setSensorInfo(cdlSensorInfo info);
    LMXCDL_RESULT SpectroStructData(cdlSPECTRO_REF* records, size_t* count,
                                    uint16_t* waveCount) const;
    LMXCDL_RESULT LABStructData(cdlCIELab* records, size_t* count) const;

    // Records -> dictionaries.
    static QVariantList cimRGBtoArray(const cdlRGB* records, uint32_t count);
    static QVariantList cimCMYKtoArray(const cdlCMYK* records, uint32_t count);
    static QVariantList cimLABtoArray(const cdlCIELab* records, uint32_t count);
    static QVariantList cimXYZtoArray(const cdlCIEXYZ* records, uint32_t count);
    static QVariantList cimSpectrotoArray(const cdlSPECTRO_REF* records, uint32_t count,
                                          uint16_t waveCount);

    // Dictionaries -> records. At most `capacity` records are written (and at
    // most `valueCapacity` values into each spectral record), so a list
    // longer than the caller's storage is never copied past it; a missing
    // key reads as 0. Returns the number of records written.
    static size_t arraytocimRGB(const QVariantList& array, cdlRGB* out, size_t capacity);
    static size_t arraytocimCMYK(const QVariantList& array, cdlCMYK* out, size_t capacity);
    static size_t arraytocimLAB(const QVariantList& array, cdlCIELab* out, size_t capacity);
    static size_t arraytocimXYZ(const QVariantList& array, cdlCIEXYZ* out, size_t capacity);
    static size_t arraytocimSpectro(const QVariantList& array, cdlSPECTRO_REF* out, size_t capacity,
                                    uint16_t valueCapacity);

private:
    explicit CGATSDataManager(LMXCDL_CGATS instance) : cgatsInstance_(instance) {}
    LMXCDL_CGATS cgatsInstance_;
};
