// A stand-in driver queue's PPD names the queue's model, and nothing that
// would end a PPD string gets into it.
#include "capture_ppd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string shippedTemplate() {
    std::ifstream in(CAPTURE_PPD);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(CaptureQueuePpd, NamesTheQueuesModelAndRefusesWhatWouldBreakIt) {
    const std::string tmpl = shippedTemplate();
    // An unreadable template would also give no PPD, and the cases that expect none would then
    // pass for the wrong reason.
    ASSERT_FALSE(tmpl.empty());
    // The cases cover a given model, an empty one that falls back to Lmx T7200, a quote in the
    // model, a line feed in the folder, a carriage return in the first field, and a template with
    // a folder placeholder but no nickname line.
    const struct {
        std::string templateText;
        orv::capture::CaptureQueuePpd queue;
        const char* nickName; // null: no PPD
    } cases[] = {
        {tmpl, {"f", "/cap", "Lmx S5400"}, "*NickName: \"Orvane Lmx S5400 (CUPS)\""},
        {tmpl, {"f", "/cap", ""}, "*NickName: \"Orvane Lmx T7200 (CUPS)\""},
        {tmpl, {"f", "/cap", "Lmx \"P9600"}, nullptr},
        {tmpl, {"f", "/cap\n*cupsFilter2: x", "Lmx P9600"}, nullptr},
        {tmpl, {"f\r", "/cap", "Lmx P9600"}, nullptr},
        {"*PPD-Adobe: \"4.3\"\n*OrvaneCaptureFolder: \"@CAPTURE_FOLDER@\"\n",
         {"f", "/cap", "Lmx P9600"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue.model + "|" + c.queue.captureFolder);
        const std::string ppd = orv::capture::captureQueuePpd(c.templateText, c.queue);
        // A refusal is an empty string, never a partly filled PPD.
        if (!c.nickName) {
            EXPECT_TRUE(ppd.empty());
            continue;
        }
        EXPECT_NE(std::string::npos, ppd.find(c.nickName));
        EXPECT_NE(std::string::npos, ppd.find("*OrvaneCaptureFolder: \"/cap\""));
        // This also requires that the shipped template uses "@" for nothing but placeholders.
        EXPECT_EQ(std::string::npos, ppd.find('@')) << "every placeholder is filled";
    }
}
