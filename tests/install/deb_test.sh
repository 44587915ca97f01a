#!/usr/bin/env bash
# cpack -G DEB: talvoren_<version>_<arch>.deb with the binary, the compressed
# manual page, a description and a maintainer; the unpacked binary updates the
# example exactly as the built one does.
# Usage: deb_test.sh BUILD_DIR EXAMPLE_DIR VERSION BUILT_BINARY
set -euo pipefail
build=$(readlink -f "$1")
example=$(readlink -f "$2")
version=$3
built=$(readlink -f "$4")
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not installed: skipped"; exit 77; }
source "$(dirname "$0")/scratch.sh"
cd "$scratch"

arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >cpack.log 2>&1 ||
    fail "cpack: $(cat cpack.log)"
deb=pkg/talvoren_${version}_${arch}.deb
expect_file "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talvoren ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[[ $description == keeps\ marked\ sections* ]] || fail "Description summary: $description"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no long description"
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"

dpkg-deb -x "$deb" root
expect_file root/usr/bin/talvoren
expect_file root/usr/share/man/man1/talvoren.1.gz
expect_file root/usr/share/doc/talvoren/LICENSE
gzip -dc root/usr/share/man/man1/talvoren.1.gz >page.1
grep -q '^\.TH TALVOREN 1 ' page.1 || fail "man page"

# The unpacked binary and the built one give the same files on the example.
for who in unpacked built; do
    mkdir -p "$who/out"
    cp -R "$example/src" "$example/library.ini" "$who/"
done
(cd unpacked && "$scratch/root/usr/bin/talvoren" 'src/*' /Llibrary.ini /V2 /Dout) >unpacked.log ||
    fail "unpacked binary: $(cat unpacked.log)"
(cd built && "$built" 'src/*' /Llibrary.ini /V2 /Dout) >built.log
expect_same unpacked.log built.log
for f in built/out/*; do expect_same "$f" "unpacked/out/${f##*/}"; done
grep -q '#define EXAMPLE_VERSION "2.0.0"' unpacked/out/main.c || fail "main.c not updated"
