#!/usr/bin/env bash
# The release as anyone can check it. Made in two clones of the same commit,
# in two folders, under umask 0022 and 0002, on two days and in two time
# zones, its files are the same to the byte, with the same modes, and pass
# their SHA256SUMS; made from its source archive, with no git, its programs
# and package are the same again. Its programs are hardened, the portable
# one a static PIE, none carries a build path, and the Windows one carries
# its version. A maintainer given in CMAKE_FLAGS is the package's; a tracked
# file changed stops the release; the source archive holds the commit's
# files and passes every test on its own.
#
#   release_test.sh SOURCE_DIR VERSION
set -euo pipefail

source=$(realpath "$1")
version=$2
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

# Long enough for a release built on a busy machine.
DEADLINE=900

first=$scratch/first/survey
second=$scratch/second/another-name
unpacked=$scratch/unpacked/survey-$version

# A command in a folder under a umask, logged, in the background with a
# deadline; `finished NAME` tells its outcome.
start() {
    local name=$1 folder=$2 mask=$3
    shift 3
    (cd "$folder" && umask "$mask" && exec timeout "$DEADLINE" "$@") > "$scratch/$name.log" 2>&1 &
    pids[$name]=$!
}
finished() {
    wait "${pids[$1]}" || fail "$1: $(tail -30 "$scratch/$1.log")"
}
declare -A pids
# A check that fails stops what still runs before its folders go.
trap 'status=$?; jobs -pr | xargs -r kill; wait; end_of_check $status' EXIT

echo "=== the release in two clones: umask 0022 here, umask 0002 three days later in another time zone"
git clone -q "$source" "$first"
(umask 0002 && git clone -q "$source" "$second")
start first "$first" 0022 make release
start second "$second" 0002 env TZ=Pacific/Kiritimati faketime -f '+3d' make release
finished first
finished second

expected_files="SHA256SUMS
survey-$version-linux-x86_64
survey-$version-windows-x86_64.zip
survey-$version.tar.gz
survey_${version}_amd64.deb"
released() {
    (cd "$1" && stat -c '%A %n' -- *)
}
[[ $(ls "$first/dist") == "$expected_files" ]] || fail "dist holds: $(ls "$first/dist")"
[[ $(released "$first/dist") == "$(released "$second/dist")" ]] ||
    fail "the modes differ: $(released "$first/dist") against $(released "$second/dist")"
for file in $expected_files; do
    cmp "$first/dist/$file" "$second/dist/$file" || fail "$file differs between the two builds"
done
(cd "$first/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
cat "$first/dist/SHA256SUMS"
cp -a "$first/dist" "$scratch/dist"
dist=$scratch/dist

echo "=== the source archive: the commit's files, a release without git, every test"
mkdir -p "$(dirname "$unpacked")"
tar -xzf "$dist/survey-$version.tar.gz" -C "$(dirname "$unpacked")"
# The commit's own files, each with its content and mode, and nothing else.
differences=$(git -C "$first" --no-optional-locks --work-tree="$unpacked" status --porcelain --untracked-files=all)
[[ -z $differences ]] || fail "the source archive differs from the commit: $differences"
[[ ! -e $unpacked/.git ]] || fail "the source archive holds a git folder"
start archive "$unpacked" 0022 make release

echo "=== a maintainer named in CMAKE_FLAGS, with an untracked file about"
maintainer='Jane Q. Doe <jane@example.org>'
touch "$first/notes.txt"
start maintainer "$first" 0022 make release "CMAKE_FLAGS=-DSURVEY_PACKAGE_MAINTAINER='$maintainer'"

echo "=== a tracked file changed"
echo "changed" >> "$second/LICENSE"
if (cd "$second" && timeout "$DEADLINE" make release) > "$scratch/changed.log" 2>&1; then
    fail "make release with LICENSE changed succeeded"
fi
grep -qx ' M LICENSE' "$scratch/changed.log" || fail "the stop does not name LICENSE: $(tail -5 "$scratch/changed.log")"
cmp -s "$second/dist/SHA256SUMS" "$dist/SHA256SUMS" || fail "the stopped release changed dist"

echo "=== the programs"
no_build_path() {
    ! grep -qaF -e "$scratch" "$1" || fail "$2 holds a path of its build"
}
dpkg-deb -x "$dist/survey_${version}_amd64.deb" "$scratch/package"
packaged=$scratch/package/usr/bin/survey
# Each tool's output is taken whole before it is searched: a search that
# stops at the first match would break the pipe, which pipefail takes for
# a failure.
[[ $(objdump -T "$packaged") == *__stack_chk_fail* ]] || fail "the packaged program has no stack protector"
# Debian's start files carry no CET note, so the linker drops it: the
# functions themselves show the control-flow protection.
code=$(objdump -d -C --no-show-raw-insn "$second/build-release/survey")
for function in 'main>' 'compute_statistics(' 'wait_for_key('; do
    [[ $(grep -A1 "^[0-9a-f]* <$function" <<< "$code") == *endbr64* ]] || fail "$function does not begin with endbr64"
done
no_build_path "$packaged" "the packaged program"

# A static PIE: position independent (of type DYN), with no loader asked for.
portable=$dist/survey-$version-linux-x86_64
grep -q '^ *Type: *DYN ' <<< "$(readelf --file-header "$portable")" || fail "the portable program is no PIE"
headers=$(readelf --program-headers "$portable")
grep -q 'program headers' <<< "$headers" || fail "the portable program is no program"
! grep -q INTERP <<< "$headers" || fail "the portable program asks for a loader"
[[ $(setsid -w "$portable" < "$source/tests/cases/worked_example.in") == "$(cat "$source/tests/cases/worked_example.out")" ]] ||
    fail "the portable program does not run the worked example"
no_build_path "$portable" "the portable program"

unzip -q "$dist/survey-$version-windows-x86_64.zip" -d "$scratch/windows"
windows=$scratch/windows/survey-$version-windows-x86_64
exe=$windows/survey.exe
! grep -q '\.debug' <<< "$(x86_64-w64-mingw32-objdump -h "$exe")" || fail "survey.exe has debug sections"
no_build_path "$exe" "survey.exe"
resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
for field in FileVersion ProductVersion; do
    grep -qF "VALUE \"$field\", \"$version\"" <<< "$resources" || fail "survey.exe has no $field $version"
done
grep -qF 'supportedOS' <<< "$resources" || fail "survey.exe has no manifest"
for text in LICENSE:LICENSE.txt doc/windows-readme.txt:README.txt; do
    shipped=$windows/${text#*:}
    sed 's/$/\r/' "$first/${text%%:*}" | cmp -s - "$shipped" || fail "$shipped is not ${text%%:*} with CR LF line ends"
done
! LC_ALL=C grep -q '[^[:print:][:space:]]' "$windows/README.txt" || fail "README.txt is not plain ASCII text"

finished maintainer
deb=$first/dist/survey_${version}_amd64.deb
[[ $(dpkg-deb -f "$deb" Maintainer) == "$maintainer" ]] || fail "the package's maintainer is $(dpkg-deb -f "$deb" Maintainer)"
signed=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/survey/changelog.gz | gzip -dc | tail -1)
[[ $signed == " -- $maintainer  "* ]] || fail "the changelog is signed: $signed"

finished archive
# No source archive without git: the rest of the release, to the byte.
[[ $(ls "$unpacked/dist") == "$(grep -v '\.tar\.gz$' <<< "$expected_files")" ]] || fail "dist holds: $(ls "$unpacked/dist")"
for file in "survey_${version}_amd64.deb" "survey-$version-linux-x86_64" "survey-$version-windows-x86_64.zip"; do
    cmp "$dist/$file" "$unpacked/dist/$file" || fail "$file from the source archive differs from the commit's"
done
# The tests last, on their own: those of the terminal keep deadlines that
# builds alongside would take the time of.
start archive-test "$unpacked" 0022 make test
finished archive-test
tail -3 "$scratch/archive-test.log"
echo "release: ok"
