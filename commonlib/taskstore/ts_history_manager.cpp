#include "ts_history_manager.h"

#include "ts_work_folders.h"
#include "ts_xml.h"

#include "fsutil/fs_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orv::taskstore {
namespace {

uint32_t drawRandom() {
    static std::mutex m;
    static std::mt19937 gen(uint32_t(std::random_device{}()) ^
                            uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::lock_guard<std::mutex> lock(m);
    return gen();
}

constexpr int kWorkFolderAttempts = 1000;

} // namespace

std::string safeFolderName(const std::string& name) {
    if (name.empty()) {
        return "%00";
    }
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '%' || c == '/' || c == '\0' || (i == 0 && c == '.')) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

c_history_manager::~c_history_manager() = default;

void c_history_manager::setPaths(std::string root, std::string historyDir,
                                 std::string registeredDir, std::string historyIndex,
                                 std::string registeredIndex) {
    root_ = std::move(root);
    historyDir_ = std::move(historyDir);
    registeredDir_ = std::move(registeredDir);
    historyIndex_ = std::move(historyIndex);
    registeredIndex_ = std::move(registeredIndex);
}

void c_history_manager::clear_history() {
    history_.clear();
}
void c_history_manager::clear_registered() {
    registered_.clear();
}

c_task_list* c_history_manager::findList(const std::string& name, bool isHistory) {
    for (auto& l : family(isHistory)) {
        if (l->name() == name) {
            return l.get();
        }
    }
    return nullptr;
}

c_task_list* c_history_manager::addList(const std::string& name, const std::string& listFile,
                                        bool isHistory) {
    auto list = std::make_unique<c_task_list>(isHistory, historyLimit_);
    list->setName(name);
    list->setListFilePath(listFile);
    list->setStoreRoot(root_);
    list->setSetAsideLog(&setAside_);
    family(isHistory).push_back(std::move(list));
    return family(isHistory).back().get();
}

c_task_list* c_history_manager::get_printer(const std::string& name, bool isHistory) {
    if (c_task_list* l = findList(name, isHistory)) {
        create_directory_with_file_spec(l->listFilePath());
        return l;
    }
    const std::string folder = safeFolderName(name);
    const std::string& dir = isHistory ? historyDir_ : registeredDir_;
    return addList(name, dir + "/" + folder + "/" + folder + ".xml", isHistory);
}

int c_history_manager::loadIndex(bool isHistory) {
    const std::string& path = isHistory ? historyIndex_ : registeredIndex_;
    if (path.empty()) {
        return xml::kEmptyIndexPath;
    }
    QDomDocument doc;
    int rc = xml::parseFile(path, &doc);
    if (rc != xml::kDone) {
        return xml::kNotParsable;
    }
    const QString rootName = isHistory ? QStringLiteral("history") : QStringLiteral("favolite");
    const QString entryName = isHistory ? QStringLiteral("printer") : QStringLiteral("model");
    const QString nameTag =
        isHistory ? QStringLiteral("friendly_name") : QStringLiteral("model_name");
    QDomElement root = doc.documentElement();
    if (root.tagName() != rootName) {
        return xml::kNotParsable;
    }
    for (QDomElement e = root.firstChildElement(entryName); !e.isNull();
         e = e.nextSiblingElement(entryName)) {
        QDomNode nameNode = xml::findFirst(e, nameTag);
        QDomNode logNode = xml::findFirst(e, QStringLiteral("log_path"));
        const std::string name =
            nameNode.isNull() ? std::string() : xml::textOf(nameNode).toStdString();
        std::string log = logNode.isNull() ? std::string() : xml::textOf(logNode).toStdString();
        // An index is outside input: a list file it names outside the store
        // is never opened.
        if (!log.empty() && !isInsideFolder(root_, log)) {
            continue;
        }
        if (findList(name, isHistory)) {
            continue; // already known (found by name before the index was read)
        }
        if (log.empty()) {
            // Without a list file path the list would put its task folders
            // at the top of the file system; it lives where its name says.
            get_printer(name, isHistory);
            continue;
        }
        addList(name, log, isHistory);
    }
    return xml::kDone;
}

int c_history_manager::load_history() {
    return loadIndex(true);
}
int c_history_manager::load_registered() {
    return loadIndex(false);
}

int c_history_manager::save_history() {
    if (historyIndex_.empty()) {
        return xml::kEmptyIndexPath;
    }
    // Another program may have added printers since this one read the index
    // (both save under the store lock, but each from its own copy): take them
    // in first, so that saving never drops them. A missing index is fine.
    loadIndex(true);
    QDomDocument doc = xml::newDocument(QStringLiteral("history"));
    QDomElement root = doc.documentElement();
    for (auto& list : history_) {
        // The list file as it is now (another program may have stored in
        // it); a printer asked for before any run was stored has none yet.
        size_t listed = 0;
        if (list->listed_count(&listed) == xml::kNotParsable) {
            list->set_aside_broken_list();
            continue;
        }
        if (listed == 0) {
            continue;
        }
        QDomElement e = doc.createElement(QStringLiteral("printer"));
        xml::appendTextElement(doc, e, QStringLiteral("friendly_name"),
                               QString::fromStdString(list->name()));
        xml::appendTextElement(doc, e, QStringLiteral("log_path"),
                               QString::fromStdString(list->listFilePath()));
        root.appendChild(e);
    }
    create_directory(historyDir_);
    return xml::writeAtomically(doc, historyIndex_);
}

int c_history_manager::save_registered() {
    if (registeredIndex_.empty()) {
        return xml::kEmptyIndexPath;
    }
    loadIndex(false); // models other programs added since it was read
    QDomDocument doc = xml::newDocument(QStringLiteral("favolite"));
    QDomElement root = doc.documentElement();
    for (auto& list : registered_) {
        QDomElement e = doc.createElement(QStringLiteral("model"));
        xml::appendTextElement(doc, e, QStringLiteral("model_name"),
                               QString::fromStdString(list->name()));
        xml::appendTextElement(doc, e, QStringLiteral("log_path"),
                               QString::fromStdString(list->listFilePath()));
        root.appendChild(e);
    }
    create_directory(registeredDir_);
    return xml::writeAtomically(doc, registeredIndex_) == xml::kDone ? xml::kDone
                                                                     : xml::kNotBuildable;
}

int c_history_manager::get_tasks(const std::string& name, bool isHistory, const TaskVector** out) {
    return get_printer(name, isHistory)->get_tasks(out);
}

int c_history_manager::reload_printer(const std::string& name, bool isHistory) {
    return get_printer(name, isHistory)->load_xml();
}

int c_history_manager::get_task_count_by_execution_mode(const std::string& name, uint16_t mode,
                                                        bool isHistory, uint32_t* count) {
    const TaskVector* tasks = nullptr;
    int rc = get_tasks(name, isHistory, &tasks);
    uint32_t n = 0;
    if (tasks) {
        for (const auto& t : *tasks) {
            n += t->u16(kExecutionMode) == mode ? 1 : 0;
        }
    }
    *count = n;
    return rc;
}

c_measure_task_operator* c_history_manager::search_task(const c_measure_task& record,
                                                        bool isHistory) {
    const std::string& name = record.text(isHistory ? kFriendlyName : kModelName);
    const TaskVector* tasks = nullptr;
    if (get_tasks(name, isHistory, &tasks) != xml::kDone || !tasks || tasks->empty()) {
        return nullptr;
    }
    if (isHistory) {
        for (const auto& t : *tasks) {
            if (t->is_equal_task_params(record)) {
                return t.get();
            }
        }
        return nullptr;
    }
    for (auto it = tasks->rbegin(); it != tasks->rend(); ++it) {
        if ((*it)->text(kTaskName) == record.text(kTaskName)) {
            return it->get();
        }
    }
    return nullptr;
}

bool c_history_manager::is_exist_task(const c_measure_task& record, bool isHistory,
                                      std::string* path) {
    c_measure_task_operator* found = search_task(record, isHistory);
    *path = found ? found->taskFilePath() : std::string();
    return found != nullptr;
}

int c_history_manager::add_task_from_temp(const c_measure_task_operator& record, bool isHistory,
                                          bool copiedJob) {
    c_task_list* list = get_printer(record.text(isHistory ? kFriendlyName : kModelName), isHistory);
    list->setCopiedJob(copiedJob);
    return list->add_task_from_temp(record);
}

int c_history_manager::remove_task(const c_measure_task& record, bool isHistory) {
    c_task_list* list = get_printer(record.text(isHistory ? kFriendlyName : kModelName), isHistory);
    // Removed from the list as it is on disk now, so that what other
    // programs stored since this one read it stays listed.
    const int rc = list->reread();
    if (rc != xml::kDone) {
        return rc; // a list that cannot be read is not rewritten
    }
    if (c_measure_task_operator* found = search_task(record, isHistory)) {
        return list->remove_task(found);
    }
    return xml::kDone;
}

int c_history_manager::update_task(const c_measure_task_operator& record, bool isHistory) {
    c_task_list* list = get_printer(record.text(isHistory ? kFriendlyName : kModelName), isHistory);
    list->reread(); // the held record may have been stored by another program
    const TaskVector* tasks = nullptr;
    list->get_tasks(&tasks);
    // The held record of the same task file: it keeps its identifier when
    // the new values carry none (a run replacing a favourite has no
    // identifier), and it is refreshed so later searches see the new values.
    c_measure_task_operator* held = nullptr;
    if (tasks) {
        for (const auto& t : *tasks) {
            if (!record.taskFilePath().empty() && t->taskFilePath() == record.taskFilePath()) {
                held = t.get();
                break;
            }
        }
    }
    c_measure_task_operator toWrite(record);
    toWrite.setTaskFilePath(record.taskFilePath());
    if (held && toWrite.text(kTaskId).empty()) {
        toWrite.setText(kTaskId, held->text(kTaskId));
    }
    int rc = toWrite.save_xml();
    if (rc == xml::kDone && held) {
        *static_cast<c_measure_task*>(held) = toWrite;
    }
    return rc;
}

int c_history_manager::get_work_directory(const std::string& base, std::string* out) {
    for (int attempt = 0; attempt < kWorkFolderAttempts; ++attempt) {
        const uint32_t a = drawRandom();
        const uint32_t b = drawRandom();
        char name[16];
        std::snprintf(name, sizeof name, "%08X", unsigned(((a % 10001) << 16) | (b % 10002)));
        const std::string path = base + "/" + name;
        // Testing the name and creating the folder later would let two
        // programs (two wizards, a wizard and the console) take the same
        // folder, and the first to quit would delete the other's run files.
        // One exclusive mkdir claims it; a name already taken draws another.
        if (mkdir(path.c_str(), fsutil::kPrivateFolderMode) == 0) {
            // Without its owner file a later start could never tell whether
            // the folder's program still runs, and would have to keep it.
            if (!writeWorkFolderOwner(path)) {
                rmdir(path.c_str());
                return xml::kNoFolder;
            }
            *out = path;
            return xml::kDone;
        }
        if (errno != EEXIST) {
            return xml::kNoFolder; // no base folder, or not one we may write in
        }
    }
    return xml::kNoFolder;
}

int c_history_manager::create_directory(const std::string& path) {
    if (path.size() < 3) {
        return -1;
    }
    const std::string parent = path_remove_file_spec(path);
    struct stat st {};
    if (!parent.empty() && stat(parent.c_str(), &st) != 0 && create_directory(parent) != 0) {
        return -1;
    }
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return mkdir(path.c_str(), fsutil::kPrivateFolderMode) == 0 || errno == EEXIST ? 0 : -1;
    }
    return 0;
}

int c_history_manager::create_directory_with_file_spec(const std::string& filePath) {
    if (filePath.size() < 3) {
        return -1;
    }
    return create_directory(path_remove_file_spec(filePath));
}

std::string c_history_manager::path_remove_file_spec(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

} // namespace orv::taskstore
