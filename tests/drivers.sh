#!/usr/bin/env bash
# The test drivers' own verdicts.  Each must fail, with status 1 and a line
# that starts FAIL, when what it checks is wrong: a case whose expectation is
# wrong, a program that does not do what it should.  Each must refuse, with
# status 2 and a line that names the driver and the place, what it cannot
# check: a case file that would lose a case, a count too large, no input to
# draw, a program that cannot be run.  The rest of a line is the driver's
# own to word, or the C library's, or another program's.
#
# usage: drivers.sh RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM
set -u
if [ $# -ne 5 ]; then
	echo "usage: drivers.sh RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM" >&2
	exit 2
fi
run_cases=$1 drawn_hands=$2 terminal=$3 stalled_output=$4 program=$5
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
	"$terminal" true </dev/null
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
chmod +x "$said/late-fifth" "$said/early-fifth"
for fifth in late-fifth early-fifth; do
	fails "a terminal given a program that shows the fifth card too soon ($fifth)" \
		"FAIL after the fifth card and its line end the program waits" \
		"$terminal" "$said/$fifth" </dev/null
done
# cat fails on the full output with a message of its own
fails "a stalled output given a program that reports otherwise" "FAIL " \
	"$stalled_output" cat </dev/null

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

refuses "a program that stdbuf cannot run" \
	"run_cases: the program cannot be run: " \
	"$run_cases" --buffering line /dev/stdin /nonexistent/hand_reader <<<"$case"

refuses "no input drawn" \
	"drawn_hands: --count 0 " \
	"$drawn_hands" --count 0 "$program" </dev/null

refuses "a count that is no number" \
	"drawn_hands: usage: " \
	"$drawn_hands" --count -1 "$program" </dev/null

refuses "a program that drawn_hands cannot run" \
	"drawn_hands: cannot run /nonexistent/hand_reader: " \
	"$drawn_hands" /nonexistent/hand_reader </dev/null

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
