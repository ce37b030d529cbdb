#pragma once
// The command lines of the tool, read with Boost.Program_options in the
// spelling ffmpeg users bring: single-dash long options (-threads, -c:v),
// -opt=value and --opt=value, each option at most once unless it repeats
// by nature (-e, --audio, --preset). Every command's help is printed from
// the same table its parser is built from.

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace effectsff {

struct OptionRow {
    std::string spelling;  // as typed: "-i", "--preset", "-c:v"
    std::string value;     // the value's name in the help; empty for a switch
    std::string help;
    bool repeats = false;   // may be given more than once, kept in order
    std::string also = {};  // another spelling of the same option ("--help" for "-h")
};

// What a command line gave: each option's values in order (a switch: one
// empty value), and the words that are no option.
struct ParsedOptions {
    std::map<std::string, std::vector<std::string>> values;  // by spelling
    std::vector<std::string> words;
    std::vector<std::string> order;  // spellings in the order given

    // Whether `a` was given before the first `b` (false when either is missing).
    bool Before(std::string const& a, std::string const& b) const;

    bool Has(std::string const& spelling) const { return values.count(spelling) > 0; }
    // The option's value, or `otherwise` when it was not given.
    std::string Get(std::string const& spelling, std::string const& otherwise = "") const;
    std::vector<std::string> All(std::string const& spelling) const;
};

class OptionTable {
public:
    // `command` names the command in messages ("apply"; empty: the tool).
    OptionTable(std::string command, std::vector<OptionRow> rows);
    // UsageErrors for unknown, repeated or incomplete options, and for
    // words beyond `maxWords` (-1: any number).
    ParsedOptions Parse(std::vector<std::string> const& args, int maxWords = 0) const;
    // One line per option, aligned as help2man reads them.
    void Print(std::ostream& out) const;
    // Whether `word` is an option of the table that takes a value.
    bool TakesValue(std::string const& word) const;

private:
    std::string Name(OptionRow const& row) const;
    std::string Spelling(std::string const& name) const;

    std::string command_;
    std::vector<OptionRow> shown_;      // as given, for the help
    std::vector<OptionRow> rows_;       // every spelling
    std::vector<std::string> primary_;  // the first spelling of each of rows_
};

}  // namespace effectsff
