#include "ts_task_list.h"

#include "ts_xml.h"

#include "fsutil/fs_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace orv::taskstore {
namespace {

// The process's generator for identifiers, seeded once.
uint32_t drawRandom() {
    static std::mutex m;
    static std::mt19937 gen(uint32_t(std::random_device{}()) ^
                            uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
    std::lock_guard<std::mutex> lock(m);
    return gen();
}

std::string folderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// Copies the file `from` to the new file `to`, readable by the user alone
// whatever the run's file allowed: a stored run is the user's own data.
bool copyPrivately(const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (!fs::copy_file(from, to, ec)) {
        return false;
    }
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, ec);
    return !ec;
}

// Copies the regular files (never links) directly in `from` whose extension
// is exactly `ext`; false at the first copy that fails.
bool copyWithFilter(const fs::path& from, const fs::path& to, const std::string& ext) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const fs::path& p = entry.path();
        if (entry.symlink_status().type() != fs::file_type::regular ||
            p.extension().string() != "." + ext) {
            continue;
        }
        if (!copyPrivately(p, to / p.filename(), ec)) {
            return false;
        }
    }
    return !ec;
}

// Copies every regular file with extension `ext` anywhere below `from` into
// `to` under its own name (folders flattened); false at the first failure.
bool copyTreeWithFilter(const fs::path& from, const fs::path& to, const std::string& ext) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->symlink_status().type() != fs::file_type::regular ||
            it->path().extension().string() != "." + ext) {
            continue;
        }
        if (!copyPrivately(it->path(), to / it->path().filename(), ec)) {
            return false;
        }
    }
    return !ec;
}

} // namespace

bool isInsideFolder(const std::string& root, const std::string& path) {
    if (root.empty() || path.empty()) {
        return false;
    }
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec) {
        return false;
    }
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    auto rel = p.lexically_relative(r);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

c_task_list::~c_task_list() = default;

void c_task_list::clear_tasks() {
    tasks_.reset();
}

std::optional<std::string> c_task_list::entryLogPath(const QDomElement& node) const {
    QDomNode log = xml::findFirst(node, QStringLiteral("log_path"));
    if (log.isNull()) {
        return std::nullopt;
    }
    const std::string path = xml::textOf(log).toStdString();
    // A list file is outside input: a task file it names outside the store
    // is never read, written or deleted through it.
    return isInsideFolder(storeRoot_, path) ? path : std::string();
}

void c_task_list::load_tasks(const std::vector<QDomElement>& nodes) {
    TaskVector tasks;
    for (const QDomElement& node : nodes) {
        const std::optional<std::string> path = entryLogPath(node);
        if (path && path->empty()) {
            continue;
        }
        auto record = std::make_unique<c_measure_task_operator>();
        QDomNode id = xml::findFirst(node, QStringLiteral("task_id"));
        if (!id.isNull()) {
            record->setText(kTaskId, xml::textOf(id).toStdString());
        }
        if (path) {
            record->setTaskFilePath(*path);
            record->load_xml(); // a missing or broken task file keeps the defaults
        }
        tasks.push_back(std::move(record));
    }
    tasks_ = std::move(tasks);
}

int c_task_list::readEntries(QDomDocument* doc, std::vector<QDomElement>* nodes) const {
    int rc = xml::parseFile(listFilePath_, doc);
    if (rc != xml::kDone) {
        return rc;
    }
    if (doc->documentElement().tagName() != QLatin1String("printer")) {
        return xml::kNotParsable;
    }
    QDomNode taskList = xml::findFirst(*doc, QStringLiteral("/printer/task_list"));
    for (QDomElement e = taskList.firstChildElement(QStringLiteral("measure_task")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("measure_task"))) {
        nodes->push_back(e);
    }
    return xml::kDone;
}

int c_task_list::load_xml() {
    QDomDocument doc;
    std::vector<QDomElement> nodes;
    const int rc = readEntries(&doc, &nodes);
    if (rc == xml::kDone) {
        load_tasks(nodes);
    }
    return rc;
}

int c_task_list::listed_count(size_t* out) const {
    QDomDocument doc;
    std::vector<QDomElement> nodes;
    const int rc = readEntries(&doc, &nodes);
    *out = size_t(std::count_if(nodes.begin(), nodes.end(), [&](const QDomElement& node) {
        const std::optional<std::string> path = entryLogPath(node);
        return !path || !path->empty();
    }));
    return rc;
}

int c_task_list::reread() {
    const int rc = load_xml();
    if (rc == xml::kMissing) {
        tasks_ = TaskVector();
        return xml::kDone;
    }
    return rc;
}

int c_task_list::save_xml() {
    QDomDocument doc = xml::newDocument(QStringLiteral("printer"));
    QDomElement root = doc.documentElement();
    xml::appendTextElement(doc, root, QStringLiteral("name"), QString::fromStdString(name_));
    QDomElement list = doc.createElement(QStringLiteral("task_list"));
    root.appendChild(list);
    if (tasks_) {
        for (const auto& t : *tasks_) {
            QDomElement entry = doc.createElement(QStringLiteral("measure_task"));
            xml::appendTextElement(doc, entry, QStringLiteral("task_id"),
                                   QString::fromStdString(t->text(kTaskId)));
            xml::appendTextElement(doc, entry, QStringLiteral("log_path"),
                                   QString::fromStdString(t->taskFilePath()));
            list.appendChild(entry);
        }
    }
    if (!fsutil::makeDirs(folderOf(listFilePath_), fsutil::kPrivateFolderMode)) {
        return xml::kNoFolder;
    }
    return xml::writeAtomically(doc, listFilePath_);
}

bool c_task_list::get_new_task_id(std::string* out) {
    time_t now = time(nullptr);
    struct tm today {};
    localtime_r(&now, &today);
    const fs::path listFolder = folderOf(listFilePath_);
    auto candidate = [&](uint32_t n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%04X", today.tm_year + 1900,
                      today.tm_mon + 1, today.tm_mday, n);
        return std::string(buf);
    };
    auto isFree = [&](const std::string& id) {
        if (tasks_) {
            for (const auto& t : *tasks_) {
                if (t->text(kTaskId) == id) {
                    return false;
                }
            }
        }
        // Trimmed and removed tasks keep their folders: an identifier whose
        // folder exists would mix this run with an old one's files.
        std::error_code ec;
        return !fs::exists(listFolder / id, ec) && !ec;
    };
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string id = candidate(drawRandom() % 1000);
        if (isFree(id)) {
            *out = id;
            return true;
        }
    }
    // Crowded day: look for whatever is still free instead of drawing forever.
    const uint32_t start = drawRandom() % 1000;
    for (uint32_t k = 0; k < 1000; ++k) {
        std::string id = candidate((start + k) % 1000);
        if (isFree(id)) {
            *out = id;
            return true;
        }
    }
    return false;
}

bool c_task_list::set_aside_broken_list() {
    std::error_code ec;
    std::string target = listFilePath_ + ".bad";
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)) && n < 1000; ++n) {
        target = listFilePath_ + ".bad." + std::to_string(n);
    }
    // Never over an existing file: a name taken meanwhile fails instead of
    // destroying a list set aside earlier.
    if (::renameat2(AT_FDCWD, listFilePath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
        0) {
        return false;
    }
    tasks_ = TaskVector();
    if (setAsideLog_) {
        setAsideLog_->push_back({name_, isHistory_, target});
    }
    return true;
}

int c_task_list::add_task(std::unique_ptr<c_measure_task_operator> record) {
    // What this program read earlier may be stale: saving it would drop
    // whatever other programs stored or removed since.
    if (reread() == xml::kNotParsable && !set_aside_broken_list()) {
        return xml::kNotWritable; // the unreadable list is never written over
    }
    tasks_->push_back(std::move(record));
    if (isHistory_) {
        std::stable_sort(tasks_->begin(), tasks_->end(), [](const auto& a, const auto& b) {
            return a->date(kTaskStartDate) > b->date(kTaskStartDate);
        });
    } else {
        std::stable_sort(tasks_->begin(), tasks_->end(), [](const auto& a, const auto& b) {
            return a->text(kTaskName) < b->text(kTaskName);
        });
    }
    adjust_task_list();
    const int rc = save_xml();
    if (rc != xml::kDone) {
        reread(); // the record is not stored: hold what the disk holds
    }
    return rc;
}

void c_task_list::adjust_task_list() {
    if (!isHistory_ || !tasks_) {
        return;
    }
    while (tasks_->size() > maxCount_) {
        tasks_->pop_back(); // its folder stays on disk
    }
}

int c_task_list::add_task_from_temp(const c_measure_task_operator& record) {
    if (listFilePath_.empty()) {
        return xml::kNoFolder; // no list folder to hold the task folder
    }
    auto copy = std::make_unique<c_measure_task_operator>(record);
    const fs::path source = folderOf(record.taskFilePath());
    std::string id;
    if (!get_new_task_id(&id)) {
        return xml::kNoFolder;
    }
    copy->setText(kTaskId, id);
    const fs::path taskFolder = fs::path(folderOf(listFilePath_)) / id;
    copy->setTaskFilePath((taskFolder / (id + ".xml")).string());
    const std::string internal = fs::path(record.text(kInternalResult)).filename().string();
    copy->setText(kInternalResult, (taskFolder / internal).string());

    // The task folder must be new: one already there is another run's.
    if (!fsutil::makeDirs(taskFolder.parent_path().string(), fsutil::kPrivateFolderMode) ||
        mkdir(taskFolder.c_str(), fsutil::kPrivateFolderMode) != 0) {
        return xml::kNoFolder;
    }
    bool copied = copyWithFilter(source, taskFolder, "tif") &&
                  copyWithFilter(source, taskFolder, "txt") &&
                  (!copiedJob_ || copyTreeWithFilter(source, taskFolder, "prn"));
    int rc = copied ? copy->save_xml() : xml::kNotWritable;
    if (rc == xml::kDone) {
        rc = add_task(std::move(copy));
    }
    if (rc != xml::kDone) {
        // The folder is new (its identifier was checked against the disk)
        // and no list names it: removing it loses nothing and leaves no
        // half-stored run behind.
        std::error_code ec;
        fs::remove_all(taskFolder, ec);
    }
    return rc;
}

int c_task_list::remove_task(const c_measure_task_operator* record) {
    if (!tasks_ || tasks_->empty()) {
        return xml::kDone;
    }
    auto it = std::remove_if(tasks_->begin(), tasks_->end(),
                             [record](const auto& t) { return t.get() == record; });
    if (it == tasks_->end()) {
        return xml::kDone;
    }
    tasks_->erase(it, tasks_->end());
    return save_xml();
}

int c_task_list::get_tasks(const TaskVector** out) {
    int rc = xml::kDone;
    if (!tasks_) {
        rc = load_xml();
    }
    *out = tasks_ ? &*tasks_ : nullptr;
    return rc;
}

} // namespace orv::taskstore
