#!/usr/bin/env bash
# Rebuilds the ZIP fixtures with Debian's zip and Python's zipfile: stored and deflated
# archives with a small LAS-like file inside, and one with hostile member names.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 -c "import sys; sys.stdout.buffer.write(b'LASF' + bytes(range(256)) * 40)" > "$work/cloud.las"
mkdir -p "$work/sub"
cp "$work/cloud.las" "$work/sub/POINTS.LAS"
echo "read me" > "$work/readme.txt"
rm -f ./*.zip
(cd "$work" && zip -q -X -0 "$OLDPWD/info_zip_stored.zip" readme.txt cloud.las)
(cd "$work" && zip -q -9 "$OLDPWD/info_zip_deflated.zip" readme.txt sub/POINTS.LAS)
python3 - "$work/cloud.las" <<'PY'
import sys, zipfile
data = open(sys.argv[1], 'rb').read()
with zipfile.ZipFile('python_deflated.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('readme.txt', 'x')
    z.writestr('点群/現場.las', data)
with zipfile.ZipFile('python_stored.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('cloud.laz', data)
with zipfile.ZipFile('python_hostile.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    link = zipfile.ZipInfo('link.las')
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, '/etc/passwd')
    z.writestr('../../escape.las', data)
    z.writestr('/abs/escape.las', b'second')
    z.writestr('C:\\escape.las', b'third')
    z.writestr('safe/inner.las', data)
PY
