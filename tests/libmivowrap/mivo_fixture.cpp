// Builders for the media-information tests.

#include "mivo_fixture.h"

#include "plist/pl_codec.h"

#include <stdexcept>

namespace orv::mivo::test {

using pl::make;
using pl::num;
using pl::str;

// One model for each family. The last field is the code used in the list files' names, so "F1"
// leads to dqracF1US.plist. Tests pick models by index, which makes the order matter.
const Model kFixtureModels[3] = {{"Lmx F1", 1, "FIX1.plist", "F1"},
                                 {"Lmx F2", 2, "FIX2.plist", "F2"},
                                 {"Lmx F3", 3, "FIX3.plist", "F3"}};

// googletest finds this through the argument's namespace and prints the model's name in its
// messages instead of raw bytes.
void PrintTo(const Model& m, std::ostream* os) {
    *os << m.name;
}

namespace {

pl::Ref<pl::Array> intArray(const int* v, size_t n) {
    auto a = make<pl::Array>();
    for (size_t i = 0; i < n; ++i) {
        a->append(num(v[i]));
    }
    return a;
}

// Throws when the file cannot be written, so a test stops at its setup and does not go on to
// misleading results from a missing file.
void write(const std::string& path, const pl::Object& root) {
    std::string error;
    if (!pl::writeFile(path, root, pl::Format::Xml, &error)) {
        throw std::runtime_error("cannot write " + path + ": " + error);
    }
}

} // namespace

// Builds the nested tree of media, modes and methods, keeping the order of the spec. That order
// matters because default positions are counted in it. No value is checked, so tests can describe
// faulty files.
pl::Ref<pl::Dictionary> mediaFile(const MediaFileSpec& spec) {
    auto root = make<pl::Dictionary>();
    root->set("FormatVersion", num(1));
    root->set("NameEncoding", str(spec.encoding));
    auto media = make<pl::Array>();
    for (const auto& m : spec.media) {
        auto d = make<pl::Dictionary>();
        d->set("ID", num(m.id));
        d->set("HrmpID", num(m.hrmp));
        d->set("Hints", num(m.hints));
        auto names = make<pl::Dictionary>();
        for (const auto& [lang, name] : m.names) {
            // The name is a ready plist object, not text, so a test can put raw bytes here that
            // are not valid in the encoding.
            names->set(lang, name);
        }
        d->set("Names", names);
        d->set("PaperSources", num(m.paperSources));
        d->set("DefaultPaperSource", num(m.defaultPaperSource));
        d->set("DefaultModes", num(m.defaultModes));
        auto modes = make<pl::Array>();
        for (const auto& mo : m.modes) {
            auto md = make<pl::Dictionary>();
            md->set("Mode", num(mo.mode));
            md->set("Hint", num(mo.hint));
            // Three values here and four for ResoParam below are read straight from the arrays'
            // storage.
            md->set("DefParam", intArray(mo.defParam.data(), 3));
            auto methods = make<pl::Array>();
            for (const auto& me : mo.methods) {
                auto mt = make<pl::Dictionary>();
                mt->set("Method", num(me.method));
                mt->set("Resolution", num(me.resolution));
                mt->set("HalfTone", num(me.halftone));
                mt->set("ResoParam", intArray(me.resoParam.data(), 4));
                mt->set("ResolutionHint", num(me.resolutionHint));
                // Without a profile the key is left out altogether, which is how the tests get a
                // method that exists but has no ICC file.
                if (me.icc) {
                    auto icc = make<pl::Dictionary>();
                    icc->set("Name", str(me.icc->name));
                    icc->set("Result", num(me.icc->result));
                    icc->set("Info", num(me.icc->info));
                    mt->set("ICC", icc);
                }
                methods->append(mt);
            }
            md->set("Methods", methods);
            modes->append(md);
        }
        d->set("Modes", modes);
        media->append(d);
    }
    root->set("Media", media);
    // Written only when a test asks for it, so an ordinary file has no such key.
    if (!spec.fail.empty()) {
        auto fail = make<pl::Dictionary>();
        for (const auto& [fn, v] : spec.fail) {
            fail->set(fn, v);
        }
        root->set("Fail", fail);
    }
    return root;
}

void writeMediaFile(const std::string& path, const MediaFileSpec& spec) {
    write(path, *mediaFile(spec));
}

// Stores each value as a string, numbers too. That lets a test supply texts such as "0x10" or
// "12abc" and leave their conversion to the reader.
void writeSections(const std::string& path, const Sections& sections) {
    auto root = make<pl::Dictionary>();
    for (const auto& [name, values] : sections) {
        auto sec = make<pl::Dictionary>();
        for (const auto& [k, v] : values) {
            sec->set(k, str(v));
        }
        root->set(name, sec);
    }
    write(path, *root);
}

// The smallest medium with something to offer: an English name and one mode with one method.
// Fields not set here keep the defaults of MediumSpec.
MediumSpec simpleMedium(int id, uint32_t hrmp, const std::string& name) {
    MediumSpec m;
    m.id = id;
    m.hrmp = hrmp;
    m.names["EN"] = str(name);
    m.modes = {ModeSpec{1, 0, {0, 2, 0}, {MethodSpec{1, 2, 1, {0, 8, 0, 0}, 0, {}}}}};
    return m;
}

// Builds the three media that most expectations rest on. The encoding is only recorded in the
// file; the name objects are the same whichever is given.
MediaFileSpec fixtureMedia(const std::string& encoding) {
    MediaFileSpec f;
    f.encoding = encoding;

    MediumSpec plain;
    plain.id = 0x0001;
    // Two ids in one number: the high half 0x0011 is matched against the printer ids, and the low
    // half 0x0005 is reported separately.
    plain.hrmp = 0x00110005;
    plain.names = {{"EN", str("Plain")},  {"JA", str("普通紙")},    {"FR", str("Mat épais")},
                   {"SC", str("普通纸")}, {"KO", str("보통 용지")}, {"RU", str("Обычная бумага")}};
    // Bits 0x0001, 0x0004 and 0x0100, with 0x0004 as the default below. The gap at 0x0002 makes a
    // bit's value differ from its place in the list.
    plain.paperSources = 0x0105;
    plain.defaultPaperSource = 0x0004;
    // A mode number, not a position: mode 4 is the third one in the list.
    plain.defaultModes = 4;
    // Mode 1 is hidden and offers only method 4: the max-pass mode of
    // families 2 and 3.
    ModeSpec m1{1,
                0x10000,
                {0, 1, 0},
                {MethodSpec{4, 1, 3, {0, 8, 0, 0}, 0, IccSpec{"PlainHS.icc", 5, 9}}}};
    // Its two methods differ in resolution and in the second ResoParam value, 16 against 24, so a
    // mix-up between them shows.
    ModeSpec m2{2,
                0x100,
                {0, 4, 0},
                {MethodSpec{1, 2, 5, {0, 16, 0, 0}, 0x40 | 0x1000, {}},
                 MethodSpec{2, 4, 7, {0, 24, 0, 0}, 0, {}}}};
    // In mode 4 method 2 has the resolution of mode 2's method 2 but other
    // values, so reading it in the wrong mode shows.
    ModeSpec m4{4,
                0,
                {0, 2, 0},
                {MethodSpec{1, 2, 9, {0, 12, 0, 0}, 0x40, {}},
                 MethodSpec{2, 4, 11, {0, 28, 0, 0}, 0, IccSpec{"PlainPhoto.icc", 3, 7}}}};
    plain.modes = {m1, m2, m4};

    // 0x0099 is not in fixturePrinterIds(), so this medium must be filtered out. It stands between
    // the other two, so the filter has to go on after a mismatch.
    MediumSpec foreign = simpleMedium(0x0002, 0x00990001, "Foreign");

    // Has no names of its own, which forces the lookup in the string lists, and no default mode,
    // which must leave the caller's index alone.
    MediumSpec proof;
    proof.id = 0x001A;
    proof.hrmp = 0x00120002;
    proof.hints = 0x400010;
    proof.paperSources = 0x0102;
    proof.defaultPaperSource = 0x0002;
    proof.defaultModes = 0;
    proof.modes = {ModeSpec{2, 0, {0, 0, 0}, {MethodSpec{2, 2, 1, {0, 8, 0, 0}, 0, {}}}}};

    f.media = {plain, foreign, proof};
    return f;
}

// These match the high halves of the first and third medium's ids.
std::vector<uint16_t> fixturePrinterIds() {
    return {0x0011, 0x0012};
}

// "Lmx F2" and "Lmx F3" also stand in the first section, one as "FALSE" and one empty, so the
// search has to pass over both kinds of entry to reach their real sections.
Sections fixturePrinters() {
    Sections s;
    s["MIVO F3"] = {{"Lmx F1", "FIX1.plist"}, {"Lmx F2", "FALSE"}, {"Lmx F3", ""}};
    s["MIVO F32"] = {{"Lmx F2", "FIX2.plist"}};
    s["MIVO F3S2"] = {{"Lmx F3", "FIX3.plist"}};
    for (const auto& m : kFixtureModels) {
        s["MIVO PRINTER CHAR"][m.name] = m.code;
    }
    return s;
}

Sections fixtureIntegers(const Model& m) {
    Sections s;
    // The section name starts with the media file's full name, extension included, as in
    // "FIX1.plist_ROLL_VALUE".
    s[m.file + "_ROLL_VALUE"] = {{"COUNT", "3"}, {"0", "4318"}, {"1", "6096"}, {"2", "11176"}};
    // Hexadecimal and decimal texts are mixed on purpose of coverage: "19" is the number after
    // 0x0012.
    s[m.file + "_ROLL_HRMP"] = {{"0", "0x0011"}, {"1", "0x0012"}, {"2", "19"}};
    s[m.file + "_SIZE_VALUE"] = {
        {"COUNT", "2"}, {"0x", "2100"}, {"0y", "2970"}, {"1x", "2970"}, {"1y", "4200"}};
    s[m.file + "_OTHER"] = {{"OFFSETX", "30"},
                            {"OFFSETY", "50"},
                            {"MIN_LENGTH", "2000"},
                            {"VGM_HSPEED", "1"},
                            {"VGM_NORMAL", "0"}};
    return s;
}

// The JP list differs from the US one in the medium name and the last roll name; the other texts
// stay English in both.
Sections fixtureStrings(const Model& m, const std::string& fileLang) {
    Sections s;
    bool jp = fileLang == "JP";
    // There is no entry for 0001, as that medium has its names in the media file.
    s["MEDIANAME"] = {{"001A", jp ? "校正用紙" : "Proof Paper"}};
    s["OPTIMIZEMODE"] = {
        {"OFFICE", "Office"}, {"CAD", "CAD"}, {"PROOF", "Proof"}, {"PHOTO", "Photo"}};
    s["PRINTMETHOD"] = {{"METHOD1", "Speed"}, {"METHOD2", "Quality"}, {"METHOD3", "Max"}};
    // The prefix makes it visible which of the two method sections a name was read from.
    s["PRINTMETHOD_QSTR"] = {
        {"METHOD1", "Q-Speed"}, {"METHOD2", "Q-Quality"}, {"METHOD3", "Q-Max"}};
    s["RESORUTION"] = {
        {"QUICK", "Quick"}, {"FINE", "Fine"}, {"SFINE", "Super Fine"}, {"DRAFT", "Draft"}};
    s["PAPERSOURCE"] = {
        {"0001", "Roll 1"}, {"0002", "Sheet"}, {"0004", "Roll 2"}, {"0100", "Manual"}};
    s[m.file + "_ROLL_STR"] = {{"0", "17 in"}, {"1", "24 in"}, {"2", jp ? "44インチ" : "44 in"}};
    s[m.file + "_SIZE_STR"] = {{"0", "A4"}, {"1", "A3"}};
    return s;
}

// Writes the shared printer list, then four files for each model: the media file, the integer list
// and the US and JP string lists. Family 1 is marked as UTF-8 and the others as "Legacy". As no
// further languages are written, string lookups in them end in "FALSE".
void writeFixture(const std::string& plistDir, const std::string& mediaDir) {
    writeSections(plistDir + "/dqraqvcp.plist", fixturePrinters());
    for (const auto& m : kFixtureModels) {
        writeMediaFile(mediaDir + "/" + m.file, fixtureMedia(m.family == 1 ? "UTF-8" : "Legacy"));
        writeSections(plistDir + "/dqrac" + m.code + "CL.plist", fixtureIntegers(m));
        writeSections(plistDir + "/dqrac" + m.code + "US.plist", fixtureStrings(m, "US"));
        writeSections(plistDir + "/dqrac" + m.code + "JP.plist", fixtureStrings(m, "JP"));
    }
}

} // namespace orv::mivo::test
