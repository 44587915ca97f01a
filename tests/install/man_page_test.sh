#!/usr/bin/env bash
# The manual page as it stands in the tree (what man -l shows and the install
# installs): clean under mandoc's lint (and groff's warnings where groff is
# installed), no placeholder, the version of its footer the binary's, the
# banner line quoted exactly, and its OPTIONS
# section in step with the options the binary accepts. Which options the binary
# accepts is found by trying every option character: a word the binary does not
# know is refused with "unknown option: WORD", anything else is an option.
# Usage: man_page_test.sh BINARY MAN_PAGE
set -euo pipefail
binary=$(readlink -f "$1")
page=$(readlink -f "$2")
source "$(dirname "$0")/scratch.sh"
cd "$scratch"

expect_file "$page"
command -v mandoc >/dev/null || fail "mandoc is not installed (scripts/ensure-deps.sh --tests installs it)"

lint=$(mandoc -Tlint "$page" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint:"$'\n'"$lint"
if command -v groff >/dev/null; then
    warnings=$(groff -man -t -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
    [ -z "$warnings" ] || fail "groff -ww:"$'\n'"$warnings"
fi
# (A build variable's form: a table's cells may be parted by @.)
if grep -nE '@[A-Z][A-Z0-9_]*@' "$page"; then
    fail "unfilled placeholder in $page"
fi

# The banner's first line, as the usage gate prints it, appears in the page.
# (Read whole: a reader that stops early would end the binary by SIGPIPE.)
banner=$("$binary" </dev/null 2>&1 >/dev/null) || fail "the usage gate did not end with 0"
banner=${banner%%$'\n'*}
[ -n "$banner" ] || fail "the binary printed no banner"
mandoc -Tascii "$page" | col -b >rendered.txt
grep -qF -- "$banner" rendered.txt || fail "banner line \"$banner\" not in the page"
# The footer names the version the banner ends with ("... Talvoren 1.2").
version=${banner##* }
grep -q "^\.TH TALVOREN 1 [^ ]* \"Talvoren $version\" " "$page" ||
    fail "the page's footer does not name version $version: $(grep '^\.TH' "$page")"

# Options the binary accepts. Letters are tried in upper case only (the case of
# an option letter does not matter); a double quote would change how the
# command line is split, so it is not tried.
accepted=()
for code in $(seq 33 126); do
    c=$(printf "\\$(printf '%03o' "$code")")
    case $c in [a-z] | '"') continue ;; esac
    rc=0
    out=$(timeout 20 "$binary" nothing "/$c" "/$c" </dev/null 2>&1) || rc=$?
    [ "$rc" -ne 124 ] || fail "the binary hung on option /$c"
    case $out in
        *"unknown option: /$c"*) ;;
        *) accepted+=("$c") ;;
    esac
done
[ ${#accepted[@]} -gt 0 ] || fail "no option found at all"
# The probe itself must see a refusal, or it proves nothing.
out=$("$binary" nothing /\# /\# </dev/null 2>&1) || true
case $out in *"unknown option: /#"*) ;; *) fail "no refusal seen for /#: $out" ;; esac

# Options the page documents: the tag line (after .TP) of each entry in OPTIONS,
# e.g. ".BI /L lib" or ".B /X".
documented=$(awk '
    /^\.SH / { in_options = ($2 == "OPTIONS") }
    in_options && prev == ".TP" && $2 ~ /^\// { print toupper(substr($2, 2, 1)) }
    { prev = $1 }' "$page" | sort -u | tr -d '\n')

for c in "${accepted[@]}"; do
    case $documented in *"$c"*) ;; *) fail "option /$c is accepted but not documented in OPTIONS" ;; esac
done
accepted_text=$(printf '%s' "${accepted[@]}")
for ((i = 0; i < ${#documented}; i++)); do
    c=${documented:i:1}
    case $accepted_text in *"$c"*) ;; *) fail "option /$c is documented but the binary refuses it" ;; esac
done
echo "accepted and documented: ${accepted[*]}"
