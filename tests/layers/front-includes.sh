#!/bin/sh
# Fails when a front end (the window in src/app, the command line in src/cli, the web view in
# src/web) includes a header of the register class (src/register) or of the printer link
# (src/fplink): the fronts reach the register only through the service. The service must be found
# including them, so that header names read wrongly cannot let the check pass on nothing. Nothing
# in src includes the tests' way into the service (ServiceInsides.h).
# Usage: front-includes.sh SOURCE-TREE
set -eu
cd "$1"
names="$(mktemp)"
trap 'rm -f "$names"' EXIT
# "Talvora25Ecr[.]h", ... as they stand between the quotes of an #include.
for f in src/register/*.h src/fplink/*.h; do
    basename "$f" | sed 's/[.]/[.]/g'
done >"$names"
[ -s "$names" ] || { echo "no headers in src/register and src/fplink"; exit 1; }
includes() {
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$@" --include='*.h' --include='*.cpp' |
        sed -nE 's@^([^:]+:[0-9]+):[^"]*"([^"]*/)?([^"/]+)".*@\1 \3@p' |
        while read -r place header; do
            if grep -qxf "$names" <<HEADER
$header
HEADER
            then
                echo "$place \"$header\""
            fi
        done
}
if [ -z "$(includes src/service)" ]; then
    echo "the service includes no header of src/register or src/fplink"
    exit 1
fi
fronts="$(includes src/app src/cli src/web)"
if [ -n "$fronts" ]; then
    echo "the front ends include headers of the register class or the printer link:"
    echo "$fronts"
    exit 1
fi
insides="$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?ServiceInsides[.]h"' src \
    --include='*.h' --include='*.cpp' || true)"
if [ -n "$insides" ]; then
    echo "the program includes the tests' way into the service (ServiceInsides.h):"
    echo "$insides"
    exit 1
fi
echo "no front end includes a header of src/register or src/fplink"
