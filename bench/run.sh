#!/usr/bin/env bash
# Prints what a run of hand_reader costs; passes or fails nothing.
#  - instructions of a whole run on one hand, counted by callgrind, next to
#    those of an empty C program: the difference is the program's own work;
#  - peak memory and time on 100 MB inputs (100 MB of whitespace before the
#    hand, and a 100 MB token as its first card) next to a run on one line.
# usage: bench/run.sh PROGRAM     (needs valgrind, GNU time and a C compiler)
set -euo pipefail
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
	echo "usage: bench/run.sh PROGRAM" >&2
	exit 2
fi
program=$(readlink -f "$1")
for tool in valgrind /usr/bin/time cc; do
	command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '10h Jd Qs Kc Ah\n' >"$work/hand"
echo 'int main(void) { return 0; }' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"

instructions() {
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$work/hand" 2>&1 >/dev/null |
		sed -n 's/.*Collected : //p'
}
whole=$(instructions "$program")
empty=$(instructions "$work/empty")
echo "instructions, one hand: $whole; empty C program: $empty; own work: $((whole - empty))"

{ head -c 100000000 /dev/zero | tr '\0' ' '; cat "$work/hand"; } >"$work/whitespace"
{ head -c 100000000 /dev/zero | tr '\0' 'A'; echo 'h Jd Qs Kc Ah'; } >"$work/token"
for input in hand whitespace token; do
	# GNU time writes its figures last on standard error
	read -r kib seconds < <(/usr/bin/time -f '%M %e' "$program" <"$work/$input" 2>&1 >"$work/out" | tail -n 1)
	printf '%-10s %9d bytes in: peak %6d KiB, %5.2f s, echo "%s"\n' \
		"$input" "$(stat -c %s "$work/$input")" "$kib" "$seconds" "$(cat -v "$work/out")"
done
