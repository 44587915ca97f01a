/*
 * Works out which directory entry each output path lands on, so that a second output reaching the
 * same entry is refused. take walks a path from the destination: resolve finds or makes the entry
 * for a component, and directory_of turns an entry into a planned directory. A directory is listed
 * at the first lookup in it, and entries made later join the same maps, so the order of the take
 * calls decides which output gets an entry.
 */
#include "driver/output_plan.h"

#include <utility>

#include "base/ascii_case.h"
#include "fs/file_services.h"
#include "fs/short_names.h"

namespace talvoren {

output_plan::output_plan(file_services& files, std::string destination)
    : files_(files), foresee_aliases_(files.foreseeable_short_names()) {
    // Index 0 is the destination, where take starts. Directories are referred to by index because
    // a growing vector can move its elements.
    directories_.emplace_back();
    directories_.back().path = std::move(destination);
}

void output_plan::reserve(std::size_t count) {
    directory& top = directories_.front();
    top.entries.reserve(count);
    top.by_name.reserve(count);
    top.by_short.reserve(count);
    top.by_folded.reserve(count);
}

// The maps store the entry's index, read before the push. emplace keeps the first holder of a key:
// with Foo and then foo added, FOO leads to Foo.
std::size_t output_plan::add(directory& dir, entry item, std::string upper) {
    const std::size_t at = dir.entries.size();
    dir.by_name.emplace(item.long_name, at);
    if (!item.short_name.empty()) {
        dir.by_short.emplace(item.short_name == upper ? upper : ascii_upper(item.short_name), at);
    }
    dir.by_folded.emplace(std::move(upper), at);
    dir.entries.push_back(std::move(item));
    return at;
}

std::size_t output_plan::resolve(std::size_t index, const std::string& component) {
    directory& dir = directories_[index];
    if (!dir.listed) {
        dir.listed = true;
        std::vector<named_entry> names;
        // A directory that cannot be listed holds nothing to meet.
        if (!dir.path.empty() && files_.lfn_find_names(dir.path, names) == 0) {
            dir.entries.reserve(dir.entries.size() + names.size());
            for (named_entry& found : names) {
                entry item;
                item.long_name = std::move(found.long_name);
                item.short_name = std::move(found.short_name);
                item.existing = true;
                std::string upper = ascii_upper(item.long_name);
                add(dir, std::move(item), std::move(upper));
            }
        }
    }
    const std::string upper = ascii_upper(component);
    // The exact name goes first, so foo finds its own entry even where Foo holds the folded key
    // FOO.
    for (const auto* names : {&dir.by_name, &dir.by_short, &dir.by_folded}) {
        const auto found = names->find(names == &dir.by_name ? component : upper);
        if (found != names->end()) {
            return found->second;
        }
    }
    entry made;
    made.long_name = component;
    if (foresee_aliases_) {
        // The callback reports aliases already held here, by listed and planned entries alike.
        made.short_name = new_short_name(component, dir.next_alias, [&](const std::string& name) {
            return dir.by_short.count(name) != 0;
        });
    }
    return add(dir, std::move(made), upper);
}

std::size_t output_plan::directory_of(std::size_t index, std::size_t at) {
    const entry& through = directories_[index].entries[at];
    if (through.directory >= 0) {
        return static_cast<std::size_t>(through.directory);
    }
    // Below an existing directory an existing one is listed; one the run makes
    // holds nothing yet.
    std::string path;
    if (through.existing) {
        path = directories_[index].path + through.long_name + "\\";
    }
    const std::size_t child = directories_.size();
    directories_.emplace_back();
    directories_.back().path = std::move(path);
    // Looked up anew, since emplace_back may have invalidated `through`.
    directories_[index].entries[at].directory = static_cast<int>(child);
    return child;
}

bool output_plan::take(const std::string& relative) {
    std::size_t dir = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = relative.find('\\', start)) != std::string::npos;
         start = end + 1) {
        // Empty components are skipped, so doubled or leading backslashes change nothing.
        if (end > start) {
            dir = directory_of(dir, resolve(dir, relative.substr(start, end - start)));
        }
    }
    // resolve can add entries but no directory, so directories_[dir] stays in place while it runs.
    entry& output = directories_[dir].entries[resolve(dir, relative.substr(start))];
    if (output.output) {
        return false;
    }
    output.output = true;
    return true;
}

}  // namespace talvoren
