#!/bin/sh
# Lists every file of the source tree outside the window (src/app), the report preview
# (src/report/preview), the modal dialogs both of them show (src/dialogs) and the benchmark that
# drives the window (bench/eventloop) that includes a Qt Widgets header, and fails when there is one. The header
# names are those of the installed QtWidgets folder; the window itself must be found using them,
# so that a wrong folder cannot let the check pass on nothing.
# Usage: widget-includes.sh SOURCE-TREE QTWIDGETS-INCLUDE-FOLDER
set -eu
tree="$1"
widgets="$2"
names="$(mktemp)"
trap 'rm -f "$names"' EXIT
# "QWidget", "qwidget.h", ... as they follow "#include <" or "#include <QtWidgets/".
ls "$widgets" | grep -v '^QtWidgets$' | sed 's/[.]/[.]/g' >"$names"
[ -s "$names" ] || { echo "no headers in $widgets"; exit 1; }
includes() {
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWidgets/?)?[A-Za-z_.]+>' "$@" --include='*.h' \
        --include='*.cpp' --include='*.hpp' --include='*.in' |
        sed -nE 's@^([^:]+:[0-9]+):.*<(QtWidgets/)?([A-Za-z_.]+)>.*@\1 \3@p' |
        while read -r place header; do
            if grep -qxf "$names" <<HEADER
$header
HEADER
            then
                echo "$place <$header>"
            fi
        done
}
cd "$tree"
if [ -z "$(includes src/app)" ]; then
    echo "the window includes no Widgets header that $widgets names"
    exit 1
fi
outside="$(includes src tools bench fuzz | grep -vE '^(src/(app|report/preview|dialogs)|bench/eventloop)/' || true)"
if [ -n "$outside" ]; then
    echo "Widgets headers outside the window, its dialogs and the report preview:"
    echo "$outside"
    exit 1
fi
echo "only src/app, src/dialogs and src/report/preview include Widgets headers"
