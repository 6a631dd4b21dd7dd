#!/usr/bin/env bash
# The test drivers never pass what they could not check: given a case file
# that would lose a case, a count too large, no input to draw or a program
# that cannot be run, each must stop with status 2 and say why, exactly.
#
# usage: drivers.sh RUN_CASES DRAWN_HANDS PROGRAM
set -u
# stdbuf's messages quote by the locale
export LC_ALL=C
if [ $# -ne 3 ]; then
	echo "usage: drivers.sh RUN_CASES DRAWN_HANDS PROGRAM" >&2
	exit 2
fi
run_cases=$1 drawn_hands=$2 program=$3
passed=0 failed=0

# refuses WHAT MESSAGE COMMAND...: COMMAND, with standard input as given
# (a case file, read as /dev/stdin), must end with status 2 and write
# MESSAGE and a line end on standard error.
refuses() {
	local what=$1 want=$2$'\n' said status
	shift 2
	said=$("$@" 2>&1 >/dev/null; echo "/$?")
	status=${said##*/}
	said=${said%/*}
	if [ "$status" = 2 ] && [ "$said" = "$want" ]; then
		passed=$((passed + 1))
		return
	fi
	failed=$((failed + 1))
	printf 'FAIL %s\n  expected status 2 and %q\n  actual   status %s and %q\n' \
		"$what" "$want" "$status" "$said"
}

refuses "two cases with no blank line between them" \
	"run_cases: /dev/stdin:4: a comment inside a case; a blank line ends a case" \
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
	"run_cases: /dev/stdin:3: out given twice in one case; a blank line ends a case" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
out "WRONG"
out "2 h 2 h 2 h 2 h 2 h "
exit 0
EOF

refuses "exit and signal in one case" \
	"run_cases: /dev/stdin:3: exit or signal given twice in one case; a blank line ends a case" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
signal PIPE
exit 0
EOF

refuses "an expectation given twice for one buffering" \
	"run_cases: /dev/stdin:3: line rest given twice in one case; a blank line ends a case" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
line rest ""
line rest "WRONG"
exit 0
EOF

refuses "a count too large for a number" \
	"run_cases: /dev/stdin:1: * takes a count, at most 18446744073709551615" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h "*99999999999999999999
exit 0
EOF

refuses "a count too large for memory" \
	"run_cases: /dev/stdin:1: a value of more than 1073741824 bytes" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h "*999999999999
exit 0
EOF

refuses "an input that a directory would leave unread" \
	"run_cases: /dev/stdin:1: a case whose standard input is a directory or an empty pipe has no in" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
stdin dir
exit 1
EOF

refuses "a case with no end" \
	"run_cases: /dev/stdin:2: the case has no exit or signal field" \
	"$run_cases" /dev/stdin "$program" <<'EOF'

in "2h"
out "2 h 2 h 2 h 2 h 2 h "
EOF

refuses "a file with no case" \
	"run_cases: /dev/stdin: no case in the file" \
	"$run_cases" /dev/stdin "$program" <<'EOF'
# only a comment
EOF

case='in "2h"
exit 0'
refuses "a program that cannot be run" \
	"run_cases: cannot run /nonexistent/hand_reader: No such file or directory" \
	"$run_cases" /dev/stdin /nonexistent/hand_reader <<<"$case"

refuses "a program that stdbuf cannot run" \
	"run_cases: the program cannot be run: stdbuf: failed to run command '/nonexistent/hand_reader': No such file or directory" \
	"$run_cases" --buffering line /dev/stdin /nonexistent/hand_reader <<<"$case"

refuses "no input drawn" \
	"drawn_hands: --count 0 draws no input, so it would check nothing" \
	"$drawn_hands" --count 0 "$program" </dev/null

refuses "a count that is no number" \
	"drawn_hands: usage: drawn_hands [--seed N] [--count N] PROGRAM [ARG...]" \
	"$drawn_hands" --count -1 "$program" </dev/null

refuses "a program that drawn_hands cannot run" \
	"drawn_hands: cannot run /nonexistent/hand_reader: No such file or directory" \
	"$drawn_hands" /nonexistent/hand_reader </dev/null

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
