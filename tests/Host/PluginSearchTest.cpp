// Where a host finds the plug-in without a path: EFFECTSFF_PLUGIN_PATH's
// entries first, then the module directory beside the host library.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Core/Interfaces/Exception.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "TestSupport.h"

namespace test {
namespace {

// Resolves links so that two spellings of one file compare equal. A missing path gets a prefix,
// which keeps it from matching an existing one and shows up in the failure message. realpath
// allocates the result, so it is freed here.
std::string Canonical(std::string const& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string const result = resolved ? resolved : "(missing) " + path;
    free(resolved);
    return result;
}

// Cuts at the last slash: "/a/b.so" gives "/a". Without a slash the whole text is returned.
std::string DirectoryOf(std::string const& path) {
    return path.substr(0, path.rfind('/'));
}

class PluginSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/effectsff-plugin-search-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The environment belongs to the whole process, so the variable is cleared before and
        // after each test.
        unsetenv("EFFECTSFF_PLUGIN_PATH");
    }
    void TearDown() override {
        unsetenv("EFFECTSFF_PLUGIN_PATH");
        EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    // A directory holding the built plug-in under its module name.
    std::string DirectoryWithPlugin(std::string const& name) {
        std::string const dir = dir_ + "/" + name;
        EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
        // The link target is made absolute, because a relative one would be looked up from the
        // link's own directory.
        EXPECT_EQ(
            symlink(Canonical(EFFECTSFF_PLUGIN_PATH).c_str(), (dir + "/libEffectsFF.so").c_str()),
            0);
        return dir;
    }
    std::string dir_;
};

TEST_F(PluginSearch, WithoutTheVariableTheModuleDirectoryBesideTheHostLibraryIsUsed) {
    auto const places = PluginSearchPath();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(Canonical(DirectoryOf(places[0])), Canonical(DirectoryOf(HOST_LIBRARY_PATH)));
    EXPECT_EQ(Canonical(FindPlugin()), Canonical(EFFECTSFF_PLUGIN_PATH));

    auto factory = EffectFactory::Create();
    LoadPlugin(*factory);
    bool negate = false;
    for (auto const& r : factory->GetRegistrations())
        negate = negate || r.classId == IEffectNegateVideo::CLASS_ID;
    EXPECT_TRUE(negate);
}

TEST_F(PluginSearch, TheVariablesEntriesComeFirstInOrderAndEmptyOnesAreSkipped) {
    std::string const empty = dir_ + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    std::string const first = DirectoryWithPlugin("first");
    std::string const second = DirectoryWithPlugin("second");
    // The outer and doubled colons make empty entries, which are dropped. Four named entries and
    // the module directory give the five places below; a missing directory is still listed.
    std::string const list = ":/nonexistent::" + empty + ":" + first + ":" + second + ":";
    setenv("EFFECTSFF_PLUGIN_PATH", list.c_str(), 1);

    auto const places = PluginSearchPath();
    ASSERT_EQ(places.size(), 5u);
    EXPECT_EQ(places[0], "/nonexistent");
    EXPECT_EQ(places[1], empty);
    EXPECT_EQ(places[2], first);
    EXPECT_EQ(places[3], second);
    // The empty directory is passed over, and the first match wins over the second.
    EXPECT_EQ(FindPlugin(), first + "/libEffectsFF.so");
}

TEST_F(PluginSearch, AnEntryNamingAFileIsTakenAsThePlugin) {
    // The file name differs from the module name, so only taking the entry as a file can find it.
    std::string const file = dir_ + "/renamed.so";
    ASSERT_EQ(symlink(Canonical(EFFECTSFF_PLUGIN_PATH).c_str(), file.c_str()), 0);
    setenv("EFFECTSFF_PLUGIN_PATH", file.c_str(), 1);
    EXPECT_EQ(FindPlugin(), file);
}

TEST_F(PluginSearch, EntriesWithoutThePluginFallThroughToTheModuleDirectory) {
    setenv("EFFECTSFF_PLUGIN_PATH", (dir_ + ":/nonexistent").c_str(), 1);
    EXPECT_EQ(Canonical(FindPlugin()), Canonical(EFFECTSFF_PLUGIN_PATH));
}

TEST_F(PluginSearch, NothingFoundNamesEveryPlaceSearched) {
    try {
        // Places given explicitly replace the usual list, so the module directory does not rescue
        // this search.
        FindPlugin({"/nonexistent-a", dir_});
        FAIL() << "no plug-in should be found";
    } catch (EffectException const& e) {
        EXPECT_EQ(DescriptionOf(e),
                  "No plug-in libEffectsFF.so found (searched: /nonexistent-a, " + dir_ + ")");
    }
}

}  // namespace
}  // namespace test
