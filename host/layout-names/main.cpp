// tidemarrow-layout-names: lists the widget names of layout files, and
// checks that the names a window looks up are there.
#include "cli/CommandLine.h"
#include "engine/ui/LayoutData.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cuts the text at commas and drops empty parts, so "a,,b," gives a and b, and an empty text gives
// an empty list. Nothing is trimmed: a space after a comma stays part of the name.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty()) out.push_back(part);
    return out;
}

// Matches whole path components from the end. The character before the suffix must be a slash, so
// "Image_right" matches "Root/Button_auto/Image_right" but not "Root/MyImage_right".
bool endsWithPath(const std::string& path, const std::string& want) {
    if (path == want) return true;
    // The strict size test comes first because the last test reads the character just before the
    // suffix, which exists only when the path is longer.
    return path.size() > want.size() && path.compare(path.size() - want.size(), want.size(), want) == 0 &&
           path[path.size() - want.size() - 1] == '/';
}

} // namespace

int main(int argc, char** argv) {
    bool namesOnly = false;
    std::vector<std::string> requireLists;
    std::vector<std::string> files;
    tmcli::CommandLine cli("tidemarrow-layout-names",
                           "Lists the widgets of each layout file (the engine's JSON layout format),\n"
                           "one per line: the name path from the root, a tab, the widget type.");
    CLI::App& app = cli.app();
    app.add_flag("--names", namesOnly, "print bare names only, each once, sorted");
    app.add_option("--require", requireLists,
                   "comma-separated names (or name paths such as Button_auto/Image_right, matched as a path "
                   "suffix) that must occur; missing ones are reported and the exit status is 1; repeatable")
        ->type_name("NAMES")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("LAYOUT", files, "layout files to list")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.footer("Exit status: 0 all fine, 1 a required name is missing, 2 a file could\n"
               "not be read or parsed, or the arguments were wrong.");
    if (int code = cli.parse(argc, argv, std::cout, std::cerr); code != tmcli::kGoOn) return code;
    if (files.empty()) return cli.fail(std::cerr, "no layout file given");
    std::vector<std::string> required;
    // All lists are joined into one, which is then checked against every file that parses.
    // Repeated names are kept, so a missing name given twice is reported twice.
    for (const std::string& list : requireLists) {
        auto more = split(list);
        required.insert(required.end(), more.begin(), more.end());
    }

    int status = 0;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot open the file\n", file.c_str());
            status = 2;
            continue;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::ui::LayoutDesc layout;
        std::string error;
        // A file that fails here is skipped before the required names are looked up, so it gives
        // status 2 and no "no widget" lines.
        if (!engine::ui::parseLayout(text, layout, error)) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
            status = 2;
            continue;
        }
        auto widgets = engine::ui::listWidgetNames(layout);
        if (files.size() > 1) std::printf("# %s\n", file.c_str());
        if (namesOnly) {
            // The set gives both the sorting and the single mention. It is made anew for each
            // file, so a name found in two files is printed under both.
            std::set<std::string> names;
            for (auto& w : widgets) {
                size_t slash = w.path.find_last_of('/');
                names.insert(slash == std::string::npos ? w.path : w.path.substr(slash + 1));
            }
            for (auto& n : names) std::printf("%s\n", n.c_str());
        } else {
            for (auto& w : widgets) std::printf("%s\t%s\n", w.path.c_str(), w.type.c_str());
        }
        for (const std::string& want : required) {
            bool found = false;
            for (auto& w : widgets) found = found || endsWithPath(w.path, want);
            if (!found) {
                std::fprintf(stderr, "%s: no widget %s\n", file.c_str(), want.c_str());
                // A missing name only raises 0 to 1. A 2 from an unreadable file stays, and a
                // later unreadable file still turns a 1 into 2.
                if (status == 0) status = 1;
            }
        }
    }
    return status;
}
