#!/usr/bin/env bash
# What `make install` and `make package` deliver, checked from the outside.
#
#   install_test.sh install|manual|package BUILD_DIR SOURCE_DIR
set -euo pipefail

check=$1
build=$(realpath "$2")
source=$(realpath "$3")
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

# The regular files and links below a folder, relative to it, sorted.
files_below() {
    (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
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

# man as it formats a page for the terminal, with the reader's settings set
# aside: no pager, a fixed width, the C locale.
as_man() {
    env -i PATH="$PATH" LC_ALL=C MANPAGER=cat MANWIDTH=80 man "$@"
}

# The Nth display of a rendered section: a run of lines indented deeper than
# its paragraphs, without that indentation.
display() {
    awk -v wanted="$1" '/^              / { if (!inside) ++count; inside = 1; if (count == wanted) print substr($0, 15); next }
        { inside = 0 }'
}

case $check in
install)
    DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/survey > /dev/null
    expect_files "$(files_below "$scratch/root")" "opt/survey/bin/survey
opt/survey/share/doc/survey/changelog.gz
opt/survey/share/doc/survey/copyright
opt/survey/share/man/man1/survey.1.gz"
    expect_worked_example "$scratch/root/opt/survey/bin/survey"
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
manual_example)
    # The examples as groff and as man show them: man squeezes empty lines
    # that follow each other into one, so the page says them in words, and
    # both must show the same text.
    examples() { sed -n '/^EXAMPLES$/,/^SEE ALSO$/p'; }
    shown=$(LC_ALL=C groff -man -Tascii -P-c "$build/survey.1" | sed 's/.\x08//g' | examples)
    [[ $(as_man -l "$build/survey.1" | examples) == "$shown" ]] ||
        fail "man shows other examples than groff: $(diff <(as_man -l "$build/survey.1" | examples) - <<< "$shown")"
    # Its displays, in order: the session, the report, the commands.
    mapfile -t session < <(display 1 <<< "$shown")
    mapfile -t report < <(display 2 <<< "$shown")
    mapfile -t commands < <(display 3 <<< "$shown")
    [[ ${commands[0]} =~ ^printf\ \'[^\']*\'\ \>\ answers\.txt$ && ${commands[1]} == "survey < answers.txt" ]] ||
        fail "the example's commands: ${commands[*]}"
    (cd "$scratch" && bash -c "${commands[0]}")
    read -ra answers -d '' < "$scratch/answers.txt" || true
    mapfile -t output < <(LC_ALL=C setsid -w "$build/survey" < "$scratch/answers.txt")
    # At the terminal each answer and its Enter follow the question: the
    # session's lines are the program's questions with those answers.
    ((${#session[@]} == ${#answers[@]})) || fail "${#session[@]} lines in the session for ${#answers[@]} answers"
    questions=""
    for i in "${!answers[@]}"; do
        [[ ${session[i]} == *"${answers[i]}" ]] || fail "the session's line '${session[i]}' lacks the answer ${answers[i]}"
        questions+=${session[i]%"${answers[i]}"}
    done
    [[ $questions == "${output[0]}" ]] || fail "the session's questions '$questions', the program's '${output[0]}'"
    # From the file the first line end closes the questions' line: one empty
    # line fewer above the heading than at the terminal, where the Enter of
    # the last answer has closed it.
    empty=0
    while ((empty + 1 < ${#output[@]})) && [[ -z ${output[empty + 1]} ]]; do ((++empty)); done
    numbers=(no one two three four)
    [[ $(tr -s ' \n' '  ' <<< "$shown") == *"${numbers[empty + 1]} empty lines stand above the report"* ]] ||
        fail "the examples do not say that ${numbers[empty + 1]} empty lines stand above the report"
    [[ $(printf '%s\n' "${report[@]}") == "$(printf '%s\n' "${output[@]:empty + 1}")" ]] ||
        fail "the example's report differs from the program's: $(diff <(printf '%s\n' "${report[@]}") \
            <(printf '%s\n' "${output[@]:empty + 1}"))"
    ;;
package)
    (cd "$build" && cpack -B "$scratch/package" > /dev/null)
    deb=$(echo "$scratch"/package/survey_*_amd64.deb)
    [[ -f $deb ]] || fail "no package built"
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
    expect_files "$listed" "usr/bin/survey
usr/share/doc/survey/changelog.gz
usr/share/doc/survey/copyright
usr/share/man/man1/survey.1.gz"
    # Errors and warnings fail; lintian's notes on running as root don't.
    findings=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian finds: $findings"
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
