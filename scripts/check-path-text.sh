#!/usr/bin/env bash
# Finds file paths made from narrow text, or read back as narrow text, outside platform/.
# On Windows std::filesystem reads a narrow string in the ANSI code page, so a Japanese
# name becomes another file's name; the program's UTF-8 text and its paths meet only in
# utf8_path / path_utf8 (core/include/zelphar/utf8.h, over platform's fs_path / path_text).
# Flagged, from clang's syntax trees over the build's compile_commands.json:
#   a std::filesystem::path made from a std::string, string_view or char pointer
#   (construction, assignment, /=, +=, append, replace_extension, a call taking a path);
#   .string(), .u8string(), .c_str(), .native() and the conversion to a string;
#   file streams and fopen opened with narrow text.
# A string literal passes when it is plain ASCII (".tfw", "cells"), the same in every code
# page; one with other characters is flagged.
#   scripts/check-path-text.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${ZELPHAR_JOBS:-$(nproc)}
command -v clang-query > /dev/null || { echo "clang-query is not installed (scripts/install-deps.sh)"; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first"; exit 1; }
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/query" <<'EOF'
set output diag
set bind-root false
let fspath cxxRecordDecl(hasName("::std::filesystem::path"))
let mine unless(isExpansionInSystemHeader())
let lit hasArgument(0, ignoringParenImpCasts(stringLiteral()))
let lit1 hasArgument(1, ignoringParenImpCasts(stringLiteral()))
let utf8 hasArgument(0, hasType(hasUnqualifiedDesugaredType(recordType(hasDeclaration(classTemplateSpecializationDecl(hasTemplateArgument(0, refersToType(asString("char8_t")))))))))
let narrow anyOf(hasType(pointerType()), hasType(referenceType(pointee(hasCanonicalType(hasDeclaration(cxxRecordDecl(hasName("::std::basic_string"))))))))
let streams cxxRecordDecl(hasAnyName("::std::basic_ifstream", "::std::basic_ofstream", "::std::basic_fstream", "::std::basic_filebuf"))
let pathCtor hasDeclaration(cxxConstructorDecl(ofClass(fspath), unless(isCopyConstructor()), unless(isMoveConstructor()), unless(isDefaultConstructor())))
let pathOp callee(cxxMethodDecl(ofClass(fspath), isTemplateInstantiation()))
let streamCtor hasDeclaration(cxxConstructorDecl(ofClass(streams), hasParameter(0, parmVarDecl(narrow))))
let streamOpen callee(cxxMethodDecl(ofClass(streams), hasName("open"), hasParameter(0, parmVarDecl(narrow))))
match cxxConstructExpr(mine, pathCtor, unless(utf8), unless(lit)).bind("narrow")
match cxxOperatorCallExpr(mine, pathOp, unless(lit1)).bind("narrow")
match cxxMemberCallExpr(mine, pathOp, unless(utf8), unless(lit)).bind("narrow")
match cxxConstructExpr(mine, streamCtor, unless(lit)).bind("narrow")
match cxxMemberCallExpr(mine, streamOpen, unless(lit)).bind("narrow")
match cxxMemberCallExpr(mine, callee(cxxMethodDecl(ofClass(fspath), hasAnyName("string", "u8string", "generic_string", "generic_u8string", "c_str", "native")))).bind("narrow")
match cxxMemberCallExpr(mine, callee(cxxConversionDecl(ofClass(fspath)))).bind("narrow")
match callExpr(mine, callee(functionDecl(hasAnyName("::fopen", "::freopen")))).bind("narrow")
match cxxConstructExpr(mine, pathCtor, lit).bind("literal")
match cxxOperatorCallExpr(mine, pathOp, lit1).bind("literal")
match cxxMemberCallExpr(mine, pathOp, lit).bind("literal")
match cxxConstructExpr(mine, streamCtor, lit).bind("literal")
match cxxMemberCallExpr(mine, streamOpen, lit).bind("literal")
EOF

# The program's and the libraries' own sources; platform/ is where the conversion lives.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
root = sys.argv[2] + os.sep
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = f[len(root):] if f.startswith(root) else ""
    if rel.startswith(("app/src/", "core/src/", "bench/", "fuzz/")) and f not in seen:
        seen.add(f)
        print(f)
EOF
)
[ ${#files[@]} -gt 0 ] || { echo "no sources found in $build/compile_commands.json"; exit 1; }
# The build's precompiled headers are GCC's, which clang cannot read: clang is given a copy
# of each prefix header as a plain include instead, with no precompiled file beside it.
mkdir "$work/db" "$work/pch"
python3 - "$build/compile_commands.json" "$work" <<'EOF'
import json, os, re, sys
entries = json.load(open(sys.argv[1]))
work = sys.argv[2]
copies = {}
def plain(m):
    header = m.group(1)
    if header not in copies:
        copies[header] = os.path.join(work, "pch", f"{len(copies)}.hxx")
        # Without its system-header mark, so that the headers it names are checked too.
        text = open(header).read().replace("#pragma GCC system_header", "")
        open(copies[header], "w").write(text)
    return "-include " + copies[header]
for e in entries:
    e["command"] = re.sub(r"-include (\S*cmake_pch\.hxx)", plain, e["command"]).replace(" -Winvalid-pch", "")
json.dump(entries, open(os.path.join(work, "db", "compile_commands.json"), "w"))
EOF
# Each run writes a file of its own, so parallel runs never mix their lines.
mkdir "$work/out"
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 sh -c \
  'd=$1 b=$2 q=$3; shift 3; clang-query -p "$b" -f "$q" "$@" > "$(mktemp -p "$d")" 2>&1' sh "$work/out" "$work/db" \
  "$work/query"
if grep -h ': error: ' "$work"/out/*; then
  echo "clang-query could not read some sources"
  exit 1
fi
# "file:line:col kind" for every hit outside platform/; a literal counts when the first
# string literal from its column on holds a byte outside ASCII.
cat "$work"/out/* | sed -n 's|^\([^ ]*\): note: "\([a-z]*\)" binds here$|\1 \2|p' | sed "s|^$root/||" |
  grep -v '^platform/' | sort -u > "$work/hits" || true
found=$(python3 - "$work/hits" <<'EOF'
import re, sys
shown = set()
for hit in open(sys.argv[1]):
    place, kind = hit.split()
    file, line, col = place.rsplit(":", 2)
    text = open(file, encoding="utf-8", errors="replace").read().split("\n")[int(line) - 1]
    if kind == "literal":
        m = re.search(r'"((?:[^"\\]|\\.)*)"', text[int(col) - 1:])
        if not m or m.group(1).isascii():
            continue
    if (file, line) not in shown:
        shown.add((file, line))
        print(f"{file}:{line}: {text.strip()}")
EOF
)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "$(wc -l <<< "$found") paths made from or read as narrow text: use utf8_path / path_utf8 (zelphar/utf8.h)"
  exit 1
fi
echo "no narrow path text in ${#files[@]} sources"
