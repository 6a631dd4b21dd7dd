#!/usr/bin/env bash
# The test drivers' own verdicts.  Every check that a driver makes must bite:
# given a program or a case that is wrong in just the way that the check
# exists to catch, the driver must end with status 1 and print that check's
# own FAIL line.  Every driver must refuse, with status 2 and a line that
# names the driver, the place and what is wrong, what it cannot check: a case
# file that would lose a case, a count too large, no input to draw, a program
# that cannot be run.  And a driver that waits for the program must pass a
# right program that is slow: a wait that watched the clock instead of the
# program would not.  The rest of a line is the driver's own to word, or the
# C library's, or another program's.
#
# LIBC, glibc or musl, is the C library that PROGRAM is built with: the
# terminal and stalled-output drivers expect what it does (see Library in
# harness.hpp), and so do the programs planted here.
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

# ends WHAT STATUS STREAM LINES COMMAND...: COMMAND, with standard input as
# given (a case file, read as /dev/stdin), must end with STATUS and write on
# STREAM, out or err, a line that starts with each line of LINES.
ends() {
	local what=$1 want=$2 stream=$3 lines=$4 status missing=""
	shift 4
	"$@" >"$said/out" 2>"$said/err"
	status=$?
	while IFS= read -r line; do
		awk -v prefix="$line" 'index($0, prefix) == 1 { found = 1 }
			END { exit !found }' "$said/$stream" || missing+="    $line"$'\n'
	done <<<"$lines"
	if [ "$status" = "$want" ] && [ -z "$missing" ]; then
		passed=$((passed + 1))
		return
	fi
	failed=$((failed + 1))
	printf 'FAIL %s\n  expected status %s, and on std%s a line that starts with each of:\n%s' \
		"$what" "$want" "$stream" "$(sed 's/^/    /' <<<"$lines")"$'\n'
	printf '  actual   status %s\n' "$status"
	[ -z "$missing" ] || printf '  missing:\n%s' "$missing"
	for stream in out err; do
		if [ -s "$said/$stream" ]; then
			printf '  std%s:\n' "$stream"
			head -n 12 "$said/$stream" | sed 's/^/    /'
		fi
	done
}

# fails WHAT LINES COMMAND...: the driver finds each fault that LINES name
fails() {
	ends "$1" 1 out "$2" "${@:3}"
}

# refuses WHAT LINE COMMAND...: the driver cannot check what it is given
refuses() {
	ends "$1" 2 err "$2" "${@:3}"
}

# passes WHAT COMMAND...: the driver finds nothing wrong, and says so
passes() {
	ends "$1" 0 out "" "${@:2}"
}

# holds WHAT COMMAND...: COMMAND, a test of the drivers' output, succeeds
holds() {
	if "${@:2}"; then
		passed=$((passed + 1))
		return
	fi
	failed=$((failed + 1))
	printf 'FAIL %s\n' "$1"
}

# Programs planted for the drivers, each wrong in one way but slow, which is
# right but late.  They run the real program as $HAND_READER, or act a hand
# at a terminal, where the keys typed are known.
export HAND_READER=$program
plant() {
	cat >"$said/$1"
	chmod +x "$said/$1"
}
plant refuses-arguments <<'EOF'
#!/bin/sh
# refuses any argument
[ $# -eq 0 ] || { echo "usage: hand_reader" >&2; exit 2; }
exec "$HAND_READER"
EOF
plant line-end-greedy <<'EOF'
#!/bin/sh
# reads the hand right, and then writes a line end and takes all its input
"$HAND_READER"
echo
cat >/dev/null
EOF
plant complains <<'EOF'
#!/bin/sh
# reads the hand right, and then says something and fails
"$HAND_READER"
echo "hand_reader: something" >&2
exit 1
EOF
plant ignores-stdbuf <<'EOF'
#!/bin/sh
# buffers its streams as the C library chooses, whatever stdbuf asks
exec env -u LD_PRELOAD -u _STDBUF_I -u _STDBUF_O "$HAND_READER"
EOF
plant last-reason <<'EOF'
#!/bin/sh
# reports why its last write failed, not its first: the writes made while
# it read found no room, and the last one, at the end, no reader once the
# reader has gone
while read -r line; do :; done
if printf '14 h ' 2>/dev/null; then
	reason="Resource temporarily unavailable"
else
	reason="Broken pipe"
fi
echo "hand_reader: cannot write standard output: $reason" >&2
exit 1
EOF
plant slow <<'EOF'
#!/bin/sh
# does right, 400 ms late
sleep 0.4
exec "$HAND_READER"
EOF
# Programs that report each failure as the real one does with each library,
# and then end with status 0.  Of the inputs, only the one that is reset
# ends inside a line.
plant reports-as-glibc <<'EOF'
#!/bin/sh
# reports as a glibc program does, and ends with status 0
while read -r line; do :; done
if [ -n "$line" ]; then
	echo "hand_reader: cannot read standard input: Connection reset by peer" >&2
	echo "hand_reader: cannot write standard output: Input/output error" >&2
else
	echo "hand_reader: cannot write standard output: Resource temporarily unavailable" >&2
fi
EOF
plant reports-as-musl <<'EOF'
#!/bin/sh
# reports as a musl program does, and ends with status 0
while read -r line; do :; done
if [ -n "$line" ]; then
	echo "hand_reader: cannot read standard input: Connection reset by peer" >&2
elif ! printf '10 h 11 d 12 s 13 c 14 h ' 2>/dev/null; then
	echo "hand_reader: cannot write standard output: Broken pipe" >&2
fi
EOF
# What a program shows at a terminal, where the test types 10h Jd Qs, then
# Kc Ah, then Ctrl-D; or 10h Jd and Ctrl-D.
plant late-five <<'EOF'
#!/bin/sh
# shows nothing while the user types, and all five cards 400 ms after the
# fifth card's line, and ends without reading on
read -r line || exit
read -r line || exit
sleep 0.4
printf '10 h 11 d 12 s 13 c 14 h '
EOF
plant late-fifth <<'EOF'
#!/bin/sh
# shows the cards as glibc does, but the fifth 400 ms after its line, and
# ends without reading on
read -r line || exit
printf '10 h 11 d '
read -r line || exit
printf '12 s 13 c '
sleep 0.4
printf '14 h '
EOF
plant early-fifth <<'EOF'
#!/bin/sh
# shows the cards as glibc does, but the fifth with its line, and waits
read -r line || exit
printf '10 h 11 d '
read -r line || exit
printf '12 s 13 c 14 h '
read -r line
EOF
# Programs that show the cards as each library does, and end at Ctrl-D
# without repeating a card; and each with a fault at its end: a line end
# after the cards, or status 1.
like_glibc="read -r line || exit
printf '10 h 11 d '
read -r line || exit
printf '12 s 13 c '
read -r line
printf '14 h '"
like_musl="read -r line || exit
read -r line || exit
read -r line
printf '10 h 11 d 12 s 13 c 14 h '"
for like in glibc musl; do
	body=like_$like
	plant "$like-like" <<<"#!/bin/sh"$'\n'"${!body}"
	plant "$like-like-line-end" <<<"#!/bin/sh"$'\n'"${!body}"$'\necho'
	plant "$like-like-status" <<<"#!/bin/sh"$'\n'"${!body}"$'\nexit 1'
done

# run_cases: case files wrong in one field, the options that run them, and
# the FAIL lines that each must give (after "FAIL /dev/stdin:1 ").
hand='in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "2c"'
gone='in "2c 3c 4c 5c 6c\n7d 8d 9d 10d Jd\n"
stdout gone
rest "7d 8d 9d 10d Jd\n"'
wrong=(
	"a case whose out is wrong" ""
	"out (input from a file, buffering standard)
out (input from a pipe, buffering standard)"
'in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 x "
exit 0'
	"a case whose err is wrong" ""
	"err (input from a file, buffering standard)
err (input from a pipe, buffering standard)"
"$hand"'
err "hand_reader: WRONG\n"
exit 0'
	"a case whose exit status is wrong" ""
	"status (input from a file, buffering standard)
status (input from a pipe, buffering standard)"
"$hand"'
exit 1'
	"a case whose rest is wrong" ""
	"rest (input from a file, buffering standard)"
'in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "3c"
exit 0'
	"a case whose pipe rest is wrong" ""
	"pipe rest (input from a pipe, buffering standard)"
"$hand"'
pipe rest "2c"
exit 0'
	"an interrupted case whose rest is wrong" ""
	"rest (input from an interrupted socket, buffering standard)"
'in "10h J"
stdin interrupted
late "d Qs"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
err "hand_reader: cannot read standard input: Interrupted system call\n"
rest "d Q"
exit 1'
)
# stdbuf acts on glibc programs alone (see Library in harness.hpp)
if [ "$libc" = glibc ]; then
	wrong+=(
		"a case whose rest with standard output unbuffered is wrong" "--buffering unbuffered"
		"rest (input from a file, buffering unbuffered)"
		"$gone"'
unbuffered rest "7d 8d 9d 10d Jd\n"
signal PIPE'
		"a case whose rest at line buffering is wrong" "--buffering line"
		"rest (input from a file, buffering line)"
		"$gone"'
line rest "7d 8d 9d 10d Jd\n"
signal PIPE'
	)
fi
for ((i = 0; i < ${#wrong[@]}; i += 4)); do
	read -ra options <<<"${wrong[i + 1]}"
	fails "${wrong[i]}" "$(sed 's|^|FAIL /dev/stdin:1 |' <<<"${wrong[i + 2]}")" \
		"$run_cases" "${options[@]}" /dev/stdin "$program" <<<"${wrong[i + 3]}"
done
# the arguments of a case reach the program
fails "a case given arguments, which the program refuses" \
	"FAIL /dev/stdin:1 err (input from a file, buffering standard)
FAIL /dev/stdin:1 status (input from a pipe, buffering standard)" \
	"$run_cases" /dev/stdin "$said/refuses-arguments" <<<'args "x"'$'\n'"$hand"'
exit 0'

# --only keeps the runs through one kind of input
passes "a case whose pipe rest is wrong, run from a file only" \
	"$run_cases" --only file /dev/stdin "$program" <<<"$hand"'
pipe rest "2c"
exit 0'
passes "a case whose rest is wrong, run through a pipe only" \
	"$run_cases" --only pipe /dev/stdin "$program" <<<'in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "3c"
exit 0'

# drawn_hands: programs wrong in some checks, and the FAIL lines that each
# must give.  Each input is a run of the program.
drawn=(
	"$said/line-end-greedy" "FAIL out, input 0 of seed 7
FAIL rest, input 0 of seed 7
0 passed, 3 failed"
	"$said/complains" "FAIL err, input 0 of seed 7
FAIL status, input 0 of seed 7"
)
for ((i = 0; i < ${#drawn[@]}; i += 2)); do
	fails "drawn inputs given a program that is wrong (${drawn[i]##*/})" "${drawn[i + 1]}" \
		"$drawn_hands" --seed 7 --count 3 "${drawn[i]}" </dev/null
done
# The input that a failure shows is drawn from the seed, and drawn again from
# the same seed.
drawn_input() {
	"$drawn_hands" --seed "$1" --count 1 true </dev/null | sed -n 's/^  input  //p'
}
seven=$(drawn_input 7)
holds "a failure shows the input drawn" [ -n "$seven" ]
holds "a seed draws the same input again" [ "$seven" = "$(drawn_input 7)" ]
holds "another seed draws another input" [ "$seven" != "$(drawn_input 8)" ]

# terminal: programs that show the cards wrongly, or end wrongly, with this
# library, and the FAIL lines that each must give.
# The program itself, told the other library, fails at once: so the build
# must tell the drivers the library that the program is built with.
if [ "$libc" = glibc ]; then
	other=musl other_fails="FAIL no card shows while the user types"
	waits="after the fifth card and its line end the program waits, with the third and fourth cards shown"
	planted=(
		late-five "FAIL the first two cards show while the user types on"
		late-fifth "FAIL $waits"
		early-fifth "FAIL $waits"
		glibc-like-line-end "FAIL Ctrl-D brings the fifth card
FAIL Ctrl-D after two cards repeats the second
FAIL the program ends with status 0, after two cards"
		glibc-like-status "FAIL the program ends with status 0, after the hand"
	)
else
	other=glibc other_fails="FAIL the first two cards show while the user types on"
	planted=(
		glibc-like "FAIL no card shows while the user types"
		late-five "FAIL after the fifth card and its line end the program waits, with nothing shown"
		musl-like-line-end "FAIL Ctrl-D brings all five cards
FAIL Ctrl-D after two cards repeats the second
FAIL the program ends with status 0, after two cards"
		musl-like-status "FAIL the program ends with status 0, after the hand"
	)
fi
for ((i = 0; i < ${#planted[@]}; i += 2)); do
	fails "a terminal given a program that is wrong (${planted[i]})" \
		"${planted[i + 1]}" "$terminal" --libc "$libc" "$said/${planted[i]}" </dev/null
done
fails "a terminal told that the program's library is $other" "$other_fails" \
	"$terminal" --libc "$other" "$program" </dev/null

# stalled_output: programs that report otherwise, and the FAIL lines that
# each must give.  cat fails on the full output with a message of its own.
scenarios="FAIL err, a full output, emptied before the input ends
FAIL err, a full output, whose reader goes before the input ends
FAIL err, a full output, emptied before the input is reset"
fails "a stalled output given a program that reports otherwise (cat)" "$scenarios" \
	"$stalled_output" --libc "$libc" cat </dev/null
if [ "$libc" = glibc ]; then
	fails "a stalled output given a program that ignores stdbuf" "$scenarios" \
		"$stalled_output" --libc glibc "$said/ignores-stdbuf" </dev/null
	fails "a stalled output given a program that reports its last failure" \
		"FAIL err, a full output, whose reader goes before the input ends" \
		"$stalled_output" --libc glibc "$said/last-reason" </dev/null
	passes "a stalled output given a program that is right, but slow" \
		"$stalled_output" --libc glibc "$said/slow" </dev/null
	fails "a stalled output given a program that reports right, and ends with status 0" \
		"FAIL status, a full output, emptied before the input ends
FAIL status, a full output, whose reader goes before the input ends
FAIL status, a full output, emptied before the input is reset" \
		"$stalled_output" --libc glibc "$said/reports-as-glibc" </dev/null
else
	fails "a stalled output given a program that reports right, and ends with status 0" \
		"FAIL status, a full output, whose reader goes before the input ends
FAIL status, a full output, emptied before the input is reset" \
		"$stalled_output" --libc musl "$said/reports-as-musl" </dev/null
fi

# Case files that run_cases must refuse: what is wrong, the place and the
# reason that the refusal names, and the file.
malformed=(
	"two cases with no blank line between them" "/dev/stdin:4: a comment inside a case"
'in "10h Jd Qs Kc Ah"
out "WRONG"
exit 0
# a second case
in "2h"
out "2 h 2 h 2 h 2 h 2 h "
exit 0'
	"a field given twice" "/dev/stdin:3: out given twice"
'in "2h"
out "WRONG"
out "2 h 2 h 2 h 2 h 2 h "
exit 0'
	"exit and signal in one case" "/dev/stdin:3: exit or signal given twice"
'in "2h"
signal PIPE
exit 0'
	"an expectation given twice for one buffering" "/dev/stdin:3: line rest given twice"
'in "2h"
line rest ""
line rest "WRONG"
exit 0'
	"an exit status that no program gives" "/dev/stdin:2: unknown field: exit 256"
'in "2h"
exit 256'
	"a string not in quotes" "/dev/stdin:1: a string must be in double quotes"
'in 2h
exit 0'
	"a string with no closing quote" "/dev/stdin:1: a string has no closing quote"
'in "2h
exit 0'
	"an unknown escape" '/dev/stdin:1: unknown escape \q'
'in "2h\q"
exit 0'
	"a count too large for a number" "/dev/stdin:1: * takes a count"
'in "2h "*99999999999999999999
exit 0'
	"a count too large for memory" "/dev/stdin:1: a value of more than"
'in "2h "*999999999999
exit 0'
	"an argument that cannot be passed" "/dev/stdin:1: an argument cannot hold a NUL byte"
'args "-" "a\0b"
exit 0'
	"an input that a directory would leave unread" "/dev/stdin:1: a case whose standard input is a directory or an empty pipe has no in"
'in "2h"
stdin dir
exit 1'
	"a rest for an input that keeps none" "/dev/stdin:1: only a file or an interrupted input keeps a rest"
'in "10h Jd Qs Kc Ah 2c"
stdin reset
rest "WRONG"
exit 1'
	"an out for an output that keeps none" "/dev/stdin:1: a full or gone standard output keeps no out"
'in "10h Jd Qs Kc Ah"
stdout full
out "WRONG"
exit 1'
	"a late input for an input that is not interrupted" "/dev/stdin:1: only an interrupted input has a late"
'in "10h J"
late "d"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
exit 0'
	"an interrupted input larger than its socket takes" "/dev/stdin:1: in is more than a socket takes at once"
'in "10h "*1000000
stdin interrupted
exit 1'
	"a late input larger than its socket takes" "/dev/stdin:1: late is more than a socket takes at once"
'in "10h J"
stdin interrupted
late "d"*1000000
exit 1'
	"a pipe rest for an input larger than a pipe takes" "/dev/stdin:1: in is more than a pipe takes at once"
'in "10h "*1000000
line pipe rest ""
exit 0'
	"a pipe rest for a case that runs through no pipe" "/dev/stdin:1: only a case with no stdin runs through a pipe"
'in "10h Jd Qs Kc Ah"
stdin reset
pipe rest ""
exit 1'
	"a case with no end" "/dev/stdin:2: the case has no exit or signal field"
'
in "2h"
out "2 h 2 h 2 h 2 h 2 h "'
	"a file with no case" "/dev/stdin: no case in the file"
'# only a comment'
)
for field in 'args "-"' 'in "2h"' 'late "2h"' 'stdin dir' 'stdout full'; do
	malformed+=("a field given for one buffering (${field%% *})"
		"/dev/stdin:1: ${field%% *} is the same whatever the buffering"
		"line $field"$'\nexit 0')
done
for ((i = 0; i < ${#malformed[@]}; i += 3)); do
	refuses "${malformed[i]}" "run_cases: ${malformed[i + 1]}" \
		"$run_cases" /dev/stdin "$program" <<<"${malformed[i + 2]}"
done

case='in "2h"
exit 0'
refuses "a program that cannot be run" \
	"run_cases: cannot run /nonexistent/hand_reader: " \
	"$run_cases" /dev/stdin /nonexistent/hand_reader <<<"$case"
refuses "a program that the command wrapping it cannot run" \
	"run_cases: the program cannot be run: " \
	"$run_cases" /dev/stdin env /nonexistent/hand_reader <<<"$case"
if [ "$libc" = glibc ]; then
	refuses "a program that stdbuf cannot run" \
		"run_cases: the program cannot be run: " \
		"$run_cases" --buffering line /dev/stdin /nonexistent/hand_reader <<<"$case"
fi
refuses "a case file that cannot be opened" \
	"run_cases: cannot open /nonexistent/cases.test: " \
	"$run_cases" /nonexistent/cases.test "$program" </dev/null
refuses "an option that run_cases does not know" \
	"run_cases: usage: " \
	"$run_cases" --only both /dev/stdin "$program" <<<"$case"
refuses "a case file with no run through a pipe, run through a pipe only" \
	"run_cases: nothing was checked" \
	"$run_cases" --only pipe /dev/stdin "$program" <<<'stdin dir
exit 1'

refuses "no input drawn" \
	"drawn_hands: --count 0 " \
	"$drawn_hands" --count 0 "$program" </dev/null
refuses "a count that is no number" \
	"drawn_hands: usage: " \
	"$drawn_hands" --count -1 "$program" </dev/null
refuses "a seed larger than the generator keeps" \
	"drawn_hands: --seed 4294967296 " \
	"$drawn_hands" --seed 4294967296 "$program" </dev/null
refuses "a program that drawn_hands cannot run" \
	"drawn_hands: cannot run /nonexistent/hand_reader: " \
	"$drawn_hands" /nonexistent/hand_reader </dev/null

for driver in "$terminal" "$stalled_output"; do
	refuses "a C library that the tests do not know" \
		"${driver##*/}: the tests know the C libraries glibc and musl" \
		"$driver" --libc bionic "$program" </dev/null
	refuses "no C library named" \
		"${driver##*/}: usage: " \
		"$driver" "$program" </dev/null
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
