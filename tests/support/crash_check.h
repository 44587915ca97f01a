// What the crash tests of both hosts check after a run was ended in the middle:
// every file holds its old or its new text, with the marks its host keeps (mode
// and owner, access list, read-only) right for that text. Each host's test says
// where its files are and what their marks must be.
#pragma once

#include <functional>
#include <string>

namespace talvoren::test {

// The text of file `i` before a run and after it: a section and some body
// lines; most files are small, every twentieth runs to some 75 KB, written in
// more than one block.
std::string crash_old_text(int i);
std::string crash_new_text(int i);

// The files of one crash test, as its host sees them.
class crash_files {
public:
    virtual ~crash_files() = default;
    virtual int count() const = 0;
    virtual std::string name(int i) const = 0;
    virtual std::string path(int i) const = 0;
    // What is wrong with the host's marks of file `i` that holds its new text or
    // (not `is_new`) its old one; empty when nothing is.
    virtual std::string wrong_marks(int i, bool is_new) const = 0;
};

// Checks every file (failing the test at the first three wrong ones): it is
// there and holds its old text or its new one, only its new one with `clean`,
// and its marks fit. `when` ends each failure's message. Returns the number of
// files that hold their new text.
int check_old_or_new(const crash_files& files, bool clean, const std::string& when);

// Whether `text` is the whole new text of a file `i` for which `fits(i)` holds
// (of any file without `fits`).
bool is_new_text_of_one(const crash_files& files, const std::string& text,
                        const std::function<bool(int)>& fits = nullptr);

}  // namespace talvoren::test
