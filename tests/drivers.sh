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
	printf '  actual   status %s, std%s:\n' "$status" "$stream"
	head -n 5 "$said/$stream" | sed 's/^/    /'
}

# fails WHAT PREFIX COMMAND...: the driver finds a fault
fails() {
	ends "$1" 1 out "$2" "${@:3}"
}

# refuses WHAT PREFIX COMMAND...: the driver cannot check what it is given
refuses() {
	ends "$1" 2 err "$2" "${@:3}"
}

fails "a case whose expectation is wrong" "FAIL /dev/stdin:1 " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 x "
exit 0
EOF

# true ends at once, echoes nothing and exits with 0
fails "drawn inputs given a program that echoes nothing" "FAIL " \
	"$drawn_hands" --count 3 true </dev/null
fails "a terminal given a program that echoes nothing" "FAIL " \
	"$terminal" true </dev/null
# cat fails on the full output with a message of its own
fails "a stalled output given a program that reports otherwise" "FAIL " \
	"$stalled_output" cat </dev/null

refuses "two cases with no blank line between them" \
	"run_cases: /dev/stdin:4: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
out "WRONG"
exit 0
# a second case
in "2h"
out "2 h 2 h 2 h 2 h 2 h "
exit 0
EOF

refuses "a field given twice" \
	"run_cases: /dev/stdin:3: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
out "WRONG"
out "2 h 2 h 2 h 2 h 2 h "
exit 0
EOF

refuses "exit and signal in one case" \
	"run_cases: /dev/stdin:3: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
signal PIPE
exit 0
EOF

refuses "an expectation given twice for one buffering" \
	"run_cases: /dev/stdin:3: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
line rest ""
line rest "WRONG"
exit 0
EOF

refuses "a count too large for a number" \
	"run_cases: /dev/stdin:1: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h "*99999999999999999999
exit 0
EOF

refuses "a count too large for memory" \
	"run_cases: /dev/stdin:1: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h "*999999999999
exit 0
EOF

refuses "an input that a directory would leave unread" \
	"run_cases: /dev/stdin:1: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
stdin dir
exit 1
EOF

refuses "a late input for an input that is not interrupted" \
	"run_cases: /dev/stdin:1: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "10h J"
late "d"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
exit 0
EOF

refuses "a case with no end" \
	"run_cases: /dev/stdin:2: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'

in "2h"
out "2 h 2 h 2 h 2 h 2 h "
EOF

refuses "a file with no case" \
	"run_cases: /dev/stdin: " \
	"$run_cases" /dev/stdin "$program" <<'EOF'
# only a comment
EOF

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
