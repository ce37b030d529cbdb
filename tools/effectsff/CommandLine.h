#pragma once
// The command lines of the tool, read with Boost.Program_options in the
// spelling ffmpeg users bring: single-dash long options (-threads, -c:v),
// -opt=value and --opt=value, each option at most once unless it repeats
// by nature (-e, --audio, --preset). Every command's help is printed from
// the same table its parser is built from, and every command is parsed and
// run through one entry, RunCommand.

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace effectsff {

// A whole number written plainly (digits, perhaps after a minus sign, nothing
// around them), as option values take them; nothing for other text or a
// number beyond 64 bits.
std::optional<long long> WholeNumber(std::string const& text);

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
    // A UsageError when more than `maxWords` words were given (-1: any number).
    void CheckWords(ParsedOptions const& parsed, int maxWords) const;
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

struct Options;

// One command of the tool: its options, what its help says, and what runs it.
struct Command {
    std::string name;
    std::string synopsis;            // what follows the command word in its usage
    std::string summary;             // its entry in the tool's help; '\n' continues it
    std::string about;               // its own help's first lines, under the usage
    std::vector<OptionRow> options;  // -h and --help come with every command
    int maxWords;                    // words that are no option it takes (-1: any number)
    int (*run)(Options const& options, ParsedOptions const& parsed);
    std::string notes = {};  // its own help's lines after the options
};

// The command's arguments parsed and the command run, or its help printed
// when -h or --help is among them (whatever words are given with it).
int RunCommand(Command const& command, Options const& options,
               std::vector<std::string> const& args);
void PrintHelp(Command const& command, std::ostream& out);
// "  NAME SYNOPSIS  summary" for each, as the tool's help lists them.
void PrintCommandList(std::vector<Command const*> const& commands, std::ostream& out);

}  // namespace effectsff
