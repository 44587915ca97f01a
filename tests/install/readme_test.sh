#!/usr/bin/env bash
# The README's "A real repository" walk-through, run as written: between its
# two markers, every `sh` block runs as it stands and every `console` block
# command by command ("$ " lines), each command's standard output and standard
# error compared with the lines shown below it. One shell runs it all, in a
# scratch directory, with the built binary on the PATH as `talvoren`.
# Usage: readme_test.sh README BINARY
set -euo pipefail
readme=$(readlink -f "$1")
binary=$(readlink -f "$2")
source "$(dirname "$0")/scratch.sh"
cd "$scratch"
command -v git >/dev/null || { echo "git not installed: skipped"; exit 77; }

mkdir bin work
ln -s "$binary" bin/talvoren
export PATH="$scratch/bin:$PATH" HOME=$scratch GIT_CONFIG_NOSYSTEM=1
export GIT_CEILING_DIRECTORIES=$scratch

# The walk-through as one script: sh lines as they are; each console command
# followed by the check of its output.
awk '
    function flush_command() {
        if (command == "") return
        print "expected=$(cat <<'"'"'__EXPECTED__'"'"'"
        printf "%s", expected
        print "__EXPECTED__"
        print ")"
        print "shown=$(cat <<'"'"'__COMMAND__'"'"'"
        print command
        print "__COMMAND__"
        print ")"
        print "actual=$( { " command "\n} 2>&1 ) || true"
        print "if [ \"$actual\" != \"$expected\" ]; then"
        print "    echo \"FAIL: the output of: $shown\" >&2"
        print "    diff <(printf \"%s\\n\" \"$expected\") <(printf \"%s\\n\" \"$actual\") >&2 || true"
        print "    exit 1"
        print "fi"
        print "checked=$((checked + 1))"
        command = ""; expected = ""
    }
    /<!-- walk-through -->/ { inside = 1; next }
    /<!-- end of walk-through -->/ { inside = 0; next }
    !inside { next }
    /^```sh$/ { block = "sh"; next }
    /^```console$/ { block = "console"; next }
    /^```/ { if (block == "console") flush_command(); block = ""; next }
    block == "sh" { print; next }
    block == "console" && /^\$ / { flush_command(); command = substr($0, 3); next }
    block == "console" { expected = expected $0 "\n"; next }
' "$readme" >walkthrough.sh
grep -q 'checked=' walkthrough.sh || fail "no console command found in the walk-through"

cd work
checked=0
source ../walkthrough.sh
[ "$checked" -gt 0 ] || fail "no output was compared"
echo "walk-through: $checked commands' output as the README shows"
