#!/usr/bin/env bash
# The release as anyone can check it: made twice from the same commit, in two
# folders and at two clock times, its files are the same to the byte and
# pass their SHA256SUMS; its programs are hardened, carry no build path, and
# the Windows one carries its version; its source archive builds and passes
# every test on its own.
#
#   release_test.sh SOURCE_DIR VERSION
set -euo pipefail

source=$(realpath "$1")
version=$2
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

first=$scratch/first/survey
second=$scratch/second/another-name
git clone -q "$source" "$first"
git clone -q "$source" "$second"

echo "=== the release, twice"
make -C "$first" release > "$scratch/first.log" 2>&1 || fail "make release: $(tail -20 "$scratch/first.log")"
faketime -f '+3d' make -C "$second" release > "$scratch/second.log" 2>&1 ||
    fail "make release three days later: $(tail -20 "$scratch/second.log")"

expected_files="SHA256SUMS
survey-$version-linux-x86_64
survey-$version-windows-x86_64.zip
survey-$version.tar.gz
survey_${version}_amd64.deb"
[[ $(ls "$first/dist") == "$expected_files" ]] || fail "dist holds: $(ls "$first/dist")"
for file in $expected_files; do
    cmp "$first/dist/$file" "$second/dist/$file" || fail "$file differs between the two builds"
done
(cd "$first/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
cat "$first/dist/SHA256SUMS"

echo "=== the programs"
no_build_path() {
    ! grep -qaF -e "$scratch" "$1" || fail "$2 holds a path of its build"
}
dpkg-deb -x "$first/dist/survey_${version}_amd64.deb" "$scratch/package"
packaged=$scratch/package/usr/bin/survey
objdump -T "$packaged" | grep -q '__stack_chk_fail' || fail "the packaged program has no stack protector"
# Debian's start files carry no CET note, so the linker drops it: the
# functions themselves show the control-flow protection.
code=$(objdump -d -C --no-show-raw-insn "$first/build-release/survey")
for function in 'main>' 'compute_statistics(' 'wait_for_key('; do
    grep -A1 "^[0-9a-f]* <$function" <<< "$code" | grep -q endbr64 || fail "$function does not begin with endbr64"
done
no_build_path "$packaged" "the packaged program"

portable=$first/dist/survey-$version-linux-x86_64
readelf --program-headers "$portable" | grep -q 'program headers' || fail "the portable program is no program"
! readelf --program-headers "$portable" | grep -q INTERP || fail "the portable program asks for a loader"
no_build_path "$portable" "the portable program"

unzip -q "$first/dist/survey-$version-windows-x86_64.zip" -d "$scratch/windows"
windows=$scratch/windows/survey-$version-windows-x86_64
exe=$windows/survey.exe
! x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug' || fail "survey.exe has debug sections"
no_build_path "$exe" "survey.exe"
resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
for field in FileVersion ProductVersion; do
    grep -qF "VALUE \"$field\", \"$version\"" <<< "$resources" || fail "survey.exe has no $field $version"
done
grep -qF 'supportedOS' <<< "$resources" || fail "survey.exe has no manifest"
for text in LICENSE README.md; do
    shipped=$windows/${text%.md}.txt
    sed 's/$/\r/' "$first/$text" | cmp -s - "$shipped" || fail "$shipped is not $text with CR LF line ends"
done

echo "=== the source archive, on its own"
mkdir "$scratch/unpacked"
tar -xzf "$first/dist/survey-$version.tar.gz" -C "$scratch/unpacked"
make -C "$scratch/unpacked/survey-$version" test > "$scratch/source.log" 2>&1 ||
    fail "make test from the source archive: $(tail -30 "$scratch/source.log")"
tail -3 "$scratch/source.log"
echo "release: ok"
