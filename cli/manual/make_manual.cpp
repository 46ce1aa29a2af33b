// morvel_manual DIR: writes the manual pages morvel(1) and morvel-COMMAND(1)
// (DIR/man1/*.1) and the bash completion (DIR/completion/morvel) from the
// tool's own command-line definitions, so that they say what --help says
// and name every option and choice the tool has. Run by the build.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "libmorvel.h"

namespace fs = std::filesystem;

namespace {

// ---- what an option is, from its definition

struct OptionFacts {
    std::vector<std::string> names;  // "-o", "--output"; empty for a positional
    std::string value;               // what its value is called ("OUT", "FORMAT"); empty for a flag
    std::string limits;              // what its checks say ("{png,bmp,ppm}", "INT in [0 - 255]")
    std::vector<std::string> choices;
    bool positional = false;
    bool required = false;
    bool repeated = false;
};

// Reads the text CLI11 gives a set of choices: "{png,bmp,ppm}" yields three items, while text
// without both braces yields none, which marks the check as something else. The size test keeps
// front(), back() and the substr length valid.
std::vector<std::string> split_choices(const std::string &text) {
    std::vector<std::string> out;
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return out;
    std::stringstream in(text.substr(1, text.size() - 2));
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    return out;
}

OptionFacts facts(CLI::Option *o) {
    OptionFacts f;
    f.positional = !o->nonpositional();
    for (const std::string &s : o->get_snames()) f.names.push_back("-" + s);
    for (const std::string &l : o->get_lnames()) f.names.push_back("--" + l);
    std::string type = o->get_type_name();
    // Checks are probed by index, since CLI11 tells the end of the list by throwing
    // OptionNotFound.
    for (int i = 0;; ++i) {
        CLI::Validator *v = nullptr;
        try {
            v = o->get_validator(i);
        } catch (const CLI::OptionNotFound &) {
            break;
        }
        if (v == nullptr) break;
        const std::string d = v->get_description();
        if (d.empty()) continue;
        // CLI11 appends a check's description to the type name after a colon. Cutting it off turns
        // "C:INT in [0 - 255]" back into "C", the name to show as the value.
        const std::string tail = ":" + d;
        if (type.size() >= tail.size() && type.compare(type.size() - tail.size(), tail.size(), tail) == 0)
            type.erase(type.size() - tail.size());
        f.limits += (f.limits.empty() ? "" : ", ") + d;
        if (f.choices.empty()) f.choices = split_choices(d);
    }
    // A short range of whole numbers completes as its numbers.
    int low = 0, high = 0;
    // At most eight values are listed: "INT in [0 - 3]" gives 0 1 2 3, while [0 - 255] gives none
    // and stays a range in words.
    if (f.choices.empty() && std::sscanf(f.limits.c_str(), "INT in [%d - %d]", &low, &high) == 2 && high >= low &&
        high - low < 8)
        for (int v = low; v <= high; ++v) f.choices.push_back(std::to_string(v));
    // A positional is known by its own name. A type size of 0 is how CLI11 marks a flag, and the
    // empty value then tells the code below that no argument follows.
    f.value = f.positional ? o->get_name() : (o->get_type_size() == 0 ? "" : type);
    f.required = o->get_required();
    f.repeated = o->get_items_expected_max() > 1;
    return f;
}

std::vector<CLI::Option *> options_of(CLI::App &app) {
    return app.get_options([](const CLI::Option *) { return true; });
}

std::string words(const std::vector<std::string> &list, const std::string &between = " ") {
    std::string out;
    for (const std::string &w : list) out += (out.empty() ? "" : between) + w;
    return out;
}

// ---- manual pages

// Text with roff's special characters made plain.
std::string roff(const std::string &text) {
    // Give it plain text, before any font escapes are added, or their backslashes would be
    // printed.
    std::string out;
    bool line_start = true;
    for (char c : text) {
        // A line that starts with a dot or an apostrophe is read by roff as a request and vanishes
        // from the page. The zero-width \& in front prevents that: ".5" becomes "\&.5".
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        line_start = c == '\n';
    }
    return out;
}

// For the names -o and --output with the value OUT the page shows "-o, --output OUT", names in
// bold and the value in italics. A positional has no names, so its value stands alone.
std::string option_heading(const OptionFacts &f) {
    std::string out;
    for (std::size_t i = 0; i < f.names.size(); ++i) out += (i ? ", " : "") + std::string("\\fB") + roff(f.names[i]) + "\\fR";
    if (!f.value.empty()) out += (out.empty() ? "" : " ") + std::string("\\fI") + roff(f.value) + "\\fR";
    if (f.repeated) out += "...";
    return out;
}

std::string names_of(const std::set<CLI::Option *> &options) {
    std::string out;
    for (CLI::Option *o : options) out += (out.empty() ? "" : ", ") + o->get_name();
    return out;
}

void write_options(std::ostream &out, CLI::App &app) {
    for (CLI::Option *o : options_of(app)) {
        const OptionFacts f = facts(o);
        out << ".TP\n" << option_heading(f) << "\n" << roff(o->get_description());
        std::string notes;
        // Choices made from a number range still read as "Range: INT in [0 - 3]"; a set in braces
        // reads as "One of". Non-empty choices imply non-empty limits, so front() has a character.
        if (!f.choices.empty() && f.limits.front() == '{')
            notes += "One of: " + words(f.choices, ", ") + ". ";
        else if (!f.limits.empty())
            notes += "Range: " + f.limits + ". ";
        if (f.required && !f.positional) notes += "Required. ";
        if (!o->get_excludes().empty()) notes += "Not with " + names_of(o->get_excludes()) + ". ";
        if (!o->get_needs().empty()) notes += "Needs " + names_of(o->get_needs()) + ". ";
        if (!notes.empty()) out << "\n.br\n" << roff(notes.substr(0, notes.size() - 1));
        out << "\n";
    }
}

std::string synopsis_of(CLI::App &app, const std::string &path) {
    std::string out = "\\fB" + roff(path) + "\\fR";
    // The {} selects the CLI11 overload that lists the defined subcommands; without an argument it
    // returns those parsed from a command line, and nothing is parsed here.
    if (!app.get_subcommands({}).empty()) return out + " \\fICOMMAND\\fR [\\fIOPTIONS\\fR]";
    out += " [\\fIOPTIONS\\fR]";
    for (CLI::Option *o : options_of(app)) {
        const OptionFacts f = facts(o);
        if (f.positional) out += " \\fI" + roff(f.value) + "\\fR" + (f.repeated ? "..." : "");
    }
    return out;
}

std::string page_name(const std::string &command) {
    return command.empty() ? "morvel" : "morvel-" + command;
}

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The date field of .TH stays empty, so building on another day gives the same page. The NAME line
// keeps the form "name \- summary", which whatis and apropos index.
void write_header(std::ostream &out, const std::string &name, const std::string &summary) {
    out << ".\\\" Made by the build from the tool's command-line definitions (cli/manual/make_manual.cpp).\n"
        << ".TH " << upper(name) << " 1 \"\" \"morvel " << morvel_version_string() << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << roff(name) << " \\- " << roff(summary) << "\n";
}

// Ready-made roff, so it is written without roff(). The statuses are typed by hand and have to
// follow the exit constants that cli/main.cpp returns.
const char *kExitStatus =
    ".SH EXIT STATUS\n"
    ".TP\n0\neverything was done\n"
    ".TP\n1\nan input could not be read, decoded or written (each is reported on standard error; the others "
    "are still done), or a write to standard output failed\n"
    ".TP\n2\na wrong command line: nothing was done\n";

// `except` is the command whose page this is, left out of its own list. It is empty for the main
// page, which then lists the commands without morvel itself.
std::string see_also(const std::vector<CLI::App *> &commands, const std::string &except) {
    std::string out = ".SH SEE ALSO\n";
    std::vector<std::string> pages;
    if (!except.empty()) pages.push_back("morvel");
    for (CLI::App *c : commands)
        if (c->get_name() != except) pages.push_back(page_name(c->get_name()));
    for (std::size_t i = 0; i < pages.size(); ++i)
        out += ".BR " + roff(pages[i]) + " (1)" + (i + 1 < pages.size() ? "," : "") + "\n";
    return out +
           "\n.PP\nThe documentation of the tool, with recipes: docs/tool.md in the sources, "
           "/usr/share/doc/morvel-tools/ where the package is installed.\n";
}

void write_command_page(const fs::path &dir, CLI::App &command, const std::vector<CLI::App *> &commands) {
    const std::string name = command.get_name();
    std::ofstream out(dir / (page_name(name) + ".1"));
    write_header(out, page_name(name), command.get_description());
    out << ".SH SYNOPSIS\n" << synopsis_of(command, "morvel " + name) << "\n";
    // The full stop is added here because the same description ends the NAME line without one, so
    // a description must not bring its own.
    out << ".SH DESCRIPTION\n" << roff(command.get_description()) << ".\n";
    const std::vector<CLI::App *> subs = command.get_subcommands({});
    if (subs.empty()) {
        out << ".SH OPTIONS\n";
        write_options(out, command);
    } else {
        out << ".SH COMMANDS\n";
        // Subcommands of a command, such as inspect's header, get no page of their own: each is a
        // subsection here with its synopsis and options.
        for (CLI::App *sub : subs) {
            out << ".SS " << synopsis_of(*sub, "morvel " + name + " " + sub->get_name()) << "\n"
                << roff(sub->get_description()) << ".\n";
            write_options(out, *sub);
        }
        out << ".SH OPTIONS\n";
        write_options(out, command);
    }
    out << kExitStatus << see_also(commands, name);
}

void write_main_page(const fs::path &dir, CLI::App &app, const std::vector<CLI::App *> &commands) {
    std::ofstream out(dir / "morvel.1");
    write_header(out, "morvel", morvel::cli::kToolSummary);
    out << ".SH SYNOPSIS\n"
        << synopsis_of(app, "morvel") << "\n.br\n\\fBmorvel \\-\\-help\\-all\\fR\n.br\n\\fBmorvel \\-\\-version\\fR\n";
    std::string description = app.get_description();
    // Keeps the first line. Without a newline find gives npos and substr returns the whole text.
    description = description.substr(0, description.find('\n'));
    out << ".SH DESCRIPTION\n" << roff(description) << "\n.PP\n"
        << "Errors are one line on standard error. A picture, field or sample that is read is processed or "
           "reported, and the exit status says so. \\fBmorvel\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR lists "
           "the options of a command.\n";
    out << ".SH COMMANDS\n";
    for (CLI::App *c : commands)
        out << ".TP\n\\fB" << roff(c->get_name()) << "\\fR\n"
            << roff(c->get_description()) << "; see \\fB" << page_name(c->get_name()) << "\\fR(1).\n";
    out << ".SH OPTIONS\n";
    write_options(out, app);
    out << kExitStatus << see_also(commands, "");
}

// ---- bash completion

// Values that name files or folders complete as such; numbers and ratios do
// not complete.
const char *value_kind(const OptionFacts &f) {
    static const std::set<std::string> files = {"OUT", "IN", "FILE", "IMAGE", "FIELD", "PATH", "VIDEO", "Y4M"};
    // Choices win over the value's name. A value name that is neither DIR nor in the set completes
    // to nothing, so a new name for a path has to be added there.
    if (!f.choices.empty()) return "choices";
    if (f.value == "DIR") return "dir";
    if (files.count(f.value)) return "file";
    return "none";
}

// Walks the command tree and adds, for each command, the lines of three bash case statements: the
// step from a command to its subcommand, the words a command offers, and the completion of an
// option's value. The path names the command, empty at the top and "inspect/minis" two levels
// down.
void completion_cases(CLI::App &app, const std::string &path, std::ostream &commands, std::ostream &tables,
                      std::ostream &values) {
    std::vector<std::string> option_words, value_options, sub_names;
    for (CLI::Option *o : options_of(app)) {
        const OptionFacts f = facts(o);
        if (f.positional) continue;
        option_words.insert(option_words.end(), f.names.begin(), f.names.end());
        if (f.value.empty()) continue;
        for (const std::string &n : f.names) {
            const std::string kind = value_kind(f);
            // The key is the command path, a space and the previous word, as in "inspect/minis
            // --channel"; at the top level it starts with the space.
            values << "        \"" << path << " " << n << "\") ";
            if (kind == "choices")
                values << "COMPREPLY=($(compgen -W \"" << words(f.choices) << "\" -- \"$cur\")) ;;\n";
            else if (kind == "dir")
                values << "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n";
            else if (kind == "file")
                values << "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
            else
                values << "COMPREPLY=() ;;\n";
        }
    }
    for (CLI::App *sub : app.get_subcommands({})) sub_names.push_back(sub->get_name());
    tables << "        \"" << path << "\") subcommands=\"" << words(sub_names) << "\"; options=\"" << words(option_words)
           << "\" ;;\n";
    for (CLI::App *sub : app.get_subcommands({})) {
        // No slash is put before a top-level name, yet the pattern below has one: the script
        // matches "$command/word", so from the empty command "/inspect" leads to "inspect", and
        // then "inspect/minis" to "inspect/minis".
        const std::string child = path.empty() ? sub->get_name() : path + "/" + sub->get_name();
        commands << "            \"" << path << "/" << sub->get_name() << "\") command=\"" << child << "\" ;;\n";
        completion_cases(*sub, child, commands, tables, values);
    }
}

void write_completion(const fs::path &file, CLI::App &app) {
    std::ostringstream commands, tables, values;
    completion_cases(app, "", commands, tables, values);
    std::ofstream out(file);
    // The loop stops before the word being typed, and words matching no pattern, such as options,
    // leave the command as it is. The "*" case comes after the option values because bash takes
    // the first match.
    out << "# bash completion for morvel: its commands, options and their choices. Made by the build from\n"
           "# the tool's command-line definitions (cli/manual/make_manual.cpp).\n"
           "_morvel() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
           "    local command=\"\" subcommands=\"\" options=\"\" i\n"
           "    # The commands named so far: \"audio/decode\" after \"morvel audio decode\".\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \"$command/${COMP_WORDS[i]}\" in\n"
        << commands.str()
        << "        esac\n"
           "    done\n"
           "    case \"$command\" in\n"
        << tables.str()
        << "    esac\n"
           "    # The value of an option.\n"
           "    case \"$command $prev\" in\n"
        << values.str()
        << "        *)\n"
           "            if [[ $cur == -* ]]; then\n"
           "                COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "            elif [ -n \"$subcommands\" ]; then\n"
           "                COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
           "            else\n"
           "                compopt -o filenames\n"
           "                COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "            fi\n"
           "            ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _morvel morvel\n";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    // The streams that write the pages do not create folders, so these come first; existing ones
    // are no error.
    fs::create_directories(dir / "man1");
    fs::create_directories(dir / "completion");
    CLI::App app;
    // Defines the same commands as the tool but never parses, so no command's callback runs.
    morvel::cli::define_tool(app);
    const std::vector<CLI::App *> commands = app.get_subcommands({});
    write_main_page(dir / "man1", app, commands);
    for (CLI::App *c : commands) write_command_page(dir / "man1", *c, commands);
    write_completion(dir / "completion" / "morvel", app);
    return 0;
}
