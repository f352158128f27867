/*
 * Owns one plug-in CGATS handle and moves colour data between it and Qt lists of dictionaries.
 * Reading goes in two passes: a getter is called without storage to learn the size, then again
 * with storage, and the records are converted to dictionaries. The opposite direction is split:
 * static converters fill record arrays owned by the caller, which then go to the set methods.
 * Every plug-in call runs through the LMXCDLWRAP functions, so the plug-in must be bound before an
 * object is created and stay bound until it is destroyed.
 */
#include "ac_cgats_data_manager.h"

#include <QFile>

#include <vector>

namespace {

// 63 is binary 111111, so the six lowest bits are set, one for each colour group.
constexpr uint8_t kAllColourGroups = 63;

// Shared by both spectral converters, so that keys written by one are found by the other; 400
// gives "spect_400".
QString spectKey(uint32_t wavelength) {
    return QStringLiteral("spect_") + QString::number(wavelength);
}

// Fetches every record of one kind: count first, then the records.
template <class Record, class Getter>
std::optional<QVariantList> fetch(LMXCDL_CGATS cgats, Getter get,
                                  QVariantList (*convert)(const Record*, uint32_t)) {
    size_t count = 0;
    // Null storage makes this the size query. A failure and a count of 0 both end as nullopt, so a
    // caller never receives an empty list from here.
    if (get(cgats, nullptr, &count) != 0 || count == 0) {
        return std::nullopt;
    }
    std::vector<Record> records(count);
    if (get(cgats, records.data(), &count) != 0) {
        return std::nullopt;
    }
    return convert(records.data(), uint32_t(records.size()));
}

// Common loop of the arraytocim functions; the callable one writes a single record from a single
// dictionary.
template <class Record, class Fill>
size_t fill(const QVariantList& array, Record* out, size_t capacity, Fill one) {
    // Null storage counts as capacity 0, so nothing is written and 0 is returned. A list of 5 with
    // capacity 3 writes 3 records.
    size_t n = std::min<size_t>(size_t(array.size()), out ? capacity : 0);
    for (size_t i = 0; i < n; ++i) {
        one(array[qsizetype(i)].toMap(), out[i]);
    }
    return n;
}

} // namespace

std::unique_ptr<CGATSDataManager> CGATSDataManager::create() {
    LMXCDL_CGATS instance = LMXCDLWRAP_CreateCGATSInstance();
    if (!instance) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it and new is used here. The
    // object takes over the handle.
    return std::unique_ptr<CGATSDataManager>(new CGATSDataManager(instance));
}

// The only place the handle is released; copying is deleted so that two objects cannot release the
// same one.
CGATSDataManager::~CGATSDataManager() {
    LMXCDLWRAP_DeleteCGATSInstance(cgatsInstance_);
}

LMXCDL_RESULT CGATSDataManager::readFile(const QString& path) {
    // encodeName returns a temporary QByteArray, which lives until the end of the full expression.
    // The pointer is therefore valid during the call, but must not be kept in a variable.
    return LMXCDLWRAP_ReadCGATS(cgatsInstance_, QFile::encodeName(path).constData(),
                                kAllColourGroups);
}

LMXCDL_RESULT CGATSDataManager::writeCGATS(const QString& path) {
    return LMXCDLWRAP_WriteCGATS(cgatsInstance_, QFile::encodeName(path).constData());
}

LMXCDL_RESULT CGATSDataManager::writeText(const QString& path, LMXCDL_FileType type) {
    return LMXCDLWRAP_WriteText(cgatsInstance_, QFile::encodeName(path).constData(), type);
}

// RGB is fetched first and CMYK only if that gives nothing, whether through an error or for lack
// of records. A file holding both kinds is reported as RGB.
std::optional<QVariantMap> CGATSDataManager::dataDict() const {
    QString space = QStringLiteral("RGB");
    std::optional<QVariantList> data = RGBDataArray();
    if (!data) {
        space = QStringLiteral("CMYK");
        data = CMYKDataArray();
    }
    if (!data) {
        return std::nullopt;
    }
    return QVariantMap{{QStringLiteral("COLORSPACE"), space}, {QStringLiteral("DataArray"), *data}};
}

std::optional<QVariantList> CGATSDataManager::RGBDataArray() const {
    return fetch<cdlRGB>(cgatsInstance_, LMXCDLWRAP_GetRGB, &cimRGBtoArray);
}

std::optional<QVariantList> CGATSDataManager::CMYKDataArray() const {
    return fetch<cdlCMYK>(cgatsInstance_, LMXCDLWRAP_GetCMYK, &cimCMYKtoArray);
}

std::optional<QVariantList> CGATSDataManager::LABDataArray() const {
    return fetch<cdlCIELab>(cgatsInstance_, LMXCDLWRAP_GetLAB, &cimLABtoArray);
}

std::optional<QVariantList> CGATSDataManager::XYZDataArray() const {
    return fetch<cdlCIEXYZ>(cgatsInstance_, LMXCDLWRAP_GetXYZ, &cimXYZtoArray);
}

std::optional<QVariantList>
CGATSDataManager::SpectroRefDataArray(uint16_t* startnm, uint16_t* endnm, uint16_t* stepnm) const {
    size_t count = 0;
    uint16_t waves = 0;
    // The size query yields two sizes, records and values per record, and both are needed to build
    // the storage.
    if (LMXCDLWRAP_GetSpectroRef(cgatsInstance_, nullptr, &count, &waves) != 0 || count == 0 ||
        waves == 0) {
        return std::nullopt;
    }
    // One row of values per record. The rows must outlive both the second call and the conversion,
    // because the records only point into them.
    std::vector<std::vector<double>> values(count, std::vector<double>(waves, 0.0));
    std::vector<cdlSPECTRO_REF> records(count);
    for (size_t i = 0; i < count; ++i) {
        // The pointers have to be set before the second call; the rows are not resized afterwards,
        // so they stay valid.
        records[i].values = values[i].data();
    }
    LMXCDL_RESULT rc = LMXCDLWRAP_GetSpectroRef(cgatsInstance_, records.data(), &count, &waves);
    std::optional<QVariantList> out;
    if (rc == 0) {
        out = cimSpectrotoArray(records.data(), uint32_t(count), waves);
    }
    // Written only if all three pointers are given, and set to 0 when the second call fails. The
    // early return above leaves them untouched. Reading records[0] is possible because the count
    // was not 0.
    if (startnm && endnm && stepnm) {
        *startnm = rc == 0 ? records[0].start : 0;
        *endnm = rc == 0 ? records[0].end : 0;
        *stepnm = rc == 0 ? records[0].step : 0;
    }
    return out;
}

LMXCDL_RESULT CGATSDataManager::setRGB(const cdlRGB* records, uint32_t count) {
    return LMXCDLWRAP_SetRGB(cgatsInstance_, records, count);
}

LMXCDL_RESULT CGATSDataManager::setLAB(const cdlCIELab* records, uint32_t count) {
    return LMXCDLWRAP_SetLAB(cgatsInstance_, records, count);
}

LMXCDL_RESULT CGATSDataManager::setXYZ(const cdlCIEXYZ* records, uint32_t count) {
    return LMXCDLWRAP_SetXYZ(cgatsInstance_, records, count);
}

LMXCDL_RESULT CGATSDataManager::setSpectroRef(const cdlSPECTRO_REF* records, uint32_t count) {
    return LMXCDLWRAP_SetSpectroRef(cgatsInstance_, records, count);
}

LMXCDL_RESULT CGATSDataManager::setSensorInfo(cdlSensorInfo info) {
    return LMXCDLWRAP_SetSensorInfo(cgatsInstance_, info);
}

// Raw access without conversion: the caller does the size query and provides the storage,
// including the values array of each record.
LMXCDL_RESULT CGATSDataManager::SpectroStructData(cdlSPECTRO_REF* records, size_t* count,
                                                  uint16_t* waveCount) const {
    return LMXCDLWRAP_GetSpectroRef(cgatsInstance_, records, count, waveCount);
}

LMXCDL_RESULT CGATSDataManager::LABStructData(cdlCIELab* records, size_t* count) const {
    return LMXCDLWRAP_GetLAB(cgatsInstance_, records, count);
}

QVariantList CGATSDataManager::cimRGBtoArray(const cdlRGB* records, uint32_t count) {
    QVariantList out;
    // Null records end the loop at once and give an empty list, whatever the count says.
    for (uint32_t i = 0; records && i < count; ++i) {
        out.append(QVariantMap{{"r", records[i].R}, {"g", records[i].G}, {"b", records[i].B}});
    }
    return out;
}

QVariantList CGATSDataManager::cimCMYKtoArray(const cdlCMYK* records, uint32_t count) {
    QVariantList out;
    for (uint32_t i = 0; records && i < count; ++i) {
        out.append(QVariantMap{
            {"c", records[i].C}, {"m", records[i].M}, {"y", records[i].Y}, {"k", records[i].K}});
    }
    return out;
}

QVariantList CGATSDataManager::cimLABtoArray(const cdlCIELab* records, uint32_t count) {
    QVariantList out;
    for (uint32_t i = 0; records && i < count; ++i) {
        out.append(QVariantMap{{"l", records[i].L}, {"a", records[i].a}, {"b", records[i].b}});
    }
    return out;
}

QVariantList CGATSDataManager::cimXYZtoArray(const cdlCIEXYZ* records, uint32_t count) {
    QVariantList out;
    for (uint32_t i = 0; records && i < count; ++i) {
        out.append(QVariantMap{{"x", records[i].X}, {"y", records[i].Y}, {"z", records[i].Z}});
    }
    return out;
}

QVariantList CGATSDataManager::cimSpectrotoArray(const cdlSPECTRO_REF* records, uint32_t count,
                                                 uint16_t waveCount) {
    QVariantList out;
    if (!records || count == 0) {
        return out;
    }
    // The wavelengths of the first record name the values of every record.
    const uint16_t start = records[0].start, end = records[0].end, step = records[0].step;
    for (uint32_t i = 0; i < count; ++i) {
        QVariantMap d;
        // Without wavelengths the dictionary stays empty but is still appended, so the list keeps
        // one entry per record.
        if (waveCount > 0) {
            d.insert("startnm", start);
            d.insert("endnm", end);
            d.insert("stepnm", step);
            // A record without a values array keeps its three range keys and gets no spect_ keys.
            for (uint32_t j = 0; j < waveCount && records[i].values; ++j) {
                // With start 380 and step 10, index 2 is stored under "spect_400".
                d.insert(spectKey(uint32_t(start) + j * step), records[i].values[j]);
            }
        }
        out.append(d);
    }
    return out;
}

size_t CGATSDataManager::arraytocimRGB(const QVariantList& array, cdlRGB* out, size_t capacity) {
    return fill(array, out, capacity, [](const QVariantMap& d, cdlRGB& r) {
        // The whole record is assigned, so nothing of its former content remains.
        r = {d.value("r").toDouble(), d.value("g").toDouble(), d.value("b").toDouble()};
    });
}

size_t CGATSDataManager::arraytocimCMYK(const QVariantList& array, cdlCMYK* out, size_t capacity) {
    return fill(array, out, capacity, [](const QVariantMap& d, cdlCMYK& r) {
        r = {d.value("c").toDouble(), d.value("m").toDouble(), d.value("y").toDouble(),
             d.value("k").toDouble()};
    });
}

size_t CGATSDataManager::arraytocimLAB(const QVariantList& array, cdlCIELab* out, size_t capacity) {
    return fill(array, out, capacity, [](const QVariantMap& d, cdlCIELab& r) {
        r = {d.value("l").toDouble(), d.value("a").toDouble(), d.value("b").toDouble()};
    });
}

size_t CGATSDataManager::arraytocimXYZ(const QVariantList& array, cdlCIEXYZ* out, size_t capacity) {
    return fill(array, out, capacity, [](const QVariantMap& d, cdlCIEXYZ& r) {
        r = {d.value("x").toDouble(), d.value("y").toDouble(), d.value("z").toDouble()};
    });
}

// Each record's values pointer must be set by the caller beforehand. The range fields are
// overwritten in any case, even when no values follow.
size_t CGATSDataManager::arraytocimSpectro(const QVariantList& array, cdlSPECTRO_REF* out,
                                           size_t capacity, uint16_t valueCapacity) {
    return fill(array, out, capacity, [valueCapacity](const QVariantMap& d, cdlSPECTRO_REF& r) {
        r.start = uint16_t(d.value("startnm").toUInt());
        r.end = uint16_t(d.value("endnm").toUInt());
        r.step = uint16_t(d.value("stepnm").toUInt());
        // A step of 0 names no wavelengths: the record gets no values.
        if (r.step == 0 || r.end < r.start || !r.values) {
            return;
        }
        // Both ends count: 380 to 730 in steps of 10 gives 350 / 10 + 1 = 36 values. With a
        // valueCapacity of 31 the last one read is 380 + 30 * 10 = 680.
        auto n = uint16_t((r.end - r.start) / r.step + 1);
        n = std::min(n, valueCapacity);
        for (uint32_t j = 0; j < n; ++j) {
            r.values[j] = d.value(spectKey(uint32_t(r.start) + j * r.step)).toDouble();
        }
    });
}
