#pragma once
// "did you mean" for mistyped names: the closest candidate by edit distance.

#include <string>
#include <vector>

namespace effectsff {

// " (did you mean 'x'?)" for the closest candidate within a third of the
// word's length (at least two edits), or an empty string.
std::string DidYouMean(std::string const& word, std::vector<std::string> const& candidates);

}  // namespace effectsff
