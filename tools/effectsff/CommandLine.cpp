/*
 * Turns a command's option table into both its parser and its help, and files what was typed under
 * one spelling per option. RunCommand adds the help switch to the table and calls Parse, which
 * renames clashing spellings, lets Boost split the arguments and turns its exceptions into
 * UsageErrors worded in the table's spellings. Help is looked for before the words are counted,
 * and the command's own function runs last. Name and Spelling are a pair, one giving the parser's
 * name of a row and the other leading back, so they must change together.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <iostream>
#include <ostream>

#include <boost/program_options.hpp>

#include "Tool.h"

namespace effectsff {

namespace po = boost::program_options;

std::optional<long long> WholeNumber(std::string const& text) {
    long long value = 0;
    char const* const end = text.data() + text.size();
    auto const [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" fail at once. "12x"
    // parses as 12 but stops at the x, short of the end, and a number too large for long long
    // comes back as an error.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

namespace {

std::string Bare(std::string const& spelling) {
    std::size_t const dashes = spelling.find_first_not_of('-');
    return dashes == std::string::npos ? "" : spelling.substr(dashes);
}

bool SingleDash(std::string const& spelling) {
    return spelling.size() > 1 && spelling[0] == '-' && spelling[1] != '-';
}

}  // namespace

std::string ParsedOptions::Get(std::string const& spelling, std::string const& otherwise) const {
    auto it = values.find(spelling);
    // With several values the last one wins. A switch that was given holds one empty value, so it
    // yields "" and not the fallback; Has is the way to ask about switches.
    return it == values.end() || it->second.empty() ? otherwise : it->second.back();
}

bool ParsedOptions::Before(std::string const& a, std::string const& b) const {
    auto const first = std::find(order.begin(), order.end(), a);
    // The first search must run into `first` without meeting `b`, and the second must find `b`
    // from there on. For the order -i, -o, -i, Before("-o", "-i") is false, because an -i already
    // precedes the -o.
    return first != order.end() && std::find(order.begin(), first, b) == first &&
           std::find(first, order.end(), b) != order.end();
}

std::vector<std::string> ParsedOptions::All(std::string const& spelling) const {
    auto it = values.find(spelling);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

OptionTable::OptionTable(std::string command, std::vector<OptionRow> rows)
    : command_(std::move(command)), shown_(std::move(rows)) {
    // The parser knows each spelling as an option of its own; results are
    // filed under the first.
    for (auto const& row : shown_) {
        // rows_ and primary_ grow in step, one entry each per spelling, because Spelling uses an
        // index found in one to read the other.
        rows_.push_back(row);
        primary_.push_back(row.spelling);
        if (!row.also.empty()) {
            OptionRow alias = row;
            alias.spelling = row.also;
            rows_.push_back(alias);
            primary_.push_back(row.spelling);
        }
    }
}

// The parser's name of an option: its spelling without dashes, unless
// another option has that name too with two dashes (ffmpeg's -preset, the
// encoder's speed, beside --preset FILE.json).
std::string OptionTable::Name(OptionRow const& row) const {
    std::string const bare = Bare(row.spelling);
    if (!SingleDash(row.spelling))
        return bare;
    // Rows are told apart by address, so `row` must be an element of rows_ itself. A copy would
    // meet its own original here and be renamed for no reason.
    for (auto const& other : rows_)
        if (&other != &row && Bare(other.spelling) == bare)
            return "ffmpeg:" + bare;
    return bare;
}

std::string OptionTable::Spelling(std::string const& name) const {
    // Boost may report a name with its dashes, so they are stripped before comparing.
    // "ffmpeg:preset" leads back to "-preset", and a name no row has is returned unchanged.
    std::string const bare = Bare(name);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (Name(rows_[i]) == bare)
            return primary_[i];
    return name;
}

bool OptionTable::TakesValue(std::string const& word) const {
    std::string const key = word.substr(0, word.find('='));
    // The sizes are equal only when the word has no '='. "-o" still expects its value in the next
    // argument, while "-o=x" already carries it and gives false.
    for (auto const& row : rows_)
        if (!row.value.empty() && key == row.spelling && key.size() == word.size())
            return true;
    return false;
}

ParsedOptions OptionTable::Parse(std::vector<std::string> const& args, int maxWords) const {
    po::options_description description;
    for (auto const& row : rows_) {
        std::string const name = Name(row);
        if (row.value.empty()) {
            description.add_options()(name.c_str(), row.help.c_str());
        } else if (row.repeats) {
            description.add_options()(
                name.c_str(),
                po::value<std::vector<std::string>>()->composing()->value_name(row.value),
                row.help.c_str());
        } else {
            // A plain string value accepts one occurrence; a second makes po::store throw
            // multiple_occurrences, which becomes the "takes one" message below. The vector type
            // above collects repeats instead.
            description.add_options()(name.c_str(), po::value<std::string>()->value_name(row.value),
                                      row.help.c_str());
        }
    }
    // A single-dash spelling whose name is taken by a double-dash one is
    // renamed before parsing (-preset fast, -preset=fast).
    std::vector<std::string> tokens;
    for (auto const& a : args) {
        std::string rewritten = a;
        for (auto const& row : rows_) {
            std::string const name = Name(row);
            if (name == Bare(row.spelling))
                continue;
            // The '=' in the prefix test keeps a longer option such as -presets from being taken
            // for -preset. What follows the spelling is kept, so -preset=fast becomes
            // --ffmpeg:preset=fast.
            if (a == row.spelling || a.rfind(row.spelling + "=", 0) == 0)
                rewritten = "--" + name + a.substr(row.spelling.size());
        }
        tokens.push_back(rewritten);
    }
    namespace style = po::command_line_style;
    // Long options with one dash or two, values after a blank or '='; no
    // guessing from prefixes and no bundled single letters, as ffmpeg.
    int const styles = style::allow_long | style::long_allow_adjacent | style::long_allow_next |
                       style::allow_long_disguise;
    std::string const who = command_.empty() ? "" : command_ + ": ";
    ParsedOptions parsed;
    try {
        po::parsed_options const options =
            po::command_line_parser(tokens).options(description).style(styles).run();
        po::parsed_options named(&description);
        for (auto const& o : options.options) {
            if (o.string_key.empty()) {
                for (auto const& word : o.value) {
                    // In this style Boost hands an unknown single-dash option through as an
                    // ordinary word, so it has to be refused here. A lone "-" has size 1 and stays
                    // a word.
                    if (word.size() > 1 && word[0] == '-')
                        throw po::unknown_option(word);
                    parsed.words.push_back(word);
                }
                continue;
            }
            named.options.push_back(o);
            parsed.order.push_back(Spelling(o.string_key));
            // Filing under the first spelling makes -h and --help share one entry, so callers ask
            // for one name only.
            auto& values = parsed.values[Spelling(o.string_key)];
            if (o.value.empty()) {
                values.emplace_back();
            } else {
                values.insert(values.end(), o.value.begin(), o.value.end());
            }
        }
        // The map is never read. Storing into it makes Boost check the options against the
        // description, repeats included, which run() alone does not do.
        po::variables_map checked;
        po::store(named, checked);
        // Two spellings of one option are two options to the parser.
        for (auto const& row : shown_) {
            auto it = parsed.values.find(row.spelling);
            if (!row.repeats && !row.value.empty() && it != parsed.values.end() &&
                it->second.size() > 1)
                throw UsageError{(command_.empty() ? "effectsff" : command_) + " takes one " +
                                 row.spelling};
        }
    } catch (po::unknown_option const& e) {
        // The reported name can be the whole token, so "-foo=3" is cut at the '=' and the message
        // names just "-foo".
        std::string const name = e.get_option_name();
        throw UsageError{who + "unknown option '" + name.substr(0, name.find('=')) + "'" +
                         " (effectsff " + (command_.empty() ? "" : command_ + " ") +
                         "--help lists them)"};
    } catch (po::multiple_occurrences const& e) {
        throw UsageError{(command_.empty() ? "effectsff" : command_) + " takes one " +
                         Spelling(e.get_option_name())};
    } catch (po::invalid_command_line_syntax const& e) {
        std::string const name = e.get_option_name();
        std::string const option = Spelling(name.substr(0, name.find('=')));
        // `option` is a first spelling by now, and an alias row copies its value field, so
        // comparing with the first spelling settles it for both.
        bool const isSwitch = std::any_of(rows_.begin(), rows_.end(), [&](OptionRow const& r) {
            return r.spelling == option && r.value.empty();
        });
        // "-o" at the end, or "-o=" with nothing after it.
        if (!isSwitch && (e.kind() == po::invalid_command_line_syntax::missing_parameter ||
                          e.kind() == po::invalid_command_line_syntax::empty_adjacent_parameter))
            throw UsageError{who + option + " needs a value"};
        // Reached by something like -h=1, a value attached to an option that has none.
        if (isSwitch)
            throw UsageError{who + option + " takes no value"};
        throw UsageError{who + e.what()};
    } catch (po::error const& e) {
        // The three exceptions above derive from po::error, so this handler has to come last or it
        // would swallow them and their better messages.
        throw UsageError{who + e.what()};
    }
    CheckWords(parsed, maxWords);
    return parsed;
}

void OptionTable::CheckWords(ParsedOptions const& parsed, int maxWords) const {
    // The sign is tested before the cast, since -1 would turn into a huge unsigned number. With
    // maxWords 1 and the words a and b, words[1] is b, the first one too many.
    if (maxWords >= 0 && parsed.words.size() > static_cast<std::size_t>(maxWords)) {
        throw UsageError{(command_.empty() ? "" : command_ + ": ") + "unexpected argument '" +
                         parsed.words[maxWords] + "'" + " (effectsff " +
                         (command_.empty() ? "" : command_ + " ") + "--help shows the usage)"};
    }
}

void OptionTable::Print(std::ostream& out) const {
    std::size_t width = 0;
    auto left = [](OptionRow const& s) {
        return s.spelling + (s.also.empty() ? "" : ", " + s.also) +
               (s.value.empty() ? "" : " " + s.value);
    };
    for (auto const& row : shown_)
        width = std::max(width, left(row).size());
    for (auto const& row : shown_) {
        out << "  " << std::left << std::setw(static_cast<int>(width)) << left(row) << "  ";
        // Continuation lines of the help stay in the description's column.
        for (char c : row.help) {
            out << c;
            // The column is the two leading blanks, the padded width and the two blanks of the
            // gap, hence width + 4.
            if (c == '\n')
                out << std::string(width + 4, ' ');
        }
        out << "\n";
    }
}

namespace {

OptionTable TableOf(Command const& command) {
    std::vector<OptionRow> rows = command.options;
    // Added last, so it closes the printed list. Its first spelling is the one RunCommand asks
    // for.
    rows.push_back({"-h", "", "this help", false, "--help"});
    return OptionTable(command.name, rows);
}

}  // namespace

int RunCommand(Command const& command, Options const& options,
               std::vector<std::string> const& args) {
    OptionTable const table = TableOf(command);
    // No word limit yet, so surplus words cannot get in the way of -h. A bad option still throws
    // here, even beside -h.
    ParsedOptions const parsed = table.Parse(args, -1);
    if (parsed.Has("-h")) {
        PrintHelp(command, std::cout);
        return EXIT_OK;
    }
    table.CheckWords(parsed, command.maxWords);
    return command.run(options, parsed);
}

void PrintHelp(Command const& command, std::ostream& out) {
    out << "usage: effectsff [global options] " << command.name << " " << command.synopsis << "\n"
        << command.about << "\n"
        << "\n"
           "Options:\n";
    TableOf(command).Print(out);
    // No line end is added after the notes, so a command that has notes must bring its own.
    out << "Options take one dash or two, and their value after a blank or '='.\n" << command.notes;
}

void PrintCommandList(std::vector<Command const*> const& commands, std::ostream& out) {
    // Summaries start in one column; a longer usage puts its summary on the
    // lines below, at least 20 columns in, where help2man takes it for the
    // usage's description.
    constexpr std::size_t COLUMN = 36, BELOW = 20;
    for (Command const* c : commands) {
        std::string const usage = c->name + " " + c->synopsis;
        // The 4 counts two blanks before the usage and at least two after it. A usage of 32
        // characters just fits the column at 36 and is padded with 36 - 2 - 32 = 2 blanks; one of
        // 33 sends its summary to the next line at 20.
        std::size_t const indent = usage.size() + 4 <= COLUMN ? COLUMN : BELOW;
        out << "  " << usage;
        if (indent == COLUMN) {
            out << std::string(COLUMN - 2 - usage.size(), ' ');
        } else {
            out << "\n" << std::string(BELOW, ' ');
        }
        for (char ch : c->summary) {
            out << ch;
            if (ch == '\n')
                out << std::string(indent, ' ');
        }
        out << "\n";
    }
}

}  // namespace effectsff
