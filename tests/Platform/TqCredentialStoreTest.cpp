/*
 * Exercises the lookup, store and remove calls of a file store, a store that falls back from a
 * preferred one to a file, and the secret service store. The fallback test switches an in-memory
 * store on and off through a shared flag, and looks at the file through a second store object to
 * see what reached the disk. The file lies under the fixture's home().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "Platform/TqCredentialStore.h"
#include "Platform/TqFileIO.h"
#include "support/TqTestHome.h"

namespace {

namespace fs = std::filesystem;

// A preferred store that is there or not, as the test says.
class TqMemoryCredentialStore final : public TqCredentialStore {
public:
    // Holds a reference, so flipping the caller's bool takes effect at the next call; the bool
    // must outlive the store.
    explicit TqMemoryCredentialStore(bool& available) : available_(available) {}

    std::optional<std::string> lookup(const std::string& key) override {
        auto found = secrets.find(key);
        // An absent key and a store that is away give the same empty answer.
        if (!available_ || found == secrets.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    bool store(const std::string& key, const std::string& secret) override {
        if (!available_) {
            return false;
        }
        secrets[key] = secret;
        return true;
    }
    bool remove(const std::string& key) override {
        if (!available_) {
            return false;
        }
        // Erasing a key that is not there still reports success; false is kept for a store that is
        // away.
        secrets.erase(key);
        return true;
    }

    std::map<std::string, std::string> secrets;

private:
    bool& available_;
};

class TqCredentialStoreTest : public TqTestHome {
protected:
    fs::path file() const { return home() / "config/credentials.json"; }
    // Keeps the nine permission bits. A failed stat gives 0, so a missing file cannot pass for
    // 0600.
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }
};

TEST_F(TqCredentialStoreTest, AFileOnlyTheUserReads) {
    // A file left readable by others is replaced by one that is not.
    ASSERT_TRUE(fs::create_directories(file().parent_path()));
    ASSERT_TRUE(tq::writeFileAtomically(file(), "{}", 0644));
    TqCredentialFile store(file());

    ASSERT_TRUE(store.store("k1", "secret-1"));
    ASSERT_TRUE(store.store("k2", "secret-2"));
    // Checked after two writes, so rewriting the file must not loosen the mode either.
    EXPECT_EQ(mode(file()), 0600u);
    EXPECT_EQ(store.lookup("k1"), "secret-1");
    EXPECT_TRUE(store.remove("k1"));
    EXPECT_FALSE(store.lookup("k1"));
    // A fresh object has read nothing before, so k2 must come from the disk, and removing k1 must
    // have left it there.
    EXPECT_EQ(TqCredentialFile(file()).lookup("k2"), "secret-2");
    EXPECT_TRUE(store.remove("never-stored"));
}

TEST_F(TqCredentialStoreTest, ADamagedFileReadsAsEmptyAndIsWrittenAnew) {
    ASSERT_TRUE(fs::create_directories(file().parent_path()));
    // The array is not closed, so this does not parse as JSON.
    ASSERT_TRUE(tq::writeFileAtomically(file(), "[1, 2", 0600));
    TqCredentialFile store(file());

    EXPECT_FALSE(store.lookup("k1"));
    ASSERT_TRUE(store.store("k1", "secret-1"));
    EXPECT_EQ(store.lookup("k1"), "secret-1");
}

TEST_F(TqCredentialStoreTest, TheFileServesOnlyWhileThePreferredStoreIsAway) {
    bool available = false;
    auto preferred = std::make_unique<TqMemoryCredentialStore>(available);
    // Taken before the move: ownership passes on but the object stays where it is, so the
    // reference holds as long as store does.
    auto& memory = *preferred;
    TqFallbackCredentialStore store(std::move(preferred),
                                    std::make_unique<TqCredentialFile>(file()));
    TqCredentialFile onDisk(file());

    ASSERT_TRUE(store.store("k1", "secret-1"));
    EXPECT_EQ(onDisk.lookup("k1"), "secret-1");
    EXPECT_EQ(store.lookup("k1"), "secret-1");

    // The preferred store is back: the secret moves over and leaves the file.
    available = true;
    // The lookup itself moves the secret; no other call comes between the flag and this line.
    EXPECT_EQ(store.lookup("k1"), "secret-1");
    EXPECT_EQ(memory.secrets["k1"], "secret-1");
    EXPECT_FALSE(onDisk.lookup("k1"));

    // A new secret goes to the preferred store and drops an older copy on disk.
    ASSERT_TRUE(onDisk.store("k2", "old"));
    ASSERT_TRUE(store.store("k2", "new"));
    EXPECT_EQ(memory.secrets["k2"], "new");
    EXPECT_FALSE(onDisk.lookup("k2"));

    EXPECT_TRUE(store.remove("k1"));
    EXPECT_FALSE(store.lookup("k1"));
}

TEST_F(TqCredentialStoreTest, WithoutASessionBusTheSecretServiceIsAwayAtOnce) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because changing the environment may invalidate the pointer getenv returned.
    // Afterwards the pointer serves only to tell whether the variable was set.
    const std::string savedAddress = saved ? saved : "";
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeDir = savedRuntime ? savedRuntime : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", home().c_str(), 1);

    TqSecretServiceStore store;
    EXPECT_FALSE(TqSecretServiceStore::sessionBusConfigured());
    EXPECT_FALSE(store.store("k1", "secret-1"));
    EXPECT_FALSE(store.lookup("k1"));

    // Later tests in this process share the environment, so a variable that was unset must end up
    // unset, not empty.
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    if (savedRuntime) {
        ::setenv("XDG_RUNTIME_DIR", savedRuntimeDir.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
