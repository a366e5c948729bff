#!/usr/bin/env bash
# The release as anyone can check it. A commit that is not the release's
# makes none, nor does the placeholder maintainer; the commit tagged as the
# release, made in two clones, in two folders, under umask 0022 and 0002, on
# two days and in two time zones, gives files that are the same to the
# byte, with the same modes, and pass their SHA256SUMS; made from its source
# archive, with no git, its programs and package are the same again. Its
# programs are hardened, the portable one a static PIE, those for aarch64
# and 32-bit ARM static and for their processors, none carries a build
# path or the compilers' notes, and each says the release's version; the
# tests of the built program pass against those two under qemu. A
# maintainer given in CMAKE_FLAGS is the package's; a tracked file changed
# stops the release; the source archive holds the commit's files and the
# version it was made for, and passes every test on its own. The log of
# every step is kept in LOG_DIR, and a failing test's output with it.
#
#   release_test.sh SOURCE_DIR VERSION LOG_DIR
set -euo pipefail

source=$(realpath "$1")
version=$2
logs=$(realpath -m "$3")
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"
rm -rf "$logs"
mkdir -p "$logs"

# Long enough for a release built on a busy machine.
DEADLINE=900

first=$scratch/first/survey
second=$scratch/second/another-name
unpacked=$scratch/unpacked/survey-$version

# A command in a folder under a umask, logged, in the background with a
# deadline; `finished NAME` tells its outcome, and where its whole log is.
start() {
    local name=$1 folder=$2 mask=$3
    shift 3
    (cd "$folder" && umask "$mask" && exec timeout "$DEADLINE" "$@") > "$logs/$name.log" 2>&1 &
    pids[$name]=$!
}
finished() {
    wait "${pids[$1]}" || fail "$1: $(tail -30 "$logs/$1.log")
(the whole log: $logs/$1.log)"
}

# `make release` in a folder, which must stop before it builds anything,
# saying why in words that include `reason`.
expect_refusal() {
    local name=$1 folder=$2 reason=$3
    shift 3
    if (cd "$folder" && timeout "$DEADLINE" make release "$@") > "$logs/$name.log" 2>&1; then
        fail "$name: make release succeeded"
    fi
    grep -qF -- "$reason" <<< "$(tr -s ' \n' '  ' < "$logs/$name.log")" ||
        fail "$name: the refusal does not say '$reason': $(tail -20 "$logs/$name.log")"
    [[ ! -e $folder/dist ]] || fail "$name: the refused release wrote dist"
}
declare -A pids
# A check that fails stops what still runs before its folders go.
trap 'status=$?; jobs -pr | xargs -r kill; wait; end_of_check $status' EXIT

echo "=== no release from a commit that is not the release's, nor with the placeholder maintainer"
git clone -q "$source" "$first"
git -C "$first" -c user.name=Tester -c user.email=tester@example.org commit -q --allow-empty -m "After the release"
expect_refusal not-the-release "$first" "No release here"
git -C "$first" reset -q --hard HEAD~1
# The commit is the release in the clones, as its tag makes it once it is
# released; the repository itself gets no tag from the test.
git -C "$first" tag -f "v$version" > /dev/null
expect_refusal placeholder-maintainer "$first" "No release with the maintainer" \
    "CMAKE_FLAGS=-DSURVEY_PACKAGE_MAINTAINER='Survey maintainers <maintainers@survey.invalid>'"

echo "=== the release in two clones: umask 0022 here, umask 0002 three days later in another time zone"
(umask 0002 && git clone -q "$first" "$second")
start first "$first" 0022 make release
start second "$second" 0002 env TZ=Pacific/Kiritimati faketime -f '+3d' make release
finished first
finished second

expected_files="SHA256SUMS
survey-$version-linux-aarch64
survey-$version-linux-armhf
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

echo "=== the source archive: the commit's files and its version, a release without git, every test"
mkdir -p "$(dirname "$unpacked")"
tar -xzf "$dist/survey-$version.tar.gz" -C "$(dirname "$unpacked")"
# The commit's own files, each with its content and mode, and the version
# it was made for beside them, nothing else.
differences=$(git -C "$first" --no-optional-locks --work-tree="$unpacked" status --porcelain --untracked-files=all)
[[ $differences == "?? release-version" ]] || fail "the source archive differs from the commit: $differences"
[[ $(cat "$unpacked/release-version") == "$version" ]] || fail "the archive is for $(cat "$unpacked/release-version")"
[[ ! -e $unpacked/.git ]] || fail "the source archive holds a git folder"
start archive "$unpacked" 0022 make release

echo "=== a maintainer named in CMAKE_FLAGS, with an untracked file about"
maintainer='Jane Q. Doe <jane@example.org>'
touch "$first/notes.txt"
start maintainer "$first" 0022 make release "CMAKE_FLAGS=-DSURVEY_PACKAGE_MAINTAINER='$maintainer'"

echo "=== a tracked file changed"
echo "changed" >> "$second/LICENSE"
if (cd "$second" && timeout "$DEADLINE" make release) > "$logs/changed.log" 2>&1; then
    fail "make release with LICENSE changed succeeded"
fi
grep -qx ' M LICENSE' "$logs/changed.log" || fail "the stop does not name LICENSE: $(tail -5 "$logs/changed.log")"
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
no_notes() {
    ! grep -qF '.comment' <<< "$(readelf -S "$1")" || fail "$2 keeps the compilers' notes (.comment)"
}
no_notes "$packaged" "the packaged program"

# A static PIE: position independent (of type DYN), with no loader asked for.
portable=$dist/survey-$version-linux-x86_64
grep -q '^ *Type: *DYN ' <<< "$(readelf --file-header "$portable")" || fail "the portable program is no PIE"
headers=$(readelf --program-headers "$portable")
grep -q 'program headers' <<< "$headers" || fail "the portable program is no program"
! grep -q INTERP <<< "$headers" || fail "the portable program asks for a loader"
[[ $(setsid -w "$portable" < "$source/tests/cases/worked_example.in") == "$(cat "$source/tests/cases/worked_example.out")" ]] ||
    fail "the portable program does not run the worked example"
no_build_path "$portable" "the portable program"
no_notes "$portable" "the portable program"
for program in "$packaged" "$portable"; do
    [[ $("$program" --version | sed -n 1p) == "survey $version" ]] || fail "$program --version: $("$program" --version)"
done

# The programs for other processors, each with qemu's name of its
# processor: static, for that processor, and free of build paths and notes
# like the portable one; the tests of the built program drive them under
# qemu last.
emulated=(aarch64:aarch64:AArch64 armhf:arm:ARM)
for entry in "${emulated[@]}"; do
    IFS=: read -r name qemu machine <<< "$entry"
    program=$dist/survey-$version-linux-$name
    header=$(readelf --file-header "$program")
    grep -q "^ *Machine: *$machine\$" <<< "$header" || fail "$program is not for $machine: $header"
    ! grep -q INTERP <<< "$(readelf --program-headers "$program")" || fail "$program asks for a loader"
    no_build_path "$program" "$program"
    no_notes "$program" "$program"
    [[ $("qemu-$qemu-static" "$program" --version | sed -n 1p) == "survey $version" ]] ||
        fail "$program --version: $("qemu-$qemu-static" "$program" --version)"
done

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
    sed "s/@VERSION@/$version/g; s/\$/\r/" "$first/${text%%:*}" | cmp -s - "$shipped" ||
        fail "$shipped is not ${text%%:*} with CR LF line ends and the version filled in"
done
grep -qF "certutil -hashfile $(basename "$windows").zip SHA256" "$windows/README.txt" ||
    fail "README.txt does not name the zip it comes in: $(grep -F certutil "$windows/README.txt")"
! LC_ALL=C grep -q '[^[:print:][:space:]]' "$windows/README.txt" || fail "README.txt is not plain ASCII text"

finished maintainer
deb=$first/dist/survey_${version}_amd64.deb
[[ $(dpkg-deb -f "$deb" Maintainer) == "$maintainer" ]] || fail "the package's maintainer is $(dpkg-deb -f "$deb" Maintainer)"
signed=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/survey/changelog.gz | gzip -dc | tail -1)
[[ $signed == " -- $maintainer  "* ]] || fail "the changelog is signed: $signed"

finished archive
# No source archive without git: the rest of the release, to the byte.
[[ $(ls "$unpacked/dist") == "$(grep -v '\.tar\.gz$' <<< "$expected_files")" ]] || fail "dist holds: $(ls "$unpacked/dist")"
for file in $(grep -v '^SHA256SUMS$\|\.tar\.gz$' <<< "$expected_files"); do
    cmp "$dist/$file" "$unpacked/dist/$file" || fail "$file from the source archive differs from the commit's"
done
# The tests last, on their own: those of the terminal keep deadlines that
# builds alongside would take the time of. What ctest wrote of a failing
# test is kept with the logs.
start archive-test "$unpacked" 0022 make test
wait "${pids[archive-test]}" || {
    cp -r "$unpacked/build/Testing/Temporary" "$logs/archive-test-ctest" 2> /dev/null || true
    fail "archive-test: $(tail -30 "$logs/archive-test.log")
(the whole log: $logs/archive-test.log; ctest's: $logs/archive-test-ctest)"
}
tail -3 "$logs/archive-test.log"
# Then the tests of the built program, built in a folder of their own from
# the first clone, against each program for another processor, started
# under qemu (SURVEY_PROGRAM_EMULATOR in tests/CMakeLists.txt).
emulated_tests() {
    local folder=$1 program=$2 emulator=$3
    cmake -S . -B "$folder" -DSURVEY_PROGRAM_UNDER_TEST="$program" -DSURVEY_PROGRAM_EMULATOR="$emulator" \
        -DSURVEY_PROGRAM_C_LIBRARY=musl &&
        cmake --build "$folder" --parallel --target program_tests &&
        ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" -L '^program$'
}
export -f emulated_tests
for entry in "${emulated[@]}"; do
    IFS=: read -r name qemu _ <<< "$entry"
    start "emulated-$name" "$first" 0022 bash -c 'emulated_tests "$@"' emulated_tests "$scratch/emulated-$name" \
        "$dist/survey-$version-linux-$name" "$(command -v "qemu-$qemu-static")"
    finished "emulated-$name"
    tail -3 "$logs/emulated-$name.log"
done
echo "release: ok"
