#!/usr/bin/env bash
# contrib/pre-commit against a stub talvoren whose check mode reports a change
# (code 6) when a file holds "OLD" (and whose /U succeeds): the hook checks the staged text, not the
# working tree, adds /C behind the configured arguments, refuses on 6 and on
# errors, and explains an unconfigured hook; with a project file it runs
# recursively, and its fix mode updates the work tree. With the built binary: a
# staged file out of date is refused with a diff that updates the staged text,
# and passes once updated; the same through a project file and the fix mode.
# Usage: pre_commit_test.sh HOOK [BINARY]
set -euo pipefail
hook=$(readlink -f "$1")
binary=${2:+$(readlink -f "$2")}
source "$(dirname "$0")/scratch.sh"
cd "$scratch"
command -v git >/dev/null || { echo "git not installed: skipped"; exit 77; }

mkdir bin repo
cat >bin/talvoren <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$STUB_LOG"
[ -f fail ] && exit 2
case " $* " in *" /U "*) exit 0 ;; esac
grep -l OLD src/* && exit 6
exit 0
STUB
chmod +x bin/talvoren
export STUB_LOG=$scratch/args PATH="$scratch/bin:$PATH"
export GIT_CONFIG_NOSYSTEM=1 HOME=$scratch

cd repo
git init -q
mkdir src
run_hook() {
    local rc=0
    "$hook" >../hook.out 2>&1 || rc=$?
    echo "$rc"
}

[ "$(run_hook)" = 1 ] || fail "unconfigured hook did not refuse"
grep -q 'not configured' ../hook.out || fail "no hint: $(<../hook.out)"

git config --add talvoren.arg 'src/*.c'
git config --add talvoren.arg '/Llib dir/sections.ini'
git config --add talvoren.arg /V2

echo NEW >src/a.c && git add src/a.c && echo OLD >src/a.c
[ "$(run_hook)" = 0 ] || fail "staged text is up to date, hook refused: $(<../hook.out)"
[ "$(cat ../args)" = $'src/*.c\n/Llib dir/sections.ini\n/V2\n/C\n/Q' ] || fail "arguments: $(cat ../args)"

echo OLD >src/a.c && git add src/a.c && echo NEW >src/a.c
[ "$(run_hook)" = 1 ] || fail "staged text is out of date, hook passed"
grep -q 'out of date' ../hook.out || fail "no message: $(<../hook.out)"

echo NEW >src/a.c && git add src/a.c && : >fail && git add fail
[ "$(run_hook)" = 2 ] || fail "an error of the tool was not passed on"

# With a project file and no configured arguments, the run is recursive; the fix
# mode brings the work tree up to date after a failed check.
cd "$scratch" && mkdir project && cd project
git init -q && mkdir src
printf '* /G /Lsections.ini /V2\n' >talvoren.rsp
echo NEW >src/a.c && git add -A
[ "$(run_hook)" = 0 ] || fail "project file: up-to-date tree refused: $(<../hook.out)"
[ "$(cat ../args)" = $'/Ptalvoren.rsp\n/R\n/C\n/Q' ] || fail "project arguments: $(cat ../args)"
git config talvoren.project other.rsp
[ "$(run_hook)" = 1 ] || fail "a missing project file was not reported"
grep -q 'not configured' ../hook.out || fail "no hint: $(<../hook.out)"
git config --unset talvoren.project
echo OLD >src/a.c && git add -A
git config talvoren.fix true
[ "$(run_hook)" = 1 ] || fail "fix mode passed an out-of-date tree"
[ "$(cat ../args)" = $'/Ptalvoren.rsp\n/R\n/U\n/Q' ] || fail "fix arguments: $(cat ../args)"
grep -q 'stage them' ../hook.out || fail "no fix message: $(<../hook.out)"

[ -n "$binary" ] || exit 0
cd "$scratch" && mkdir real && cd real
git init -q && mkdir src lib
printf '[x:1]\nnew\n' >lib/sections.ini
printf '/* TALV:x. */\r\nold\r\n/* /TALV:x. */\r\n' >src/a.c
printf 'no sections\n' >src/b.c
git add -A
git config --add talvoren.arg 'src/*.c'
git config --add talvoren.arg /Llib/sections.ini
git config --add talvoren.arg /V1
git config talvoren.command "$binary"
rc=0
"$hook" >../real.out 2>../real.err || rc=$?
[ "$rc" = 1 ] || fail "an out-of-date file passed the real hook ($rc): $(<../real.out)"
grep -q 'out of date' ../real.err || fail "no message: $(<../real.err)"
grep -q 'b.c' ../real.out && fail "quiet check named an up-to-date file: $(<../real.out)"
git apply ../real.out || fail "the hook's diff does not apply: $(<../real.out)"
[ "$(cat src/a.c)" = "$(printf '/* TALV:x. */\r\nnew\r\n/* /TALV:x. */\r')" ] || fail "applied: $(od -c src/a.c)"
git add -A
rc=0
"$hook" >../real.out 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "an up-to-date tree was refused ($rc): $(<../real.out)"
[ ! -s ../real.out ] || fail "quiet check printed: $(<../real.out)"

# The built binary through a project file: a file in a subdirectory and an
# ignored build directory; the fix mode updates the work tree.
cd "$scratch" && mkdir real-project && cd real-project
git init -q && mkdir -p src/deep build
printf '[x:1]\nnew\n' >sections.ini
printf '* /G\n/Lsections.ini /V1\n' >talvoren.rsp
printf 'build/\n' >.gitignore
printf '/* TALV:x. */\nold\n/* /TALV:x. */\n' >src/deep/a.c
cp src/deep/a.c build/b.c
git add -A
git config talvoren.command "$binary"
git config talvoren.fix true
rc=0
"$hook" >../real.out 2>../real.err || rc=$?
[ "$rc" = 1 ] || fail "project file: an out-of-date file passed ($rc): $(<../real.out)"
grep -q '^+++ b/src/deep/a.c' ../real.out || fail "no diff of src/deep/a.c: $(<../real.out)"
[ "$(cat src/deep/a.c)" = $'/* TALV:x. */\nnew\n/* /TALV:x. */' ] || fail "not fixed: $(cat src/deep/a.c)"
[ "$(cat build/b.c)" = $'/* TALV:x. */\nold\n/* /TALV:x. */' ] || fail "ignored file changed"
git add -A
rc=0
"$hook" >../real.out 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "project file: fixed tree refused ($rc): $(<../real.out)"
