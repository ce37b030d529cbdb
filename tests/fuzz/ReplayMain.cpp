// Runs files (or every file of directories) through the fuzz target once
// each: the seed corpus as a regression test in builds without libFuzzer.
// A seed named valid-*.txt stands for one registration with valid settings:
// it fails the run when its effect made no picture or buffer of its own.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzEffects.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (auto const& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    int idle = 0;
    for (fs::path const& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        std::string const data((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::fprintf(stderr, "running %s\n", file.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<uint8_t const*>(data.data()), data.size());
        if (file.filename().string().rfind("valid-", 0) == 0 && FuzzOwnOutputs() == 0) {
            std::fprintf(stderr, "%s: its effect made nothing of its own\n", file.c_str());
            ++idle;
        }
    }
    std::fprintf(stderr, "%zu inputs ran\n", files.size());
    return files.empty() || idle ? 2 : 0;
}
