#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from .clang-format (clang-format 14): lists the files
# that differ and how, and ends non-zero. Run `clang-format-14 -i FILE` to format one.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$FORMAT" >/dev/null; then
    echo "check-format: $FORMAT is not installed (scripts/setup-deps.sh installs it)" >&2
    exit 1
fi
mapfile -t FILES < <(git ls-files -- src tools tests bench fuzz | grep -E '\.(cpp|h|hpp|cc)$')
if [ "${#FILES[@]}" -eq 0 ]; then
    echo "check-format: no source files found" >&2
    exit 1
fi
"$FORMAT" --dry-run -Werror "${FILES[@]}"
echo "check-format: ${#FILES[@]} files follow .clang-format"
