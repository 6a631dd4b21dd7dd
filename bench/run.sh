#!/usr/bin/env bash
# Prints what a run of hand_reader costs:
#  - instructions of a whole run on one hand, counted by callgrind, next to
#    those of an empty C program: the difference is the program's own work;
#  - peak memory and processor time on 100 MB inputs (100 MB of whitespace
#    before the hand, and a 100 MB token as its first card), which a pipe
#    brings as they are made, so that they take no room on disk, next to a
#    run on one line.
# It fails when the program does not write the right cards and exit with 0,
# since its figures then tell nothing, and when a 100 MB input's peak is more
# than 1 MiB above the one line's: the program's memory must not grow with its
# input.  It judges nothing else.
# usage: bench/run.sh PROGRAM     (needs valgrind, GNU time and a C compiler)
# PROGRAM is the compiled program itself: a script that runs it is refused.
set -euo pipefail
# GNU time writes its figures with a decimal point whatever the locale, and
# awk and printf read and write numbers as the locale says: here, the C one.
export LC_ALL=C
if [ $# -ne 1 ]; then
	echo "bench: usage: bench/run.sh PROGRAM" >&2
	exit 2
fi
if [ ! -e "$1" ]; then
	echo "bench: $1 does not exist: build it first (cmake -B build && cmake --build build), or name another" >&2
	exit 2
fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then
	echo "bench: $1 is not a program that you may run: name the program built, as build/hand_reader" >&2
	exit 2
fi
# The figures would be a script's shell's, not the program's.
if [ "$(head -c 4 "$1")" != $'\177ELF' ]; then
	echo "bench: $1 is not a compiled program (it has no ELF header), as a script that runs one is not: the figures would be the script's shell's; name the program itself, as build/hand_reader" >&2
	exit 2
fi
program=$(readlink -f "$1")
for pair in valgrind:valgrind /usr/bin/time:time cc:gcc; do
	command -v "${pair%%:*}" >/dev/null || { echo "bench: ${pair%%:*} is needed: install it (Debian: ${pair#*:})" >&2; exit 2; }
done

# The work goes where an empty C program, built there, runs: in TMPDIR (or
# /tmp), else, where that is mounted noexec, beside the program, which runs
# where it is.
work=
trap 'rm -rf "$work"' EXIT
places=("${TMPDIR:-/tmp}" "${program%/*}")
for place in "${places[@]}"; do
	work=$(mktemp -d "$place/bench.XXXXXX" 2>/dev/null) || continue
	if echo 'int main(void) { return 0; }' >"$work/empty.c" &&
		cc -O2 -o "$work/empty" "$work/empty.c" && "$work/empty" 2>/dev/null; then
		break
	fi
	rm -rf "$work"
	work=
done
if [ -z "$work" ]; then
	echo "bench: cannot build and run an empty C program in ${places[0]}, nor beside $program (what cc said, if anything, is above): make one of them a directory that you may write, with room, where programs may run, and cc a working C compiler (Debian: gcc)" >&2
	exit 1
fi

hand='10h Jd Qs Kc Ah'
echo "$hand" >"$work/hand"

instructions() {
	local counted
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$work/hand" 2>"$work/said" >/dev/null || true
	counted=$(sed -n 's/.*Collected : //p' "$work/said")
	if [ -z "$counted" ]; then
		echo "bench: callgrind counted nothing for $1; valgrind said:" >&2
		tail -n 5 "$work/said" >&2
		echo "bench: valgrind must run here to count instructions: try valgrind --tool=callgrind $1" >&2
		exit 1
	fi
	echo "$counted"
}
whole=$(instructions "$program")
empty=$(instructions "$work/empty")
echo "instructions, one hand: $whole; empty C program: $empty; own work: $((whole - empty))"

# input NAME: the bytes of an input, on standard output
input() {
	case $1 in
	hand) cat "$work/hand" ;;
	whitespace) head -c 100000000 /dev/zero | tr '\0' ' ' && echo "$hand" ;;
	token) head -c 100000000 /dev/zero | tr '\0' A && echo 'h Jd Qs Kc Ah' ;;
	esac
}
# what a right program writes for each input
declare -A want=([hand]='10 h 11 d 12 s 13 c 14 h ' [whitespace]='10 h 11 d 12 s 13 c 14 h '
	[token]='14 A 11 d 12 s 13 c 14 h ')
# figures printed before any judged, so that a failure shows them all
declare -A peak right
for name in hand whitespace token; do
	# GNU time writes its figures last on standard error
	status=0
	input "$name" | /usr/bin/time -f '%M %U %S' "$program" 2>"$work/said" >"$work/out" || status=$?
	right[$name]=no
	if [ "$status" = 0 ] && printf '%s' "${want[$name]}" | cmp -s - "$work/out"; then
		right[$name]=yes
	fi
	read -r kib user system < <(tail -n 1 "$work/said")
	if ! [[ $kib =~ ^[0-9]+$ && $user =~ ^[0-9.]+$ && $system =~ ^[0-9.]+$ ]]; then
		echo "bench: /usr/bin/time gave no figures for the $name input; it said:" >&2
		tail -n 5 "$work/said" >&2
		echo "bench: /usr/bin/time must be GNU time (Debian: time), which writes the figures that -f asks for" >&2
		exit 1
	fi
	printf '%-10s input: peak %6d KiB, %5.2f s of processor time, echo "%s"\n' \
		"$name" "$kib" "$(awk 'BEGIN { print ARGV[1] + ARGV[2] }' "$user" "$system")" "$(cat -v "$work/out")"
	peak[$name]=$kib
done
# figures of a program that did not read the input right tell nothing
for name in hand whitespace token; do
	if [ "${right[$name]}" != yes ]; then
		echo "bench: on the $name input the program did not write \"${want[$name]}\" and exit with 0: it is wrong, and its figures tell nothing; run the tests (ctest --test-dir build)" >&2
		exit 1
	fi
done
for name in whitespace token; do
	if ((peak[$name] > peak[hand] + 1024)); then
		echo "bench: the $name input's peak, ${peak[$name]} KiB, is more than 1 MiB above one hand's, ${peak[hand]} KiB" >&2
		exit 1
	fi
done
