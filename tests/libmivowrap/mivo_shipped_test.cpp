// Every shipped printer model answers every media query, from the lists laid
// out in the wizard's resources and the shipped media-information files.

#include "libmivowrap_m.h"
#include "plist/pl_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace orv::mivo;
namespace fs = std::filesystem;

namespace {

// Runs each shipped model through the wrapper in both languages and expects a usable answer to
// every query made. The two paths held here drive it: the wizard's resources name the models and
// their media files, and the maker root is where the wrapper finds those files. The test derives a
// printer's media types from the same file the wrapper will read, so nothing is filtered out. It
// then walks medium, mode and method in nested loops, because each query takes the ids that the
// previous one answered.
struct Shipped {
    std::string resources;
    std::string makerRoot;
};

// Builds paths and a fresh maker folder; the property lists themselves are read later by the
// callers. The suite location comes from the environment, and the null check matters because
// building a std::string from a null pointer is undefined.
Shipped layOut() {
    Shipped s;
    const char* suite = std::getenv("ORVANE_SUITE_DIR");
    s.resources = std::string(suite ? suite : "") +
                  "/Consolva.app/Contents/Wizmora/Wizmora.app/Contents/Resources";
    s.makerRoot = orv::test::makeTempDir("maker");
    fs::create_directories(s.makerRoot + "/VOLQ");
    // A link rather than a copy, so the test reads the shipped data itself under the
    // VOLQ/Frameworks layout. The parent folder has to exist before the link can be made in it.
    fs::create_directory_symlink(orv::test::sourceDir() + "/standins/mivoapi2/data",
                                 s.makerRoot + "/VOLQ/Frameworks");
    return s;
}

// Model -> media-information file, from the three family sections.
std::vector<std::pair<std::string, std::string>> shippedModels(const std::string& resources) {
    std::vector<std::pair<std::string, std::string>> models;
    auto root = orv::pl::readFile(resources + "/dqraqvcp.plist");
    const auto* dict = orv::pl::as<orv::pl::Dictionary>(root.get());
    for (const char* sec : {"MIVO F3", "MIVO F32", "MIVO F3S2"}) {
        const auto* d = dict ? orv::pl::as<orv::pl::Dictionary>(dict->get(sec)) : nullptr;
        // An absent section falls back to a value-initialised empty range, so the loop body is
        // skipped instead of dereferencing null. Entries whose value is not a string are left out
        // too.
        for (const auto& [model, file] : d ? d->items() : decltype(d->items()){}) {
            if (const auto* f = orv::pl::as<orv::pl::String>(file.get())) {
                models.emplace_back(model, f->value());
            }
        }
    }
    return models;
}

// The media types a printer of this model reports: every medium's type.
QVariantList mediaTypesOf(const std::string& mediaFile) {
    // The type is the upper half of the 32-bit HrmpID: 0x00110005 gives 0x0011, which is 17. Media
    // without an integer HrmpID add nothing.
    QVariantList ids;
    auto root = orv::pl::readFile(mediaFile);
    const auto* dict = orv::pl::as<orv::pl::Dictionary>(root.get());
    const auto* media = dict ? orv::pl::as<orv::pl::Array>(dict->get("Media")) : nullptr;
    for (const auto& m : media ? media->items() : decltype(media->items()){}) {
        const auto* d = orv::pl::as<orv::pl::Dictionary>(m.get());
        const auto* hrmp = d ? orv::pl::as<orv::pl::Integer>(d->get("HrmpID")) : nullptr;
        if (hrmp) {
            ids.append(int(hrmp->value() >> 16));
        }
    }
    return ids;
}

// "FALSE" is the text the wrapper lists when a name is missing, so it counts as a failure here
// just like an empty one.
void expectNamed(const QVariantList& list, const char* key) {
    EXPECT_FALSE(list.isEmpty()) << key;
    for (const QVariant& v : list) {
        QString name = v.toMap().value(key).toString();
        EXPECT_FALSE(name.isEmpty()) << key;
        EXPECT_NE(name, "FALSE") << key;
    }
}

TEST(MivoShipped, EveryModelAnswersEveryQuery) {
    Shipped s = layOut();
    setenv("ORVANE_MAKER_ROOT", s.makerRoot.c_str(), 1);
    auto models = shippedModels(s.resources);
    ASSERT_EQ(models.size(), 3u) << "one model of each family";
    std::set<int> families;
    for (const auto& [model, file] : models) {
        QVariantList ids = mediaTypesOf(s.makerRoot + "/VOLQ/Frameworks/" + file);
        ASSERT_FALSE(ids.isEmpty()) << file;
        for (int lang : {0, 1}) {
            SCOPED_TRACE(model + " language " + std::to_string(lang));
            auto w = libmivowrap_m::initWithModel(
                QString::fromStdString(model), QString::fromStdString(s.resources), lang, 0, ids);
            ASSERT_TRUE(w);
            families.insert(w->mivotype());
            // Starts nonzero, so the later checks for 0 can pass only after some query has written
            // its code.
            int error = -1;
            MivoList media = w->mediatypes(&error);
            ASSERT_TRUE(media);
            EXPECT_EQ(media->size(), ids.size()); // every name decodes
            expectNamed(*media, "name");
            int maxpass = 0, highest = 0, icc = 0;
            for (const QVariant& mv : *media) {
                uint16_t id = uint16_t(mv.toMap().value("id").toUInt());
                MivoList trays = w->supportedTray(id, nullptr, &error);
                ASSERT_TRUE(trays);
                expectNamed(*trays, "tray");
                MivoList modes = w->optimizeMode(id, nullptr, &error);
                ASSERT_TRUE(modes);
                expectNamed(*modes, "optimize");
                for (const QVariant& mo : *modes) {
                    uint16_t mode = uint16_t(mo.toMap().value("id").toUInt());
                    MivoList methods = w->mediaResolutionWithDatabit(id, mode, nullptr, &error);
                    ASSERT_TRUE(methods);
                    expectNamed(*methods, "method");
                    for (const QVariant& me : *methods) {
                        uint16_t met = uint16_t(me.toMap().value("id").toUInt());
                        // The max-pass answer is handed on to the profile query below, which then
                        // asks for the high-speed variant where it applies. The counters add up
                        // the yes answers over all media of the model.
                        bool mp = w->mediaSupportMaxPass(id, mode, met, &error);
                        EXPECT_EQ(error, 0);
                        highest += w->mediaSupportHighest(id, mode, met, &error);
                        EXPECT_EQ(error, 0);
                        QString path;
                        icc += w->mediaSupportIcc(id, mode, met, mp, &path, &error);
                        EXPECT_EQ(error, 0);
                        maxpass += mp;
                    }
                }
            }
            EXPECT_GT(maxpass, 0);
            EXPECT_GT(icc, 0);
            // Both directions are checked: family 3 needs at least one such method, the other
            // families must have none.
            EXPECT_EQ(highest > 0, w->mivotype() == 3);
            MivoList rolls = w->supportRollWidth(&error);
            ASSERT_TRUE(rolls);
            expectNamed(*rolls, "rollwidth");
            MivoList sizes = w->supportPaperSize(&error);
            ASSERT_TRUE(sizes);
            expectNamed(*sizes, "papersize");
            uint32_t x = 0, y = 0, len = 0;
            w->offset(&x, &y, &error);
            EXPECT_EQ(error, 0);
            w->minLength(&len, &error);
            EXPECT_EQ(error, 0);
            EXPECT_GT(len, 0u);
        }
    }
    EXPECT_EQ(families, (std::set<int>{1, 2, 3}));
    unsetenv("ORVANE_MAKER_ROOT");
}

} // namespace
