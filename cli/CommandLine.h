#pragma once
// One command-line parser for every Tidemarrow program (CLI11 underneath),
// shared by the server and the client side without either including the
// other. Conventions: `--name VALUE` or `--name=VALUE`; a repeated option
// keeps its last value; numbers are whole decimal numbers checked against a
// range; every mistake is one line "PROGRAM: REASON (see --help)" and exit
// status 2; `-h`/`--help` prints the options and exits 0.
//
// Adding a flag:
//   tmcli::CommandLine cli("tidemarrow-play", "What the program does.");
//   cli.app().add_option("--directory", o.directory, "server directory host")->type_name("HOST:PORT");
//   cli.app().add_flag("--fast", o.fast, "run frames back to back");
//   cli.number("--frames", o.frames, 1L, 1000000000L, "stop after N frames");
//   if (int code = cli.parse(argc, argv, std::cout, std::cerr); code >= 0) return code;
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tmcli {

constexpr int kGoOn = -1;      // parse(): the program runs
constexpr int kExitHelp = 0;   // parse(): help was printed
constexpr int kExitUsage = 2;  // parse() and usageError(): bad command line

// The common error exit: writes "PROGRAM: REASON (see --help)" and returns 2.
inline int usageError(std::ostream& err, const std::string& program, const std::string& reason) {
    err << program << ": " << reason << " (see --help)\n";
    return kExitUsage;
}

// Whole decimal number within lo..hi; false for anything else ("12abc",
// "0x10", " 5", "+5", overflow).
template <class T>
bool parseWhole(const std::string& text, T lo, T hi, T& out) {
    static_assert(std::is_integral<T>::value, "whole numbers only");
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    const size_t start = negative ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    char* end = nullptr;
    if (negative) {
        if (!std::is_signed<T>::value) return false;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0') return false;
        if (v < static_cast<long long>(lo) || v > static_cast<long long>(hi)) return false;
        out = static_cast<T>(v);
        return true;
    }
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    if (hi < T(0) || v > static_cast<unsigned long long>(hi)) return false;
    if (lo > T(0) && v < static_cast<unsigned long long>(lo)) return false;
    out = static_cast<T>(v);
    return true;
}

// Finite decimal number within lo..hi ("1.5", "30", not "1.5s" or "nan").
inline bool parseReal(const std::string& text, double lo, double hi, double& out) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

class CommandLine {
public:
    CommandLine(std::string program, const std::string& description)
        : m_program(std::move(program)), m_app(description, m_program) {
        m_app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        m_app.allow_extras();  // reported by parse() in the project's words
        m_app.get_formatter()->column_width(26);
    }

    CLI::App& app() { return m_app; }
    const std::string& program() const { return m_program; }

    // --name N, a whole number within lo..hi.
    template <class T>
    CLI::Option* number(const std::string& name, T& target, T lo, T hi, const std::string& help) {
        return m_app
            .add_option_function<std::string>(
                name,
                [name, &target, lo, hi](const std::string& text) {
                    if (!parseWhole(text, lo, hi, target))
                        throw CLI::ValidationError(name + " needs a whole number from " + std::to_string(lo) + " to " +
                                                   std::to_string(hi) + ", got '" + text + "'");
                },
                help)
            ->type_name("N");
    }

    // --name X, a decimal number within lo..hi.
    CLI::Option* real(const std::string& name, double& target, double lo, double hi, const std::string& help) {
        return m_app
            .add_option_function<std::string>(
                name,
                [name, &target, lo, hi](const std::string& text) {
                    if (!parseReal(text, lo, hi, target))
                        throw CLI::ValidationError(name + " needs a number from " + trimmed(lo) + " to " + trimmed(hi) +
                                                   ", got '" + text + "'");
                },
                help)
            ->type_name("X");
    }

    // How an unknown option is reported (default "unknown option --x").
    void describeUnknown(std::function<std::string(const std::string&)> f) { m_unknown = std::move(f); }

    // Parses args (args[0] is the program). Returns kGoOn, or kExitHelp with
    // the help text in `text`, or kExitUsage with the reason in `text`.
    int parse(const std::vector<std::string>& args, std::string& text) {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        if (!reversed.empty()) reversed.pop_back();  // the program name
        try {
            m_app.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            text = m_app.help();
            return kExitHelp;
        } catch (const CLI::ParseError& e) {
            text = reason(e);
            return kExitUsage;
        }
        const std::vector<std::string> rest = m_app.remaining();
        if (!rest.empty()) {
            text = rest.front().size() > 1 && rest.front()[0] == '-' ? unknown(rest.front())
                                                                     : "unexpected argument '" + rest.front() + "'";
            return kExitUsage;
        }
        return kGoOn;
    }

    // The same, printing help to out or the reason to err.
    int parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
        std::string text;
        const int code = parse(args, text);
        if (code == kExitHelp) out << text;
        if (code == kExitUsage) usageError(err, m_program, text);
        return code;
    }

    // A check after parsing (a combination of flags) failed: the common exit.
    int fail(std::ostream& err, const std::string& reason) const { return usageError(err, m_program, reason); }

private:
    static std::string trimmed(double v) {
        std::string s = std::to_string(v);
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
            const bool dot = s.back() == '.';
            s.pop_back();
            if (dot) break;
        }
        return s;
    }

    std::string unknown(const std::string& arg) const {
        if (m_unknown) return m_unknown(arg);
        return "unknown option " + arg.substr(0, arg.find('='));
    }

    // CLI11's own texts, in the words the programs always used.
    static std::string reason(const CLI::ParseError& e) {
        std::string what = e.what();
        // "--listen: 1 required TEXT missing"
        const auto colon = what.find(": ");
        if (colon != std::string::npos && what.find(" required ", colon) != std::string::npos && what.size() > 8 &&
            what.compare(what.size() - 8, 8, " missing") == 0)
            return what.substr(0, colon) + " needs a value";
        return what;
    }

    std::string m_program;
    CLI::App m_app;
    std::function<std::string(const std::string&)> m_unknown;
};

}  // namespace tmcli
