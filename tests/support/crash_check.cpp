/*
 * Derives the old and new text of a file from its number alone and compares the files on disk with
 * both. Nothing is stored between setting up and checking, so a change to the generated text
 * applies to both sides at once.
 */
#include "support/crash_check.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

std::string body_lines(int i) {
    std::string text;
    // Files 0, 20, 40 and so on get 1500 lines; the others get 0 to 4, so file 7 has two and file
    // 5 none.
    const int lines = i % 20 == 0 ? 1500 : i % 5;
    for (int line = 0; line < lines; ++line) {
        text += "line " + std::to_string(line) + " of file " + std::to_string(i) + " .........\n";
    }
    return text;
}

}  // namespace

std::string crash_old_text(int i) {
    return "/* TALV:x. */\nold " + std::to_string(i) + "\n/* /TALV:x. */\n" + body_lines(i);
}

std::string crash_new_text(int i) { return "/* TALV:x. */\nnew\n/* /TALV:x. */\n" + body_lines(i); }

int check_old_or_new(const crash_files& files, bool clean, const std::string& when) {
    int updated = 0;
    int wrong = 0;
    for (int i = 0; i < files.count() && wrong < 3; ++i) {
        const std::string path = files.path(i);
        if (!file_exists(path)) {
            ADD_FAILURE() << files.name(i) << " is gone " << when;
            ++wrong;
            continue;
        }
        const std::string text = read_file(path);
        const bool is_new = text == crash_new_text(i);
        // With clean set the old text is a failure too.
        if (!is_new && (clean || text != crash_old_text(i))) {
            ADD_FAILURE() << files.name(i) << " holds neither its old nor its new text " << when;
            ++wrong;
            continue;
        }
        // Counted before the marks are looked at, so a file with new text and wrong marks is still
        // in the result.
        updated += is_new ? 1 : 0;
        const std::string marks = files.wrong_marks(i, is_new);
        if (!marks.empty()) {
            ADD_FAILURE() << files.name(i) << " " << marks << " " << when;
            ++wrong;
        }
    }
    return updated;
}

bool is_new_text_of_one(const crash_files& files, const std::string& text,
                        const std::function<bool(int)>& fits) {
    for (int i = 0; i < files.count(); ++i) {
        // An empty function tests false, which lets every file take part.
        if ((!fits || fits(i)) && text == crash_new_text(i)) {
            return true;
        }
    }
    return false;
}

}  // namespace talvoren::test
