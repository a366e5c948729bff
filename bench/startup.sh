#!/usr/bin/env bash
# Whole-process instruction counts under callgrind, which repeat exactly from
# run to run: full 100-person runs of the ordinary and of the portable
# program (one group of 100, then 100 groups of one), beside a C++ hello
# world built the same two ways. Fails when the portable program's run of one
# group costs more than its budget.
#
#   bench/startup.sh ORDINARY_PROGRAM PORTABLE_PROGRAM
set -euo pipefail

ordinary=$1
portable=$2
budget=300000
scratch=$(mktemp -d /tmp/bench-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

here=$(dirname "$0")
c++ -O2 -o "$scratch/hello" "$here/hello.cpp"
# Linked as the portable program is: a static PIE where the toolchain links one.
c++ -O2 -fPIE -static-pie -o "$scratch/hello-static" "$here/hello.cpp" 2> /dev/null ||
    c++ -O2 -static -o "$scratch/hello-static" "$here/hello.cpp"
echo "100 170 30" > "$scratch/one-group"
for ((i = 0; i < 100; ++i)); do echo "1 $((150 + i % 40)) $((20 + i % 50))"; done > "$scratch/hundred-groups"

# Instructions of one run on the answers given, with no terminal, so that the
# key wait ends at once.
instructions() {
    setsid -w valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < "$2" 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : //p'
}

printf '%-20s %16s %16s\n' "program" "one group of 100" "100 groups of 1"
for program in "$ordinary" "$portable" "$scratch/hello" "$scratch/hello-static"; do
    one=$(instructions "$program" "$scratch/one-group")
    hundred=$(instructions "$program" "$scratch/hundred-groups")
    label=${program#"$scratch"/}
    printf '%-20s %16s %16s\n' "$label" "$one" "$hundred"
    [[ $program == "$portable" ]] && portable_count=$one
done
if ((portable_count > budget)); then
    echo "the portable program costs $portable_count instructions, over its budget of $budget" >&2
    exit 1
fi
