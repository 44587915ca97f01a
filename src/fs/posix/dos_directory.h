// What the layer knows about one host directory: its entries by host name, with
// the short name of each, and the indexes that resolve a DOS component in a few
// hash lookups (exact name, short name, name with letter case ignored).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talvoren {

struct dos_entry {
    const std::string* host_name = nullptr;  // the key of the entry in its directory
    std::string short_name;                  // unique in the directory, fixed for the run
};

class dos_directory {
public:
    dos_directory() = default;
    dos_directory(const dos_directory&) = delete;
    dos_directory& operator=(const dos_directory&) = delete;

    // Takes the host names of a fresh listing and gives every entry its short
    // name, in byte order of the names. Names outside the DOS view (holding a
    // character no DOS long name can hold) and "." and ".." are left out.
    void assign(std::vector<std::string> names);

    // The entry that DOS component `component` names: with long names, the exact
    // host name, else the short name (case ignored), else the first host name
    // equal with case ignored; without long names, the short name only.
    const dos_entry* lookup(const std::string& component, bool long_names) const;
    const dos_entry* find_exact(const std::string& host_name) const;

    // Adds an entry the run created (or came upon) under `host_name`, giving it a
    // short name by the same rules without renumbering others. Returns the entry,
    // or the existing one when the name is known already; null when unreachable.
    const dos_entry* add(const std::string& host_name);
    // Forgets the entry of `host_name`, when there is one.
    void remove(const std::string& host_name);

    // All entries, in byte order of their host names.
    const std::map<std::string, dos_entry>& entries() const { return entries_; }

private:
    static bool reachable(const std::string& name);
    dos_entry& insert(const std::string& host_name);
    bool claim_short_form(dos_entry& entry, const std::string& upper);
    void give_alias(dos_entry& entry);

    std::map<std::string, dos_entry> entries_;
    std::unordered_map<std::string_view, dos_entry*> by_name_;
    std::unordered_map<std::string, dos_entry*> by_short_;
    std::unordered_map<std::string, std::vector<dos_entry*>> by_folded_;
    // Per alias class (alias_class), the lowest number that may still be free:
    // every lower number of the class is taken, so that a new alias costs a few
    // probes, not a scan. Freeing a short name of alias form lowers it again.
    std::unordered_map<std::string, unsigned> next_alias_;
};

}  // namespace talvoren
