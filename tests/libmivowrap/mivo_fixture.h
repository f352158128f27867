// Builders for the media-information tests: media-information files for the
// stand-in library, and a folder of definition lists for the wrapper.
#pragma once

#include "plist/pl_value.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::mivo::test {

struct IccSpec {
    std::string name;
    uint32_t result = 1;
    uint32_t info = 0;
};

struct MethodSpec {
    int method = 1;
    int resolution = 2;
    int halftone = 1;
    std::array<int, 4> resoParam{0, 1, 0, 0};
    int resolutionHint = 0;
    std::optional<IccSpec> icc;
};

struct ModeSpec {
    int mode = 1;
    uint32_t hint = 0;
    std::array<int, 3> defParam{0, 2, 0};
    std::vector<MethodSpec> methods;
};

struct MediumSpec {
    int id = 1;
    uint32_t hrmp = 0;
    uint32_t hints = 0x10;
    // Language code -> name, as text or (for raw bytes) data.
    std::map<std::string, pl::Ref<pl::Object>> names;
    int paperSources = 0x0001;
    int defaultPaperSource = 0x0001;
    int defaultModes = 0;
    std::vector<ModeSpec> modes;
};

struct MediaFileSpec {
    std::string encoding = "UTF-8";
    std::vector<MediumSpec> media;
    // Function name -> true, a medium id, or "Oversize".
    std::map<std::string, pl::Ref<pl::Object>> fail;
};

// The property list of a media-information file.
pl::Ref<pl::Dictionary> mediaFile(const MediaFileSpec& spec);
// Writes it as XML to `path`.
void writeMediaFile(const std::string& path, const MediaFileSpec& spec);

// A dictionary of sections of string values, the shape of every definition list.
using Sections = std::map<std::string, std::map<std::string, std::string>>;
void writeSections(const std::string& path, const Sections& sections);

// A medium with one mode holding one method: the smallest a list accepts.
MediumSpec simpleMedium(int id, uint32_t hrmp, const std::string& name);

// The fixture models: one of each family, sharing one set of media.
struct Model {
    std::string name; // key in the family sections
    int family;       // 1, 2 or 3
    std::string file; // media-information file
    std::string code; // printer code
};
extern const Model kFixtureModels[3];
// Test names show the model, not its bytes.
void PrintTo(const Model& m, std::ostream* os);

// The media every fixture model has:
//  0x0001 "Plain" (type 0x0011): modes 1, 2 (qstr, default), 4 (hidden);
//         trays 0x0105, default 0x0004; max-pass chain in mode 2
//  0x0002 (type 0x0099): not among the printer's media
//  0x001A (type 0x0012): proof, empty library name
MediaFileSpec fixtureMedia(const std::string& encoding);

// Printer media types matching the kept fixture media.
std::vector<uint16_t> fixturePrinterIds();

// Writes a complete fixture: media files into `mediaDir`, definition lists into
// `plistDir`. The lists hold every name and number for the three models.
void writeFixture(const std::string& plistDir, const std::string& mediaDir);

// The integer list of a fixture model (its "<file>_..." sections), for tests
// that change one value.
Sections fixtureIntegers(const Model& m);
Sections fixtureStrings(const Model& m, const std::string& fileLang);
Sections fixturePrinters();

} // namespace orv::mivo::test
