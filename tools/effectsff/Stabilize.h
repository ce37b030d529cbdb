#pragma once
// The stabilizer's two steps as a host runs them: a first pass over the
// whole input writes per-frame transforms, then the stabilizer effect reads
// them while the chain runs.

#include <string>

#include "Input.h"
#include "Tool.h"

namespace effectsff {

// A temporary transforms file, removed when this goes.
class TransformsFile {
public:
    TransformsFile();
    ~TransformsFile();
    TransformsFile(TransformsFile const&) = delete;
    TransformsFile& operator=(TransformsFile const&) = delete;
    std::string const& Path() const { return path_; }

private:
    std::string path_;
};

// Runs the stabilizer's analysis description over every frame of `input`'s
// video stream `videoStream` (-1: the best) through a graph of the tool's
// own. Returns false when interrupted.
bool AnalyseMotion(Options const& options, std::string const& input,
                   std::string const& transformsPath, bool quiet,
                   InputOptions const& inputOptions = {}, int videoStream = -1);

// The stabilizer in its correction step, reading `transformsPath`.
VideoEffect CreateCorrectionStep(Options const& options, std::string const& transformsPath);

}  // namespace effectsff
