// DOS names as the file services speak them: the 8.3 form and the DOS way of
// matching a search pattern against a short name. Names are bytes; only the
// ASCII letters fold.
#pragma once

#include <string>
#include <string_view>

namespace talvoren {

// Whether `c` may stand in an 8.3 name: letters, digits, bytes from 0x80 on and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool is_short_name_char(char c);

// True when `name` is a valid 8.3 name as it stands: one to eight name
// characters, optionally a dot and one to three extension characters, only
// characters 8.3 allows (letters are accepted in either case).
bool is_valid_short_name(const std::string& name);

// True when the short name `short_name` matches the DOS search pattern `pattern`:
// name and extension are fields of 8 and 3 characters, `*` fills the rest of its
// field with `?`, and `?` matches any character or the end of the field.
bool dos_pattern_match(const std::string& pattern, const std::string& short_name);

// True when `text` holds a control character: 0x00-0x1F, DEL, or C1. In text
// that is valid UTF-8 C1 is the code points U+0080-U+009F; in any other text it
// is the bytes 0x80-0x9F.
bool holds_control_char(const std::string& text);

// True when the host name `name` holds a character that no DOS long name can
// hold: one of \ / : * ? " < > | or a control character (holds_control_char).
bool holds_non_dos_char(const std::string& name);

// True when `text` holds a `*` or a `?`.
bool has_wildcards(const std::string& text);

// Whether a file name without wildcards, `name`, can select an entry that bears
// `entry_name` (its long or its short name): the two are equal with ASCII letter
// case ignored, or `name` ends in a dot and equals `entry_name` without it
// ("readme." selects README).
bool name_can_select(std::string_view name, std::string_view entry_name);

}  // namespace talvoren
