// The entries a run's outputs take below a destination, foreseen before anything
// is written, so that no two outputs meet in one entry: not by the same long
// name, nor in another letter case, nor through a short name, be it one an
// existing entry holds or the alias a new copy of an earlier output takes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "fs/file_services.h"

namespace talvoren {

class output_plan {
public:
    // `destination`: an existing directory, ending in a backslash or a colon, on
    // a drive with long names; listed through `files`.
    output_plan(file_services& files, std::string destination);
    // Room for `count` outputs in the destination itself.
    void reserve(std::size_t count);

    // Takes the output at `relative` (below the destination, '\' between its
    // components), resolved as the file services resolve a name: the exact
    // name, else the short name, else the name with letter case ignored, among
    // what is there and what earlier outputs make. False when it comes to an
    // entry that an earlier output took.
    bool take(const std::string& relative);

private:
    struct entry {
        std::string long_name;
        std::string short_name;  // empty where it cannot be foreseen
        bool existing = false;   // there before the run
        int directory = -1;      // the planned directory it is, once a path went through it
        bool output = false;     // an output of the run
    };
    struct directory {
        std::string path;     // its DOS path ending in '\'; empty for one the run makes
        bool listed = false;  // what is there has been read
        std::vector<entry> entries;
        std::unordered_map<std::string, std::size_t> by_name;    // exact long name
        std::unordered_map<std::string, std::size_t> by_short;   // upper-case short name
        std::unordered_map<std::string, std::size_t> by_folded;  // upper-case long name, first
        std::unordered_map<std::string, unsigned> next_alias;
    };

    // Adds `item`, whose long name is `upper` in upper case, to `dir`.
    static std::size_t add(directory& dir, entry item, std::string upper);
    // The entry `component` names in directory `index`, made when there is none.
    std::size_t resolve(std::size_t index, const std::string& component);
    // The planned directory that entry `at` of directory `index` is.
    std::size_t directory_of(std::size_t index, std::size_t at);

    file_services& files_;
    std::vector<directory> directories_;
    bool foresee_aliases_;
};

}  // namespace talvoren
