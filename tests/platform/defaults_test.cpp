/*
 * Exercises the per-user settings store and the folder rules beneath it. Values go in as
 * property-list objects, land in one file per domain in the configuration folder, and are read
 * back through the store and, in one test, straight from the file. Tests that write take a fresh
 * domain name, so they do not disturb one another within a process. Environment changes go through
 * a scope guard that puts the old value back. The capture file name test stands apart and uses no
 * domain.
 */
#include "defaults/df_defaults.h"
#include "defaults/df_local_folders.h"
#include "plist/pl_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
namespace df = orv::defaults;

namespace {

// Sets an environment variable for one scope.
struct EnvOverride {
    std::string name;
    std::string old;
    // Tells an unset variable from one set to an empty string, since old is empty in both cases.
    bool had;
    // A null value removes the variable for the scope instead of setting it.
    EnvOverride(const char* n, const char* v) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // Copied before the change, because setenv and unsetenv may invalidate the pointer that
        // getenv returned.
        old = o ? o : "";
        if (v) {
            setenv(n, v, 1);
        } else {
            unsetenv(n);
        }
    }
    ~EnvOverride() {
        if (had) {
            setenv(name.c_str(), old.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

std::string uniqueDomain(const char* hint) {
    // The counter is shared by all hints and starts again in a new process, so names are unique
    // within one process: a first call with "basic" ends in ".test.basic1".
    static int n = 0;
    return df::vendorPrefix() + ".test." + hint + std::to_string(++n);
}

} // namespace

TEST(Folders, FollowXdgVariablesWithTheirFallbacks) {
    const std::string prefix = df::vendorPrefix();
    EXPECT_FALSE(prefix.empty());
    const std::string home = orv::test::makeTempDir("home");
    // Points HOME at a temporary folder so that the fallback paths are known exactly.
    EnvOverride h("HOME", home.c_str());
    struct Case {
        const char* var;
        std::string (*folder)();
        const char* fallback;
    } cases[] = {{"XDG_CONFIG_HOME", df::configFolder, "/.config/"},
                 {"XDG_DATA_HOME", df::applicationSupportFolder, "/.local/share/"},
                 {"XDG_CACHE_HOME", df::cachesFolder, "/.cache/"}};
    // With HOME at H, a XDG_CACHE_HOME of "relative/dir" must give H/.cache/ plus the prefix,
    // while "/somewhere/else" is used as it stands, with the prefix appended.
    for (const auto& c : cases) {
        {
            EnvOverride e(c.var, "/somewhere/else");
            EXPECT_EQ(c.folder(), "/somewhere/else/" + prefix) << c.var;
        }
        // Unset, empty or relative values are ignored, as the XDG rules say.
        for (const char* v : {(const char*)nullptr, "", "relative/dir"}) {
            EnvOverride e(c.var, v);
            EXPECT_EQ(c.folder(), home + c.fallback + prefix) << c.var << "=" << (v ? v : "unset");
        }
    }
    {
        EnvOverride e("ORVANE_MAKER_ROOT", "/opt/maker");
        EXPECT_EQ(df::makerRoot(), "/opt/maker");
    }
    EnvOverride e("ORVANE_MAKER_ROOT", nullptr);
    // With the variable unset only an absolute path is required, since the default location is not
    // fixed by this test.
    EXPECT_EQ(df::makerRoot().front(), '/');
}

TEST(Defaults, SetGetRemoveKeepsOtherKeysAndPersists) {
    const std::string domain = uniqueDomain("basic");
    // An unwritten domain reads as an empty dictionary, not as null; null is the answer for a
    // refused domain name.
    EXPECT_EQ(df::read(domain)->size(), 0u) << "a domain never written is empty";
    EXPECT_FALSE(df::get(domain, "missing"));

    std::string err;
    ASSERT_TRUE(df::set(domain, "SyncSystemPrinter", *pl::boolean(true), &err)) << err;
    // The lowest 32-bit number, written as a 64-bit literal, shows that the sign survives being
    // stored.
    ASSERT_TRUE(df::set(domain, "DryingFunMaxTime", *pl::num(-2147483648LL), &err)) << err;
    auto list = pl::make<pl::Array>();
    list->append(pl::str("{{0, 0}, {10, 20}}"));
    ASSERT_TRUE(df::set(domain, "SplitViewLayout", *list, &err)) << err;
    list->append(pl::str("changed after storing")); // the domain keeps its own copy

    auto sync = df::get(domain, "SyncSystemPrinter");
    // The typed pointer is borrowed from sync, which must stay alive while b is used. The cast
    // gives null when the stored kind differs, so a number would fail here.
    auto* b = pl::as<pl::Boolean>(sync.get());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->value());
    auto drying = df::get(domain, "DryingFunMaxTime");
    auto* n = pl::as<pl::Integer>(drying.get());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value(), -2147483648LL);
    auto stored = df::get(domain, "SplitViewLayout");
    ASSERT_TRUE(pl::as<pl::Array>(stored.get()));
    EXPECT_EQ(pl::as<pl::Array>(stored.get())->size(), 1u);

    // One binary property-list file per domain, private to the user.
    const std::string path = df::domainPath(domain);
    EXPECT_EQ(path, df::configFolder() + "/" + domain + ".plist");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Reads the file without going through the store, to prove that the three values really
    // reached the disk.
    auto onDisk = pl::readFile(path);
    ASSERT_TRUE(pl::as<pl::Dictionary>(onDisk.get()));
    EXPECT_EQ(pl::as<pl::Dictionary>(onDisk.get())->size(), 3u);

    ASSERT_TRUE(df::remove(domain, "DryingFunMaxTime", &err)) << err;
    EXPECT_TRUE(df::remove(domain, "DryingFunMaxTime", &err)) << "removing an absent key is fine";
    EXPECT_FALSE(df::get(domain, "DryingFunMaxTime"));
    EXPECT_TRUE(df::get(domain, "SyncSystemPrinter"));

    auto replacement = pl::make<pl::Dictionary>();
    replacement->set("ShowWizardFirstView", pl::boolean(false));
    ASSERT_TRUE(df::replace(domain, *replacement, &err)) << err;
    // Replacing drops what was there: the two keys left after the removal are gone and only the
    // new one counts.
    EXPECT_EQ(df::read(domain)->size(), 1u);

    ASSERT_TRUE(df::removeDomain(domain, &err)) << err;
    // Removing a domain that is already gone succeeds, as removing an absent key does.
    EXPECT_TRUE(df::removeDomain(domain, &err));
    EXPECT_EQ(df::read(domain)->size(), 0u);
}

TEST(Defaults, DomainNamesThatAreNotPlainFileNamesAreRefused) {
    // The names cover an empty text, leading dots, path separators, blanks and line breaks, and a
    // length of 201 characters.
    const std::string bad[] = {"",    ".hidden", "..",   "../escape",
                               "a/b", "a b",     "a\nb", std::string(201, 'x')};
    for (const auto& d : bad) {
        std::string err;
        EXPECT_FALSE(df::isValidDomain(d)) << d;
        EXPECT_EQ(df::domainPath(d), "") << d;
        // The entry points called here each refuse the name: the path is empty, the read is null
        // and the write fails with a reason.
        EXPECT_FALSE(df::read(d)) << d;
        EXPECT_FALSE(df::set(d, "k", *pl::num(1), &err)) << d;
        EXPECT_FALSE(err.empty());
        EXPECT_FALSE(df::removeDomain(d));
    }
    EXPECT_TRUE(df::isValidDomain("com.orvane.CUPSLmx.Valkore"));
    EXPECT_TRUE(df::isValidDomain("com.orvane.qvcacommon"));
}

TEST(Defaults, BrokenFileReadsEmptyAndIsReplacedByTheNextWrite) {
    const std::string domain = uniqueDomain("broken");
    ASSERT_TRUE(df::set(domain, "a", *pl::num(1)));
    const std::string path = df::domainPath(domain);
    // The first text is no property list at all; the second is one, but its root is an array and
    // cannot hold keys.
    for (const char* junk : {"not a property list", "<plist><array/></plist>"}) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read.
        std::ofstream(path, std::ios::trunc) << junk;
        EXPECT_EQ(df::read(domain)->size(), 0u) << junk;
        ASSERT_TRUE(df::set(domain, "b", *pl::num(2)));
        // A size of 1 shows that nothing from before the damage, such as key "a", comes back with
        // the new write.
        EXPECT_EQ(df::read(domain)->size(), 1u);
        EXPECT_TRUE(df::get(domain, "b"));
    }
}

TEST(Defaults, UpdateThatDeclinesWritesNothing) {
    const std::string domain = uniqueDomain("declined");
    std::string err;
    // Returning false from the callback means "nothing to store". The update still counts as a
    // success, but the file must not even be created.
    ASSERT_TRUE(df::update(
        domain, [](pl::Dictionary&) { return false; }, &err))
        << err;
    EXPECT_NE(access(df::domainPath(domain).c_str(), F_OK), 0);
    EXPECT_TRUE(df::remove(domain, "absent", &err)) << "no write for an absent key either";
    EXPECT_NE(access(df::domainPath(domain).c_str(), F_OK), 0);
}

// Two programs changing different keys of one domain at once: every change
// survives, because each read-modify-write runs under the domain's lock.
TEST(Defaults, ConcurrentWritersInSeveralProcessesLoseNothing) {
    // Chosen before the forks, so the children inherit the same name and compete for one file.
    const std::string domain = uniqueDomain("race");
    constexpr int kWriters = 3;
    constexpr int kKeysEach = 60;
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        pids[w] = fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            int failures = 0;
            for (int k = 0; k < kKeysEach; ++k) {
                // Keys never overlap between writers, so a missing one can only be a lost update.
                // Writer 2 at k = 59 stores 2059 under "w2k59".
                std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
                failures += !df::set(domain, key, *pl::num(w * 1000 + k));
            }
            // Leaves at once, so the child neither runs the rest of the test program nor flushes
            // output buffers inherited from the parent.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    // The children must all have ended before the domain is read, or the count of 3 * 60 = 180
    // keys could come too early.
    for (pid_t p : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto d = df::read(domain);
    EXPECT_EQ(d->size(), size_t(kWriters * kKeysEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeysEach; ++k) {
            auto* n =
                pl::as<pl::Integer>(d->get("w" + std::to_string(w) + "k" + std::to_string(k)));
            ASSERT_NE(n, nullptr) << "lost w" << w << "k" << k;
            EXPECT_EQ(n->value(), w * 1000 + k);
        }
    }
}

// The capture file's name as the wizard writes it and as the console and the
// driver's stand-in read it. The stand-in used to take process id 0, which
// no wizard has; now neither reader does.
TEST(CaptureFileName, WrittenAndReadBack) {
    EXPECT_EQ("QVCA4242PJob1_sendData.dat", df::captureFileName(4242, 1));
    // The process id has ten digits and does not fit in 32 bits, and the job is the largest
    // unsigned 32-bit number, so a narrower type in the parser would show here.
    const auto back = df::parseCaptureFileName(df::captureFileName(9999999999, 4294967295u));
    ASSERT_TRUE(back);
    EXPECT_EQ(9999999999, back->pid);
    EXPECT_EQ(4294967295, back->job);
    const struct {
        const char* name;
        int64_t pid; // -1: not a capture file's name
    } cases[] = {
        {"QVCA123PJob4_sendData.dat", 123},
        {"QVCA0PJob4_sendData.dat", -1},
        {"QVCA12345678901PJob4_sendData.dat", -1}, // eleven digits
        {"QVCA123PJob12345678901_sendData.dat", -1},
        {"QVCAPJob4_sendData.dat", -1},
        {"QVCA123PJob_sendData.dat", -1},
        {"QVCA123PJob4_sendData.dat.tmp", -1},
        {"QVCA123PJob4_sendData.da", -1},
        {"qvca123PJob4_sendData.dat", -1},
        {"QVCA-1PJob4_sendData.dat", -1},
        {"", -1},
    };
    // The whole name has to match: a trailing ".tmp", a missing last letter, a lower-case prefix,
    // a sign or an absent number refuses it.
    for (const auto& c : cases) {
        const auto parsed = df::parseCaptureFileName(c.name);
        // -1 can stand for a refusal because a minus sign is never accepted in a name.
        EXPECT_EQ(c.pid, parsed ? parsed->pid : -1) << c.name;
    }
}
