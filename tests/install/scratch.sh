# Sourced by the install tests: a scratch directory of the test's own, removed at
# exit only if it is still the directory this script made (it holds our marker).
# Helpers: fail MESSAGE; expect_file PATH; expect_same A B.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talvoren-test.XXXXXX")
: >"$scratch/.talvoren-scratch"
cleanup_scratch() {
    if [ -f "$scratch/.talvoren-scratch" ]; then
        chmod -R u+w "$scratch" 2>/dev/null || true
        rm -rf -- "$scratch"
    fi
}
trap cleanup_scratch EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
expect_file() { [ -f "$1" ] || fail "missing file $1"; }
expect_same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }
