/*
 * Compares a mistyped word with each candidate by edit distance and returns the closest as a hint,
 * with a leading space so that it can follow a message directly.
 */
#include "Suggest.h"

#include <algorithm>
#include <cctype>

namespace effectsff {

namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Levenshtein distance, case-insensitive: keys are camel case and users type
// them in any case.
std::size_t Distance(std::string const& a, std::string const& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // A single row serves as the whole table: `row[j]` holds the previous line's value until
        // overwritten, and `diagonal` saves the one up and to the left.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t const up = row[j];
            std::size_t const substitute = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({up + 1, row[j - 1] + 1, substitute});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string DidYouMean(std::string const& word, std::vector<std::string> const& candidates) {
    std::size_t const limit = std::max<std::size_t>(2, word.size() / 3);
    std::string best;
    // One past the limit, so that `<` still accepts the limit itself: nine letters allow 3 edits,
    // not 4. On a tie the earlier candidate stays.
    std::size_t bestDistance = limit + 1;
    for (auto const& c : candidates) {
        std::size_t const d = Distance(word, c);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best.empty() ? std::string() : " (did you mean '" + best + "'?)";
}

}  // namespace effectsff
