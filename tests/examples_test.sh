#!/usr/bin/env bash
# The sessions that the README and the manual page show are the program's
# own: given the answers they show, the program asks the questions they show
# and writes the report they show, with as many empty lines above it.
#
#   examples_test.sh readme|manual BUILD_DIR SOURCE_DIR
set -euo pipefail

# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"
check_of_a_build "$@"

# A session at the terminal, one line per question with its answer and Enter
# (the array named first): the program, given those answers without a
# terminal, must ask those questions. Leaves what it wrote in `output`, and
# the answers in `answers`.
expect_questions() {
    local -n typed=$1
    local line questions=""
    answers=()
    for line in "${typed[@]}"; do
        answers+=("${line##* }")
        questions+=${line%"${line##* }"}
    done
    ((${#answers[@]})) || fail "no session shown"
    mapfile -t output < <(printf '%s\n' "${answers[@]}" | setsid -w "$build/survey")
    [[ $questions == "${output[0]}" ]] || fail "the questions shown: '$questions'
the program's: '${output[0]}'"
}

# The empty lines the program writes above the heading when the answers come
# without a terminal: the first line end closes the questions' line. At the
# terminal the Enter of the last answer has closed it, so one more shows.
empty_lines_at_the_terminal() {
    local empty=0
    while ((empty + 1 < ${#output[@]})) && [[ -z ${output[empty + 1]} ]]; do ((++empty)); done
    echo $((empty + 1))
}

# The report shown (the array named first) is the program's, line for line.
expect_report() {
    local -n shown=$1
    local -a written=("${output[@]:$(empty_lines_at_the_terminal)}")
    [[ $(printf '%s\n' "${shown[@]}") == "$(printf '%s\n' "${written[@]}")" ]] ||
        fail "the report shown differs from the program's:
$(diff <(printf '%s\n' "${shown[@]}") <(printf '%s\n' "${written[@]}"))"
}

# The Nth display of a rendered manual section: a run of lines indented
# deeper than its paragraphs, without that indentation.
display() {
    awk -v wanted="$1" '/^              / { if (!inside) ++count; inside = 1; if (count == wanted) print substr($0, 15); next }
        { inside = 0 }'
}

case $check in
readme)
    # The session: its questions and answers, the empty lines, the report.
    mapfile -t block < <(sed -n '/^```text$/,/^```$/p' "$source/README.md" | sed '1d;$d')
    first_empty=0
    while ((first_empty < ${#block[@]})) && [[ -n ${block[first_empty]} ]]; do ((++first_empty)); done
    session=("${block[@]:0:first_empty}")
    expect_questions session
    heading=$first_empty
    while ((heading < ${#block[@]})) && [[ -z ${block[heading]} ]]; do ((++heading)); done
    ((heading - first_empty == $(empty_lines_at_the_terminal))) ||
        fail "$((heading - first_empty)) empty lines shown above the heading, $(empty_lines_at_the_terminal) at the terminal"
    report=("${block[@]:heading}")
    expect_report report
    # The failed write it gives as an example fails, every time, and says so
    # (what it says is the standard streams tests' to check).
    grep -qF '`survey > /dev/full`' "$source/README.md" || fail "the README gives no survey > /dev/full"
    for run in 1 2 3; do
        status=0
        errors=$(printf '%s\n' "${answers[@]}" | setsid -w "$build/survey" 2>&1 > /dev/full) || status=$?
        ((status == 1)) || fail "run $run: survey > /dev/full ended with $status"
        [[ -n $errors ]] || fail "run $run: survey > /dev/full said nothing"
    done
    ;;
manual)
    # man squeezes empty lines that follow each other into one, groff does
    # not: the page says them in words, and both show the same examples.
    examples() { sed -n '/^EXAMPLES$/,/^SEE ALSO$/p'; }
    shown=$(groff -man -Tascii -P-c "$build/survey.1" | sed 's/.\x08//g' | examples)
    by_man=$(as_man -l "$build/survey.1" | examples)
    [[ $by_man == "$shown" ]] || fail "man shows other examples than groff:
$(diff <(echo "$by_man") <(echo "$shown"))"
    # The displays, in order: the session, the report, the same answers
    # from a file.
    mapfile -t session < <(display 1 <<< "$shown")
    mapfile -t report < <(display 2 <<< "$shown")
    mapfile -t commands < <(display 3 <<< "$shown")
    expect_questions session
    numbers=(no one two three four)
    words="${numbers[$(empty_lines_at_the_terminal)]} empty lines stand above the report"
    [[ $(tr -s ' \n' '  ' <<< "$shown") == *"$words"* ]] || fail "the examples do not say that $words"
    expect_report report
    [[ ${commands[0]} =~ ^printf\ \'[^\']*\'\ \>\ answers\.txt$ && ${commands[1]} == "survey < answers.txt" ]] ||
        fail "the example's commands: ${commands[*]}"
    (cd "$scratch" && bash -c "${commands[0]}")
    read -ra from_file -d '' < "$scratch/answers.txt" || true
    [[ ${from_file[*]} == "${answers[*]}" ]] || fail "the file holds '${from_file[*]}', the session answers '${answers[*]}'"
    ;;
*)
    fail "unknown check: $check"
    ;;
esac
echo "$check: ok"
