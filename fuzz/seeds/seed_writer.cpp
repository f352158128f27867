// Writes seed inputs for three fuzz targets with the project's own writers,
// so that a short fuzzing run starts past the first framing check:
//   fuzz_glue_getters/simulated_printer: the simulated printer's replies to
//     the fuzzer's own calls, one [u16 length][datagram] per request;
//   fuzz_pontrel_printer_text/*: the texts that printer sends, as
//     [charset index][buffer size][text];
//   fuzz_label_template/captured_job: a job the capture queue writes.
// Usage: fuzz_seed_writer <corpus folder> (normally fuzz/corpus).

#include "capture_job.h"
#include "glue_calls.h"
#include "DVKCore/lib_hrmpGlue.h"
#include "simPrinter.h"
#include "tavowrapper/tavowrapperPrivate.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The real transport, with what is read after each write kept as that
// write's reply (datagrams on the management channel, the stream of the
// data channel).
TavoTable g_real;
std::vector<std::vector<uint8_t>> g_replies;

int32_t recordingWrite(void* handle, uint32_t channel, const uint8_t* buffer, uint64_t* length,
                       int64_t timeoutCs) {
    g_replies.emplace_back();
    return g_real.write(handle, channel, buffer, length, timeoutCs);
}

int32_t recordingRead(void* handle, uint32_t channel, uint8_t* buffer, uint64_t* length,
                      int64_t timeoutCs) {
    const int32_t rc = g_real.read(handle, channel, buffer, length, timeoutCs);
    if (rc == 0 && *length > 0 && !g_replies.empty()) {
        g_replies.back().insert(g_replies.back().end(), buffer, buffer + *length);
    }
    return rc;
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The glue calls against the simulated printer; false with a message.
bool glueSeeds(const fs::path& corpus) {
    printersim::PrinterConfig config;
    config.address = "127.0.250.2";
    // A resource long enough to come in continued packets.
    std::vector<uint8_t> resource(2500);
    for (size_t i = 0; i < resource.size(); ++i) {
        resource[i] = uint8_t(i * 31);
    }
    config.model.resources.push_back({kGlueCallsResource, resource, 700});
    printersim::SimPrinter printer(config);
    std::string error;
    if (!printer.start(&error)) {
        std::fprintf(stderr, "simulated printer: %s\n", error.c_str());
        return false;
    }
    const std::string uri = "net:" + config.address;
    if (!LocalAssignTAVOFunctionPointer(LocalGetIOSignatureFromVbrdUri(uri.c_str()), &g_real)) {
        return false;
    }
    TavoTable recording = g_real;
    recording.write = recordingWrite;
    recording.read = recordingRead;
    TavoObject* transport = tavoCreateWithTable(recording, config.address.c_str());
    HrmpTiming timing;
    timing.budgetCs = 100;
    timing.ioTimeoutCs = 20;
    timing.openTimeoutCs = 100;
    GlueSession* s = bindGlueSession(transport, uri.c_str(), timing);
    if (!s) {
        std::fprintf(stderr, "no session with the simulated printer\n");
        tavoDestroy(transport);
        return false;
    }
    tavoSetTableOverride(&recording); // the data channel is recorded too
    runGlueCalls(s, nullptr, 0);
    tavoSetTableOverride(nullptr);
    std::vector<uint8_t> seed;
    for (const auto& reply : g_replies) {
        seed.push_back(uint8_t(reply.size() >> 8));
        seed.push_back(uint8_t(reply.size()));
        seed.insert(seed.end(), reply.begin(), reply.end());
    }

    // The texts the printer names itself with, in the charset it gives.
    static const int32_t kCharsets[] = {3, 4, 5, 17, 1000, 106, 0};
    struct Text {
        const char* name;
        uint16_t charset;
        uint8_t text[256];
    } texts[2] = {{"component_model", 3, {}}, {"location", 0, {}}};
    glue_hrmpGetComponentModel(s, texts[0].text);
    glue_hrmpGetStringAttribute(s, 101, 1039, &texts[1].charset, texts[1].text);
    glue_hrmpClose(&s);
    tavoDestroy(transport);
    printer.stop();

    bool ok =
        g_replies.size() > 10 && writeFile(corpus / "fuzz_glue_getters/simulated_printer", seed);
    for (const Text& t : texts) {
        uint8_t index = 0;
        while (index < 6 && kCharsets[index] != int32_t(t.charset)) {
            ++index;
        }
        std::vector<uint8_t> bytes{index, 63};
        for (size_t i = 0; i < sizeof t.text && t.text[i]; ++i) {
            bytes.push_back(t.text[i]);
        }
        ok = bytes.size() > 2 && writeFile(corpus / "fuzz_pontrel_printer_text" / t.name, bytes) &&
             ok;
    }
    return ok;
}

// A one-colour page through the capture queue's job writer.
bool labelSeed(const fs::path& corpus) {
    const fs::path dir = fs::temp_directory_path() / "orvane-seed-job";
    fs::create_directories(dir);
    const std::string pdf = (dir / "page.pdf").string();
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 72, 36);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    orv::standin::CaptureSettings settings;
    settings.dpi = 150;
    const std::string why = orv::standin::writeCapture(pdf, dir.string(), "job.dat", settings);
    if (!why.empty()) {
        std::fprintf(stderr, "capture: %s\n", why.c_str());
        return false;
    }
    fs::create_directories(corpus / "fuzz_label_template");
    fs::copy_file(dir / "job.dat", corpus / "fuzz_label_template/captured_job",
                  fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    const bool glue = glueSeeds(corpus);
    const bool label = labelSeed(corpus);
    return glue && label ? 0 : 1;
}
