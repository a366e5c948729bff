#!/usr/bin/env bash
# Checks that a cross-built program is a 64-bit Mach-O program (macOS) for
# the processor named, since nothing here can run it.
#
#   mach_o_test.sh PROGRAM x86_64|arm64
set -euo pipefail
program=$1
processor=$2

# The header's first words, little-endian: the 64-bit magic, the CPU type
# (the 64-bit flag 0x01000000 with 7 for x86, 12 for ARM), its subtype, and
# the file type (2: a program).
case $processor in
x86_64) cpu='07 00 00 01' ;;
arm64) cpu='0c 00 00 01' ;;
*) echo "mach_o_test.sh: no such processor: $processor" >&2; exit 2 ;;
esac
header=$(od -An -tx1 -N16 "$program" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
expected="cf fa ed fe $cpu .. .. .. .. 02 00 00 00"
if [[ ! $header =~ ^${expected// /\ }$ ]]; then
    echo "$program is no Mach-O program for $processor: its header begins $header" >&2
    exit 1
fi
echo "$program: a Mach-O program for $processor"
