#!/usr/bin/env bash
# Fails when a folder of src includes a folder above it. The order, lowest first:
#   base and diff, fs, fs/dos and the host folders (fs/posix, fs/win), textio,
#   library, merge, driver.
# A folder may include itself and the folders of a lower rank; a host folder is
# included by no other folder (the rest reaches the host through fs/host.h).
set -euo pipefail
cd "$(dirname "$0")/../src"

rank() {
  case "$1" in
    base | diff) echo 0 ;;
    fs) echo 1 ;;
    fs/dos | fs/posix | fs/win) echo 2 ;;
    textio) echo 3 ;;
    library) echo 4 ;;
    merge) echo 5 ;;
    driver) echo 6 ;;
    *) echo "" ;;
  esac
}

is_host() { [ "$1" = fs/posix ] || [ "$1" = fs/win ]; }

status=0
while IFS= read -r file; do
  folder=$(dirname "$file")
  own=$(rank "$folder")
  if [ -z "$own" ]; then
    echo "$file: folder $folder has no place in the layer order" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    target=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")
    used=$(dirname "$target")
    [ "$used" = "$folder" ] && continue
    [ "$used" = . ] && continue
    other=$(rank "$used")
    if [ -z "$other" ]; then
      echo "$file: includes $target from an unknown folder" >&2
      status=1
    elif is_host "$used"; then
      echo "$file: includes the host header $target" >&2
      status=1
    elif [ "$other" -ge "$own" ]; then
      echo "$file: $folder includes $target from a folder that is not below it" >&2
      status=1
    fi
  done < <(grep -E '^#include "' "$file" || true)
done < <(find . -name '*.h' -o -name '*.cpp' -o -name '*.h.in' | sed 's#^\./##' | sort)
exit $status
