#!/usr/bin/env bash
# Whole-process instruction counts under callgrind, which repeat exactly from
# run to run: runs that fill the table, of the ordinary and of the portable
# program (one group as large as the table, then as many groups of one as it
# holds), beside a C++ hello world built the same two ways, each run in a
# UTF-8 locale, as most operators' are. Fails when the portable program's run
# of one group costs more than its budget, and when a run's output is not the
# one its answers must give (answers read out of step would still be counted).
# With --check it builds all it would measure and checks the outputs of the
# programs given, counting nothing: `make test` runs it so, without valgrind.
# The compiler is c++, or the one CXX names.
#
#   bench/startup.sh ORDINARY_PROGRAM PORTABLE_PROGRAM
#   bench/startup.sh --check PROGRAM...
set -euo pipefail

counting=true
if [[ ${1-} == --check ]]; then
    shift
    counting=false
    checked=("$@")
else
    ordinary=$1
    portable=$2
    checked=("$ordinary" "$portable")
fi
cxx=${CXX:-c++}
scratch=$(mktemp -d /tmp/bench-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

here=$(dirname "$0")
# The script's own tools in the "C" locale, whatever the caller's; the runs
# measured get theirs below.
export LC_ALL=C
unset LANG LANGUAGE LOCPATH
# The answers of the runs and what each must write, made from the tests'
# answers helper and expected texts; and the table size they fill.
"$cxx" -std=c++20 -O1 -I "$here/../tests" -o "$scratch/inputs" "$here/inputs.cpp"
table_size=$("$scratch/inputs" "$scratch")
# The budget of the portable program's run of one group: its start, plus a
# share for each person stored (some 360 instructions each, measured).
budget=$((130000 + 1000 * table_size))
"$cxx" -O2 -o "$scratch/hello" "$here/hello.cpp"
# Linked as the portable program is: a static PIE where the toolchain links
# one, its relative relocations packed where the linker packs them.
"$cxx" -O2 -fPIE -static-pie -Wl,-z,pack-relative-relocs -o "$scratch/hello-static" "$here/hello.cpp" 2> /dev/null ||
    "$cxx" -O2 -fPIE -static-pie -o "$scratch/hello-static" "$here/hello.cpp" 2> /dev/null ||
    "$cxx" -O2 -static -o "$scratch/hello-static" "$here/hello.cpp"
runs=(one-group groups-of-one)

# One run on the answers given, with no terminal, so that the key wait ends
# at once, and the locale told by LANG alone.
run() {
    env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE LANG=C.UTF-8 setsid -w "$@"
}

# Instructions of one run.
instructions() {
    run valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < "$2" 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : //p'
}

# The run's standard output and error are those its answers must give.
check_output() {
    run "$1" < "$2.in" > "$scratch/out" 2> "$scratch/err"
    for stream in out err; do
        cmp -s "$2.$stream" "$scratch/$stream" ||
            { echo "$1 on $(basename "$2").in: not the standard $stream expected" >&2; exit 1; }
    done
}

for program in "${checked[@]}"; do
    for answers in "${runs[@]}"; do
        check_output "$program" "$scratch/$answers"
    done
done
if ! $counting; then
    echo "the outputs expected of runs that fill the table of $table_size: ${checked[*]}"
    exit 0
fi
printf '%-22s %18s %18s\n' "program" "one group of $table_size" "$table_size groups of 1"
for program in "$ordinary" "$portable" "$scratch/hello" "$scratch/hello-static"; do
    one=$(instructions "$program" "$scratch/one-group.in")
    groups=$(instructions "$program" "$scratch/groups-of-one.in")
    label=${program#"$scratch"/}
    printf '%-22s %18s %18s\n' "$label" "$one" "$groups"
    [[ $program == "$portable" ]] && portable_count=$one
done
if ((portable_count > budget)); then
    echo "the portable program costs $portable_count instructions, over its budget of $budget" >&2
    exit 1
fi
