#!/usr/bin/env bash
# What `make install` and `make package` deliver, and what `make uninstall`
# takes back, checked from the outside. Both run under a umask that leaves
# new files writable by the group, as many users have it: what they deliver
# has the usual modes all the same.
#
#   install_test.sh install|as_root|manual|package BUILD_DIR SOURCE_DIR
set -euo pipefail
umask 0002

# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"
check_of_a_build "$@"

# What lies below a folder, each with its mode, relative to it, sorted.
modes_below() {
    (cd "$1" && find . -mindepth 1 -printf '%m %P\n' | sort -k2)
}

expect_files() {
    local actual=$1 expected=$2
    [[ $actual == "$expected" ]] || fail "files differ: expected
$expected
got
$actual"
}

# The worked example through a given binary, with no terminal.
expect_worked_example() {
    local output
    output=$(setsid -w "$1" < "$source/tests/cases/worked_example.in"; echo "status $?")
    [[ $output == "$(cat "$source/tests/cases/worked_example.out")"$'\n'"status 0" ]] ||
        fail "the worked example gave:
$output"
}

case $check in
install)
    # A manual page of another program's, and an empty folder on the way to
    # the program's doc folder, which the uninstall must leave; the folders
    # the install makes it removes, even after a second install.
    root=$scratch/root
    (umask 022 && mkdir -p "$root/opt/survey/share/man/man1" "$root/opt/survey/share/doc" &&
        touch "$root/opt/survey/share/man/man1/other.1.gz")
    for _ in first second; do
        make -C "$source" install BUILD="$build" DESTDIR="$root" PREFIX=/opt/survey > "$scratch/log" 2>&1 ||
            fail "make install: $(tail -20 "$scratch/log")"
    done
    expect_files "$(modes_below "$root")" "755 opt
755 opt/survey
755 opt/survey/bin
755 opt/survey/bin/survey
755 opt/survey/share
755 opt/survey/share/doc
755 opt/survey/share/doc/survey
644 opt/survey/share/doc/survey/changelog.gz
644 opt/survey/share/doc/survey/copyright
644 opt/survey/share/doc/survey/installed-folders
755 opt/survey/share/man
755 opt/survey/share/man/man1
644 opt/survey/share/man/man1/other.1.gz
644 opt/survey/share/man/man1/survey.1.gz"
    ! grep -qE '\.(symtab|debug_|comment)' <<< "$(readelf -S "$root/opt/survey/bin/survey")" ||
        fail "the installed program is not stripped of its symbols, debug information and compilers' notes"
    expect_worked_example "$root/opt/survey/bin/survey"
    make -C "$source" uninstall BUILD="$build" DESTDIR="$root" PREFIX=/opt/survey > "$scratch/log" 2>&1 ||
        fail "make uninstall: $(tail -20 "$scratch/log")"
    expect_files "$(modes_below "$root")" "755 opt
755 opt/survey
755 opt/survey/share
755 opt/survey/share/doc
755 opt/survey/share/man
755 opt/survey/share/man/man1
644 opt/survey/share/man/man1/other.1.gz"
    ;;
as_root)
    # `make run` by a user, then `sudo make install`: the install's build is
    # the user's, and no file in the build folder becomes root's.
    ((EUID == 0)) || { echo "as_root: needs root"; exit 77; }
    user=nobody
    chmod 755 "$scratch"
    copy=$scratch/copy
    copy_source "$source" "$copy"
    chown -R "$user:" "$copy"
    runuser -u "$user" -- setsid -w make -C "$copy" run BUILD="$copy/build" CMAKE_FLAGS=-DBUILD_TESTING=OFF \
        < "$source/tests/cases/worked_example.in" > "$scratch/log" 2>&1 || fail "make run: $(tail -20 "$scratch/log")"
    make -C "$copy" install BUILD="$copy/build" DESTDIR="$scratch/root" > "$scratch/log" 2>&1 ||
        fail "make install: $(tail -20 "$scratch/log")"
    expect_worked_example "$scratch/root/usr/local/bin/survey"
    not_the_users=$(find "$copy" ! -user "$user")
    [[ -z $not_the_users ]] || fail "make install as root left these files that are not $user's: $not_the_users"
    ;;
manual)
    # Any warning of groff's, with every warning category on, is a fault;
    # so is one of man's, which formats the page its own way.
    warnings=$(groff -ww -z -man "$build/survey.1" 2>&1)
    [[ -z $warnings ]] || fail "groff warns: $warnings"
    warnings=$(as_man --warnings -l "$build/survey.1" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "man warns: $warnings"
    grep -q '^\.TH SURVEY 1 .*"survey [0-9]' "$build/survey.1" || fail "no version in the title line"
    # Compressed as Debian wants it: no name and no time stamp inside.
    [[ $(gzip -dc "$build/survey.1.gz") == "$(cat "$build/survey.1")" ]] || fail "survey.1.gz is not survey.1"
    [[ $(od -An -tx1 -j4 -N4 "$build/survey.1.gz" | tr -d ' ') == 00000000 ]] || fail "survey.1.gz has a time stamp"
    ;;
package)
    # As `make package` does: the folder built first (cpack builds nothing).
    cmake --build "$build" > "$scratch/build.log" 2>&1 || fail "the build: $(tail -20 "$scratch/build.log")"
    (cd "$build" && cpack -B "$scratch/package" > "$scratch/cpack.log" 2>&1) ||
        fail "cpack: $(tail -20 "$scratch/cpack.log")"
    deb=$(echo "$scratch"/package/survey_*_amd64.deb)
    [[ -f $deb ]] || fail "no package built"
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
    expect_files "$listed" "usr/bin/survey
usr/share/doc/survey/changelog.gz
usr/share/doc/survey/copyright
usr/share/lintian/overrides/survey
usr/share/man/man1/survey.1.gz"
    # Any finding fails, the pedantic ones and the notes included, unless
    # SURVEY_LINTIAN_FAIL_ON names fewer; lintian's word on running as root
    # does not.
    findings=$(lintian --pedantic --display-info --fail-on "${SURVEY_LINTIAN_FAIL_ON:-error,warning,info,pedantic}" \
        "$deb" 2>&1) || fail "lintian finds: $findings"
    [[ $(dpkg-deb -f "$deb" Homepage) == https://* ]] || fail "no home page: $(dpkg-deb -f "$deb" Homepage)"
    [[ $(dpkg-deb -f "$deb" Package) == survey ]] || fail "wrong package name"
    [[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "shared library dependencies missing"
    dpkg-deb -x "$deb" "$scratch/root"
    expect_worked_example "$scratch/root/usr/bin/survey"
    ;;
*)
    fail "unknown check: $check"
    ;;
esac
echo "$check: ok"
