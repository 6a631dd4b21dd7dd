#!/usr/bin/env bash
# The test drivers' own verdicts.  Each must fail, with status 1 and a line
# that starts FAIL, when what it checks is wrong: a case whose expectation is
# wrong, a program that does not do what it should.  Each must refuse, with
# status 2 and a line that names the driver and the place, what it cannot
# check: a case file that would lose a case, a count too large, no input to
# draw, a program that cannot be run.  The rest of a line is the driver's
# own to word, or the C library's, or another program's.
#
# LIBC, glibc or musl, is the C library that PROGRAM is built with: the
# terminal and stalled-output drivers expect what it does.
#
# usage: drivers.sh LIBC RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM
set -u
usage="usage: drivers.sh glibc|musl RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM"
if [ $# -ne 6 ] || { [ "$1" != glibc ] && [ "$1" != musl ]; }; then
	echo "$usage" >&2
	exit 2
fi
libc=$1 run_cases=$2 drawn_hands=$3 terminal=$4 stalled_output=$5 program=$6
passed=0 failed=0
said=$(mktemp -d) || exit 2
trap 'rm -rf "$said"' EXIT

# ends WHAT STATUS STREAM PREFIX COMMAND...: COMMAND, with standard input as
# given (a case file, read as /dev/stdin), must end with STATUS and write a
# line that starts with PREFIX on STREAM, out or err.
ends() {
	local what=$1 want=$2 stream=$3 prefix=$4 status
	shift 4
	"$@" >"$said/out" 2>"$said/err"
	status=$?
	if [ "$status" = "$want" ] &&
		awk -v prefix="$prefix" 'index($0, prefix) == 1 { found = 1 }
			END { exit !found }' "$said/$stream"; then
		passed=$((passed + 1))
		return
	fi
	failed=$((failed + 1))
	printf 'FAIL %s\n  expected status %s and a line on std%s that starts "%s"\n' \
		"$what" "$want" "$stream" "$prefix"
	printf '  actual   status %s\n' "$status"
	for stream in out err; do
		if [ -s "$said/$stream" ]; then
			printf '  std%s:\n' "$stream"
			head -n 5 "$said/$stream" | sed 's/^/    /'
		fi
	done
}

# fails WHAT PREFIX COMMAND...: the driver finds a fault
fails() {
	ends "$1" 1 out "$2" "${@:3}"
}

# refuses WHAT PREFIX COMMAND...: the driver cannot check what it is given
refuses() {
	ends "$1" 2 err "$2" "${@:3}"
}

# Case files with one wrong expectation each, which run_cases must fail:
# what is wrong, then the file.
wrong=(
	"a case whose out is wrong"
'in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 x "
exit 0'
	"a case whose exit status is wrong"
'in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 h "
exit 1'
	"a case whose rest is wrong"
'in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "3c"
exit 0'
	"an interrupted case whose rest is wrong"
'in "10h J"
stdin interrupted
late "d Qs"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
err "hand_reader: cannot read standard input: Interrupted system call\n"
rest "d Q"
exit 1'
)
for ((i = 0; i < ${#wrong[@]}; i += 2)); do
	fails "${wrong[i]}" "FAIL /dev/stdin:1 " "$run_cases" /dev/stdin "$program" <<<"${wrong[i + 1]}"
done

# Programs that get something wrong, which each driver must fail.
# true ends at once, echoes nothing and exits with 0.
fails "drawn inputs given a program that echoes nothing" "FAIL " \
	"$drawn_hands" --count 3 true </dev/null
fails "a terminal given a program that echoes nothing" "FAIL " \
	"$terminal" --libc "$libc" true </dev/null
# Programs that read the hand at a terminal a line at a time, as the program
# does, but show its cards as the other C library does, too soon, or not at
# the end; and the check of the terminal driver that each must fail.
cat >"$said/late-fifth" <<'EOF'
#!/bin/sh
# shows the fifth card 400 ms after its line, and ends without reading on
read -r line || exit
printf '10 h 11 d '
read -r line || exit
printf '12 s 13 c '
sleep 0.4
printf '14 h '
EOF
cat >"$said/early-fifth" <<'EOF'
#!/bin/sh
# shows the fifth card with its line, and then waits for more
read -r line || exit
printf '10 h 11 d '
read -r line || exit
printf '12 s 13 c 14 h '
read -r line
EOF
cat >"$said/glibc-like" <<'EOF'
#!/bin/sh
# shows each card once the whitespace after it is read, as with glibc
read -r line || exit
printf '10 h 11 d '
read -r line || exit
printf '12 s 13 c '
read -r line
printf '14 h '
EOF
cat >"$said/no-wait" <<'EOF'
#!/bin/sh
# shows all five cards after the fifth card's line, and ends
read -r line || exit
read -r line || exit
printf '10 h 11 d 12 s 13 c 14 h '
EOF
chmod +x "$said/late-fifth" "$said/early-fifth" "$said/glibc-like" "$said/no-wait"
waits="after the fifth card and its line end the program waits"
if [ "$libc" = glibc ]; then
	planted=(late-fifth "$waits" early-fifth "$waits" no-wait "the first two cards show")
else
	planted=(glibc-like "no card shows" late-fifth "no card shows" no-wait "$waits")
fi
for ((i = 0; i < ${#planted[@]}; i += 2)); do
	fails "a terminal given a program that shows the cards wrongly (${planted[i]})" \
		"FAIL ${planted[i + 1]}" "$terminal" --libc "$libc" "$said/${planted[i]}" </dev/null
done
# cat fails on the full output with a message of its own
fails "a stalled output given a program that reports otherwise" "FAIL " \
	"$stalled_output" --libc "$libc" cat </dev/null

# Case files that run_cases must refuse: what is wrong, the place that the
# refusal names (the file, and the line of the case or of the field), and
# the file.
malformed=(
	"two cases with no blank line between them" /dev/stdin:4
'in "10h Jd Qs Kc Ah"
out "WRONG"
exit 0
# a second case
in "2h"
out "2 h 2 h 2 h 2 h 2 h "
exit 0'
	"a field given twice" /dev/stdin:3
'in "2h"
out "WRONG"
out "2 h 2 h 2 h 2 h 2 h "
exit 0'
	"exit and signal in one case" /dev/stdin:3
'in "2h"
signal PIPE
exit 0'
	"an expectation given twice for one buffering" /dev/stdin:3
'in "2h"
line rest ""
line rest "WRONG"
exit 0'
	"an exit status that no program gives" /dev/stdin:2
'in "2h"
exit 256'
	"a count too large for a number" /dev/stdin:1
'in "2h "*99999999999999999999
exit 0'
	"a count too large for memory" /dev/stdin:1
'in "2h "*999999999999
exit 0'
	"an input that a directory would leave unread" /dev/stdin:1
'in "2h"
stdin dir
exit 1'
	"a rest for an input that keeps none" /dev/stdin:1
'in "10h Jd Qs Kc Ah 2c"
stdin reset
rest "WRONG"
exit 1'
	"an out for an output that keeps none" /dev/stdin:1
'in "10h Jd Qs Kc Ah"
stdout full
out "WRONG"
exit 1'
	"a late input for an input that is not interrupted" /dev/stdin:1
'in "10h J"
late "d"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
exit 0'
	"an interrupted input larger than its socket takes" /dev/stdin:1
'in "10h "*1000000
stdin interrupted
exit 1'
	"a late input larger than its socket takes" /dev/stdin:1
'in "10h J"
stdin interrupted
late "d"*1000000
exit 1'
	"a case with no end" /dev/stdin:2
'
in "2h"
out "2 h 2 h 2 h 2 h 2 h "'
	"a file with no case" /dev/stdin
'# only a comment'
)
for ((i = 0; i < ${#malformed[@]}; i += 3)); do
	refuses "${malformed[i]}" "run_cases: ${malformed[i + 1]}: " \
		"$run_cases" /dev/stdin "$program" <<<"${malformed[i + 2]}"
done

case='in "2h"
exit 0'
refuses "a program that cannot be run" \
	"run_cases: cannot run /nonexistent/hand_reader: " \
	"$run_cases" /dev/stdin /nonexistent/hand_reader <<<"$case"

# stdbuf acts on glibc programs alone, and comes with glibc systems
if [ "$libc" = glibc ]; then
	refuses "a program that stdbuf cannot run" \
		"run_cases: the program cannot be run: " \
		"$run_cases" --buffering line /dev/stdin /nonexistent/hand_reader <<<"$case"
fi

refuses "no input drawn" \
	"drawn_hands: --count 0 " \
	"$drawn_hands" --count 0 "$program" </dev/null

refuses "a count that is no number" \
	"drawn_hands: usage: " \
	"$drawn_hands" --count -1 "$program" </dev/null

refuses "a seed larger than the generator keeps" \
	"drawn_hands: --seed 4294967296 " \
	"$drawn_hands" --seed 4294967296 "$program" </dev/null

for driver in "$terminal" "$stalled_output"; do
	refuses "a C library that the tests do not know" \
		"${driver##*/}: the tests know the C libraries glibc and musl" \
		"$driver" --libc bionic "$program" </dev/null
done

refuses "a program that drawn_hands cannot run" \
	"drawn_hands: cannot run /nonexistent/hand_reader: " \
	"$drawn_hands" /nonexistent/hand_reader </dev/null

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
