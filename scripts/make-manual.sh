#!/usr/bin/env bash
# Makes the Japanese manual 説明書.docx from its Markdown source with Debian's pandoc.
#   scripts/make-manual.sh OUT.docx
# Without pandoc it says so and makes nothing (exit status 0), so a build goes on.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
if ! command -v pandoc > /dev/null; then
  echo "pandoc is not installed: the manual 説明書.docx is not made (scripts/install-deps.sh installs pandoc)" >&2
  exit 0
fi
pandoc --from markdown --to docx --output "$out.tmp.docx" "$here/app/docs/説明書.md"
mv "$out.tmp.docx" "$out"
