// effectsff without --plugin finds the plug-in as any host does: through
// EFFECTSFF_PLUGIN_PATH first, then the module directory beside the host
// library.
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

#include "ToolFixture.h"

namespace tooltest {
namespace {

class PluginSearchTool : public EffectsffTool {
protected:
    void TearDown() override {
        unsetenv("EFFECTSFF_PLUGIN_PATH");
        EffectsffTool::TearDown();
    }
    Result RunWithoutPluginOption(std::vector<std::string> const& args) const {
        std::vector<std::string> argv = {EFFECTSFF_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t const pid = Spawn(argv, Path(".stdout"), Path(".stderr"));
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadFile(Path(".stdout"));
        r.err = ReadFile(Path(".stderr"));
        return r;
    }
};

TEST_F(PluginSearchTool, TheModuleDirectoryServesWhenNothingElseIsGiven) {
    unsetenv("EFFECTSFF_PLUGIN_PATH");
    Result const r = RunWithoutPluginOption({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("negate"), std::string::npos) << r.out;
}

TEST_F(PluginSearchTool, TheVariableIsSearchedBeforeTheModuleDirectory) {
    // Not a library: finding it first must fail the run, naming it.
    std::ofstream(Path("libEffectsFF.so")) << "not a plug-in\n";
    setenv("EFFECTSFF_PLUGIN_PATH", dir_.c_str(), 1);
    Result const r = RunWithoutPluginOption({"list"});
    ExpectRefused(r, Path("libEffectsFF.so"));
}

}  // namespace
}  // namespace tooltest
