// Rule files are read as they are: a missing one, a directory of that name and a
// symbolic link (which git does not follow either) hold no rules.
#include "fs/dos/ignore_rules.h"

#include <utility>

#include "base/ascii_case.h"
#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/dos/path_split.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

bool is_git_name(const std::string& name) { return equal_ignoring_ascii_case(name, ".git"); }

// The text of the rule file `path` into `text`; empty when there is none to read.
status read_rule_file(file_services& services, const std::string& path, std::string& text) {
    text.clear();
    unsigned attributes = 0;
    if (services.lfn_get_attributes(path, attributes) != 0 ||
        (attributes & (attr_directory | attr_link)) != 0) {
        return std::nullopt;
    }
    const int handle = services.lfn_open(path, open_read | share_deny_none | open_no_follow, 0);
    if (handle < 0) {
        return std::nullopt;
    }
    char buffer[16384];
    for (;;) {
        const long got = services.read(handle, buffer, sizeof buffer);
        if (got < 0) {
            services.close(handle);
            return make_error(exit_io_error, "error reading from \"%s\"", path.c_str());
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    services.close(handle);
    return std::nullopt;
}

// Adds the rules of the file `path` to `lists`, at the front (`deepest`) or
// the end; a file without patterns adds nothing.
status add_rules(file_services& services, std::vector<std::shared_ptr<const ignore_list>>& lists,
                 const std::string& path, const std::string& base, bool deepest) {
    std::string text;
    if (status error = read_rule_file(services, path, text)) {
        return error;
    }
    auto list = std::make_shared<const ignore_list>(parse_ignore_list(text, base));
    if (!list->patterns.empty()) {
        lists.insert(deepest ? lists.begin() : lists.end(), std::move(list));
    }
    return std::nullopt;
}

bool holds_git(file_services& services, const std::string& directory) {
    unsigned attributes = 0;
    return services.lfn_get_attributes(directory + ".git", attributes) == 0;
}

// `path` without its last component, with its backslash ("C:\A\B" -> "C:\A\");
// empty for a root.
std::string parent_of(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '\\') {
        trimmed.pop_back();
    }
    const std::size_t cut = name_part(trimmed);
    if (cut == 0 || cut >= trimmed.size()) {
        return std::string();
    }
    return trimmed.substr(0, cut);
}

}  // namespace

ignore_rules ignore_rules::at_start(file_services& services, const std::string& directory,
                                    bool fold) {
    ignore_rules rules(services);
    rules.fold_ = fold;
    std::string start;
    if (!services.lfn_on_drive(directory) || services.get_long_path(directory, start) != 0) {
        return rules;  // without long names there are no rule files to find
    }
    if (start.back() != '\\') {
        start += '\\';
    }
    std::string top = start;
    for (std::string at = start; !at.empty(); at = parent_of(at)) {
        if (holds_git(services, at)) {
            top = at;
            break;
        }
    }
    if (holds_git(services, top)) {
        rules.error_ =
            add_rules(services, rules.lists_, top + ".git\\info\\exclude", std::string(), false);
    }
    if (!rules.error_) {
        rules.error_ = add_rules(services, rules.lists_, top + ".gitignore", std::string(), true);
    }

    // Down from the top to the start, one directory at a time, as a walk would go.
    std::string dos_directory = top;
    std::size_t at = top.size();
    while (!rules.error_ && at < start.size()) {
        const std::size_t end = start.find('\\', at);
        const std::string name = start.substr(at, end - at);
        at = end + 1;
        dos_directory += name + '\\';
        if (rules.ignores(name, true)) {
            rules.all_ignored_ = true;
            return rules;
        }
        rules = rules.enter(dos_directory, name);
    }
    return rules;
}

ignore_rules ignore_rules::enter(const std::string& directory, const std::string& long_name) const {
    ignore_rules inner(*services_);
    inner.fold_ = fold_;
    inner.all_ignored_ = all_ignored_;
    inner.relative_ = relative_ + long_name + '/';
    if (!all_ignored_) {
        inner.lists_ = lists_;
        inner.error_ =
            add_rules(*services_, inner.lists_, directory + ".gitignore", inner.relative_, true);
    }
    return inner;
}

bool ignore_rules::ignores(const std::string& long_name, bool is_directory) const {
    if (all_ignored_ || is_git_name(long_name)) {
        return true;
    }
    const std::string path = relative_ + long_name;
    for (const auto& list : lists_) {
        const ignore_verdict verdict = match_ignore_list(*list, path, is_directory, fold_);
        if (verdict != ignore_verdict::no_match) {
            return verdict == ignore_verdict::ignored;
        }
    }
    return false;
}

}  // namespace talvoren
