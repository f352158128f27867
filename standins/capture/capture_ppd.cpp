/*
 * Makes a queue's PPD text by checking the three values first and then substituting each into a
 * copy of the template, returning an empty string when either step fails.
 */
#include "capture_ppd.h"

namespace orv::capture {
namespace {

bool fitsPpdString(const std::string& value) {
    return value.find_first_of("\"\r\n") == std::string::npos;
}

// Replaces every `placeholder` in `text`; false when there is none.
bool fill(std::string& text, const std::string& placeholder, const std::string& value) {
    bool found = false;
    // The search resumes behind the inserted value, so a value containing its own placeholder
    // cannot loop forever.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
        found = true;
    }
    return found;
}

} // namespace

std::string captureQueuePpd(const std::string& templateText, const CaptureQueuePpd& queue) {
    const std::string model = queue.model.empty() ? kDefaultQueueModel : queue.model;
    if (!fitsPpdString(queue.filter) || !fitsPpdString(queue.captureFolder) ||
        !fitsPpdString(model)) {
        return {};
    }
    std::string text = templateText;
    // The fills run in turn on the same text, and the first missing placeholder ends the chain.
    if (!fill(text, "@FILTER@", queue.filter) ||
        !fill(text, "@CAPTURE_FOLDER@", queue.captureFolder) || !fill(text, "@MODEL@", model)) {
        return {};
    }
    return text;
}

} // namespace orv::capture
