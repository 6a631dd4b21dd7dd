#!/usr/bin/env bash
# Tests of the test drivers.  Each check that a driver makes must catch the
# fault that it is there for: given a program or a case planted here wrong in
# just that way, the driver must end with status 1 and print that check's FAIL
# lines, and no others.  Plants wrong in more ways than one must give the FAIL
# lines of each of those ways, and no others.  Each driver must refuse what it
# cannot check, with status 2 and a line that starts with its name and says
# what is wrong (and, in a case file, where): a case file that would lose a
# case, a count too large, no input to draw, a program that cannot be run.
# The drivers that wait until the program waits in a read (run_cases, for an
# interrupted input; terminal; stalled_output) must pass a right program that
# first waits 400 ms in a read of another input.  A driver that waited a fixed
# time shorter than that would fail it, and so would one that did not wait
# until the program had taken all of its input.  The rest of a line is the
# driver's own to word, or the C library's, or another program's.
#
# Each check below is one call of fails, refuses or passes, with the lines
# that the driver must print, then -- and the driver's command; or of holds,
# with a test of what a driver printed.  "on glibc" or "on musl" before a
# call keeps it to one library.  A case file is the command's standard
# input, read as /dev/stdin.  A planted program is written just before the
# first check that runs it.  The planted programs are bash scripts, made in
# the directory drivers.planted under the current one, where programs must
# be allowed to run: ctest runs this in the build directory, where the
# program itself runs.  Two are not: a bare ELF header, which stands for a
# program linked statically, and READS_AFTER_END, built with the tests.
# Some checks run cat or true as the program.
#
# LIBC, glibc or musl, is the C library that PROGRAM is built with.  The
# drivers expect what it does (see Library in harness.hpp), and so do the
# programs planted here.  With glibc, SCANF_WATCH and READS_AFTER_END
# follow: the watch on scanf that the tests preload into the program, and a
# program that it must catch.
#
# usage: drivers.sh glibc RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM
#                   SCANF_WATCH READS_AFTER_END
#        drivers.sh musl RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM
# ctest runs it so, as the test "drivers", with what the build made.
set -u
if ! { [ $# = 8 ] && [ "$1" = glibc ]; } && ! { [ $# = 6 ] && [ "$1" = musl ]; }; then
	echo "usage: drivers.sh glibc RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM SCANF_WATCH READS_AFTER_END" >&2
	echo "       drivers.sh musl RUN_CASES DRAWN_HANDS TERMINAL STALLED_OUTPUT PROGRAM" >&2
	echo "ctest runs it, with what the build made: ctest --test-dir build -R drivers" >&2
	exit 2
fi
libc=$1 run_cases=$2 drawn_hands=$3 terminal=$4 stalled_output=$5 program=$6
scanf_watch=${7-} reads_after_end=${8-}
passed=0 failed=0
# The checks send what they do not read to /dev/null: where it is missing,
# the first of them would make it a file.
if [ ! -c /dev/null ] || [ "$(stat -L -c %t:%T /dev/null)" != 1:3 ]; then
	echo "drivers.sh: /dev/null is not the null device, where the checks" \
		"send what they do not read: in a chroot, make it" \
		"(mknod -m 666 /dev/null c 1 3)" >&2
	exit 2
fi
# Case files come through /dev/stdin, and bash's <(...) gives what a command
# writes through /dev/fd.
if [ ! -e /dev/stdin ] || [ ! -d /dev/fd/ ]; then
	echo "drivers.sh: there is no /dev/stdin or no /dev/fd, through which" \
		"the checks give case files: in a chroot, make them" \
		"(ln -s /proc/self/fd /dev/fd; ln -s /proc/self/fd/0 /dev/stdin)" >&2
	exit 2
fi
# A run that is killed, as ctest kills one past its time limit, leaves its
# directory behind; the next run clears it first.
work=$PWD/drivers.planted
if ! rm -rf "$work" 2>/dev/null || ! mkdir "$work" 2>/dev/null; then
	echo "drivers.sh: cannot make the directory $work for the programs that it plants:" \
		"run it in a directory that you may write, where programs may run" \
		"(ctest runs it in the build directory)" >&2
	exit 2
fi
trap 'rm -rf "$work"' EXIT
# bash runs the EXIT trap, which removes the directory, when HUP or TERM
# ends it, but goes on after an INT sent to it alone; these traps end it on
# all three, through the EXIT trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# starts_one LINE PREFIX...: LINE starts with one of the PREFIXes, each taken
# byte for byte
starts_one() {
	local line=$1 prefix
	for prefix in "${@:2}"; do
		if [[ $line == "$prefix"* ]]; then
			return 0
		fi
	done
	return 1
}

# one_starts PREFIX LINE...: one of the LINEs starts with PREFIX
one_starts() {
	local prefix=$1 line
	for line in "${@:2}"; do
		if [[ $line == "$prefix"* ]]; then
			return 0
		fi
	done
	return 1
}

# ends WHAT STATUS STREAM [LINE...] -- COMMAND...: COMMAND, with this
# function's standard input, must end with STATUS and write on STREAM, out or
# err, a line that starts with each LINE; and each line of its standard
# output that starts with FAIL must start with a LINE.
ends() {
	local what=$1 want=$2 stream=$3 line status lines=() missing=()
	local got=() unexpected=()
	shift 3
	while [ $# -gt 0 ] && [ "$1" != -- ]; do
		lines+=("$1")
		shift
	done
	if [ $# -lt 2 ]; then
		echo "drivers.sh: the check '$what' gives no -- and command" >&2
		exit 2
	fi
	shift
	"$@" >"$work/out" 2>"$work/err"
	status=$?
	mapfile -t got <"$work/$stream"
	for line in "${lines[@]}"; do
		if ! one_starts "$line" "${got[@]}"; then
			missing+=("$line")
		fi
	done
	mapfile -t got <"$work/out"
	for line in "${got[@]}"; do
		if [[ $line == "FAIL "* ]] && ! starts_one "$line" "${lines[@]}"; then
			unexpected+=("$line")
		fi
	done
	if [ "$status" = "$want" ] && [ ${#missing[@]} = 0 ] &&
		[ ${#unexpected[@]} = 0 ]; then
		passed=$((passed + 1))
		return
	fi
	failed=$((failed + 1))
	printf 'FAIL %s\n  expected status %s' "$what" "$want"
	if [ ${#lines[@]} -gt 0 ]; then
		printf ', and on std%s a line that starts with each of:\n' "$stream"
		printf '    %s\n' "${lines[@]}"
	else
		printf '\n'
	fi
	printf '  actual   status %s\n' "$status"
	if [ ${#missing[@]} -gt 0 ]; then
		printf '  missing:\n'
		printf '    %s\n' "${missing[@]}"
	fi
	if [ ${#unexpected[@]} -gt 0 ]; then
		printf '  FAIL lines not expected:\n'
		printf '    %s\n' "${unexpected[@]}"
	fi
	for stream in out err; do
		if [ -s "$work/$stream" ]; then
			printf '  std%s:\n' "$stream"
			head -n 12 "$work/$stream" | sed 's/^/    /'
		fi
	done
}

# fails WHAT LINE... -- COMMAND...: the driver finds each fault that a LINE
# names, and no other
fails() {
	ends "$1" 1 out "${@:2}"
}

# refuses WHAT LINE -- COMMAND...: the driver cannot check what it is given
refuses() {
	ends "$1" 2 err "${@:2}"
}

# passes WHAT -- COMMAND...: the driver finds nothing wrong
passes() {
	ends "$1" 0 out "${@:2}"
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

# on LIBC CHECK...: CHECK, when the program's library is LIBC
on() {
	if [ "$libc" = "$1" ]; then
		"${@:2}"
	fi
}

# plant NAME: makes the bash script on standard input executable as
# $work/NAME.  A planted program is wrong in one way, or right but slow; it
# runs the real program as $HAND_READER, or acts a hand itself.  Run alone
# against its driver, with the library that it is planted for, it fails only
# the checks that its fault breaks.
export HAND_READER=$program
plant() {
	{
		printf '#!%s\n' "$BASH"
		cat
	} >"$work/$1"
	chmod +x "$work/$1"
}

# run_cases: a case wrong in one field fails that field, in each run that
# compares it, at the line where the case starts.
fails "a case whose out is wrong" \
	"FAIL /dev/stdin:1 out (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 out (input from a pipe, buffering standard)" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 x "
exit 0
EOF
fails "a case whose err is wrong" \
	"FAIL /dev/stdin:1 err (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 err (input from a pipe, buffering standard)" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "2c"
err "hand_reader: WRONG\n"
exit 0
EOF
fails "a case whose exit status is wrong" \
	"FAIL /dev/stdin:1 status (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 status (input from a pipe, buffering standard)" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "2c"
exit 1
EOF
fails "a case whose rest is wrong" \
	"FAIL /dev/stdin:1 rest (input from a file, buffering standard)" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "3c"
exit 0
EOF
fails "a case whose pipe rest is wrong" \
	"FAIL /dev/stdin:1 pipe rest (input from a pipe, buffering standard)" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "2c"
pipe rest "2c"
exit 0
EOF
fails "an interrupted case whose rest is wrong" \
	"FAIL /dev/stdin:1 rest (input from an interrupted socket, buffering standard)" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h J"
stdin interrupted
late "d Qs"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
err "hand_reader: cannot read standard input: Interrupted system call\n"
rest "d Q"
exit 1
EOF
# the arguments of a case reach the program
plant names-arguments <<'EOF'
# names on standard error the arguments that it is given, and reads the
# hand right
[ $# -eq 0 ] || echo "hand_reader: given $*" >&2
exec "$HAND_READER"
EOF
fails "a case given arguments, which the program names" \
	"FAIL /dev/stdin:1 err (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 err (input from a pipe, buffering standard)" \
	-- "$run_cases" /dev/stdin "$work/names-arguments" <<'EOF'
args "x"
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "2c"
exit 0
EOF
# A buffering's own expectation replaces the plain one: here the plain rest
# is what the program leaves under that buffering, and the buffering's own is
# wrong.  The bufferings are set with stdbuf, and expect what glibc does (see
# Library in harness.hpp).
on glibc fails "a case whose rest with standard output unbuffered is wrong" \
	"FAIL /dev/stdin:1 rest (input from a file, buffering unbuffered)" \
	-- "$run_cases" --buffering unbuffered /dev/stdin "$program" <<'EOF'
in "2c 3c 4c 5c 6c\n7d 8d 9d 10d Jd\n"
stdout gone
rest "3c 4c 5c 6c\n7d 8d 9d 10d Jd\n"
unbuffered rest "7d 8d 9d 10d Jd\n"
signal PIPE
EOF
on glibc fails "a case whose rest at line buffering is wrong" \
	"FAIL /dev/stdin:1 rest (input from a file, buffering line)" \
	-- "$run_cases" --buffering line /dev/stdin "$program" <<'EOF'
in "2c 3c 4c 5c 6c\n7d 8d 9d 10d Jd\n"
stdout gone
rest "3c 4c 5c 6c\n7d 8d 9d 10d Jd\n"
line rest "7d 8d 9d 10d Jd\n"
pipe rest "c 4c 5c 6c\n7d 8d 9d 10d Jd\n"
signal PIPE
EOF
# With glibc, the table also runs with scanf_watch preloaded, which writes a
# line on standard error for each scanf called after the input has ended.
# LD_PRELOAD splits a path at spaces: the program runs where the watch is.
watched() {
	(cd "${scanf_watch%/*}" &&
		"$run_cases" /dev/stdin env "LD_PRELOAD=./${scanf_watch##*/}" "$@")
}
on glibc fails "a case run under scanf_watch on a program that reads after the end" \
	"FAIL /dev/stdin:1 err (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 err (input from a pipe, buffering standard)" \
	'  actual   "scanf_watch: scanf called after standard input ended or failed\n"' \
	-- watched "$reads_after_end" <<'EOF'
in "10h Jd\n"
out "10 h 11 d 11 d 11 d 11 d "
exit 0
EOF
# The program under test takes the watch, which says so when asked.  One that
# takes no preload, as a program linked statically, would pass the table
# unwatched.
on glibc passes "the program under test, which scanf_watch sees into" \
	-- watched SCANF_WATCH_ANNOUNCE=1 "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 h "
err "scanf_watch: watching\n"
exit 0
EOF
plant takes-no-preload <<'EOF'
# runs the real program with no preload, as if it were linked statically
exec env -u LD_PRELOAD "$HAND_READER"
EOF
on glibc fails "a program that takes no preload, which scanf_watch cannot see into" \
	"FAIL /dev/stdin:1 err (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 err (input from a pipe, buffering standard)" \
	-- watched SCANF_WATCH_ANNOUNCE=1 "$work/takes-no-preload" <<'EOF'
in "10h Jd Qs Kc Ah"
out "10 h 11 d 12 s 13 c 14 h "
err "scanf_watch: watching\n"
exit 0
EOF
plant calls-no-scanf <<'EOF'
# writes what hand_reader writes for "10h Jd\n", and calls no scanf: bash
# reads and writes with builtins of its own
while read -r _; do :; done
printf '10 h 11 d 11 d 11 d 11 d '
EOF
on glibc fails "a case run under scanf_watch on a program that calls no scanf" \
	"FAIL /dev/stdin:1 err (input from a file, buffering standard)" \
	"FAIL /dev/stdin:1 err (input from a pipe, buffering standard)" \
	'  actual   "scanf_watch: saw no call of scanf' \
	-- watched "$work/calls-no-scanf" <<'EOF'
in "10h Jd\n"
out "10 h 11 d 11 d 11 d 11 d "
exit 0
EOF
# --skip pipe leaves out the runs through a pipe, and keeps every other
passes "a case whose pipe rest is wrong, run without the pipe" \
	-- "$run_cases" --skip pipe /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "2c"
pipe rest "2c"
exit 0
EOF
fails "a case from a socket whose err is wrong, run without the pipe" \
	"FAIL /dev/stdin:1 err (input from a socket, buffering standard)" \
	-- "$run_cases" --skip pipe /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah\n"
stdin reset
out "10 h 11 d 12 s 13 c 14 h "
err "hand_reader: WRONG\n"
exit 1
EOF
# --only pipe keeps them alone
passes "a case whose rest is wrong, run through a pipe only" \
	-- "$run_cases" --only pipe /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
out "10 h 11 d 12 s 13 c 14 h "
rest "3c"
exit 0
EOF

# run_cases: case files that it must refuse, with the place and the reason.
refuses "two cases with no blank line between them" \
	"run_cases: /dev/stdin:4: a comment inside a case" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
out "WRONG"
exit 0
# a second case
in "2h"
out "2 h 2 h 2 h 2 h 2 h "
exit 0
EOF
refuses "a field given twice" \
	"run_cases: /dev/stdin:3: out given twice" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
out "WRONG"
out "2 h 2 h 2 h 2 h 2 h "
exit 0
EOF
refuses "exit and signal in one case" \
	"run_cases: /dev/stdin:3: exit or signal given twice" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
signal PIPE
exit 0
EOF
refuses "signal after exit in one case" \
	"run_cases: /dev/stdin:3: exit or signal given twice" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
exit 0
signal PIPE
EOF
refuses "an expectation given twice for one buffering" \
	"run_cases: /dev/stdin:3: line rest given twice" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
line rest ""
line rest "WRONG"
exit 0
EOF
refuses "an exit status that no program gives" \
	'run_cases: /dev/stdin:2: exit takes a status from 0 to 255: "exit 256"' \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
exit 256
EOF
for field in 'stdin file' 'stdout pipe' 'signal' 'signal SIGPIPE'; do
	refuses "a value that the field does not take ($field)" \
		"run_cases: /dev/stdin:2: ${field%% *} takes " \
		-- "$run_cases" /dev/stdin "$program" <<-EOF
	in "2h"
	$field
	exit 0
	EOF
done
refuses "a field that run_cases does not know" \
	"run_cases: /dev/stdin:2: unknown field " \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
outs "2 h 2 h 2 h 2 h 2 h "
exit 0
EOF
refuses "a string not in quotes" \
	"run_cases: /dev/stdin:1: a string must be in double quotes" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in 2h
exit 0
EOF
refuses "a field with no value" \
	"run_cases: /dev/stdin:1: a value is one or more strings in double quotes" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in
exit 0
EOF
refuses "a case file with DOS line ends" \
	"run_cases: /dev/stdin:1: a line ends in a carriage return" \
	-- "$run_cases" /dev/stdin "$program" < <(printf 'in "2h"\r\nexit 0\r\n')
refuses "a string with no closing quote" \
	"run_cases: /dev/stdin:1: a string has no closing quote" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h
exit 0
EOF
refuses "an unknown escape" \
	'run_cases: /dev/stdin:1: unknown escape \q' \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h\q"
exit 0
EOF
refuses "a \\x escape without two hex digits" \
	'run_cases: /dev/stdin:1: \x takes two hex digits' \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h\x4"
exit 0
EOF
refuses "a count too large for a number" \
	"run_cases: /dev/stdin:1: * takes a count" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h "*99999999999999999999
exit 0
EOF
passes "an empty string repeated many times, which is empty" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in ""*18446744073709551615
out "-48 \0 -48 \0 -48 \0 -48 \0 -48 \0 "
exit 0
EOF
refuses "a count too large for memory" \
	"run_cases: /dev/stdin:1: a value of more than" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h "*999999999999
exit 0
EOF
refuses "an argument that cannot be passed" \
	"run_cases: /dev/stdin:1: an argument cannot hold a NUL byte" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
args "-" "a\0b"
exit 0
EOF
refuses "an input that a directory would leave unread" \
	"run_cases: /dev/stdin:1: a case whose standard input is a directory or an empty pipe has no in" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "2h"
stdin dir
exit 1
EOF
refuses "a rest for an input that keeps none" \
	"run_cases: /dev/stdin:1: only a file or an interrupted input keeps a rest" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah 2c"
stdin reset
rest "WRONG"
exit 1
EOF
refuses "an out for an output that keeps none" \
	"run_cases: /dev/stdin:1: a full or gone standard output keeps no out" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
stdout full
out "WRONG"
exit 1
EOF
refuses "a late input for an input that is not interrupted" \
	"run_cases: /dev/stdin:1: only an interrupted input has a late" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h J"
late "d"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
exit 0
EOF
refuses "a flaky input read in one read, so that none fails" \
	"run_cases: a flaky input's second read, which should have failed, never came" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in ""
stdin flaky
out "-48 \0 -48 \0 -48 \0 -48 \0 -48 \0 "
exit 0
EOF
refuses "an interrupted input larger than its socket takes" \
	"run_cases: /dev/stdin:1: in is more than a socket takes at once" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h "*1000000
stdin interrupted
exit 1
EOF
refuses "a late input larger than its socket takes" \
	"run_cases: /dev/stdin:1: late is more than a socket takes at once" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h J"
stdin interrupted
late "d"*1000000
exit 1
EOF
refuses "a pipe rest for an input larger than a pipe takes" \
	"run_cases: /dev/stdin:1: in is more than a pipe takes at once" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h "*1000000
line pipe rest ""
exit 0
EOF
refuses "a pipe rest for a case that runs through no pipe" \
	"run_cases: /dev/stdin:1: only a case with no stdin runs through a pipe" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
in "10h Jd Qs Kc Ah"
stdin reset
pipe rest ""
exit 1
EOF
refuses "a case with no exit or signal" \
	"run_cases: /dev/stdin:2: the case has no exit or signal field" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'

in "2h"
out "2 h 2 h 2 h 2 h 2 h "
EOF
refuses "a file with no case" \
	"run_cases: /dev/stdin: no case in the file" \
	-- "$run_cases" /dev/stdin "$program" <<'EOF'
# only a comment
EOF
for field in 'args "-"' 'in "2h"' 'late "2h"' 'stdin dir' 'stdout full'; do
	refuses "a field given for one buffering (${field%% *})" \
		"run_cases: /dev/stdin:1: ${field%% *} is the same whatever the buffering" \
		-- "$run_cases" /dev/stdin "$program" <<-EOF
	line $field
	exit 0
	EOF
done

# run_cases: commands and options that it must refuse.
refuses "a program that cannot be run" \
	"run_cases: cannot run /nonexistent/hand_reader: " \
	-- "$run_cases" /dev/stdin /nonexistent/hand_reader <<'EOF'
in "2h"
exit 0
EOF
refuses "a program that the command wrapping it cannot run" \
	"run_cases: the program cannot be run: " \
	-- "$run_cases" /dev/stdin env /nonexistent/hand_reader <<'EOF'
in "2h"
exit 0
EOF
on glibc refuses "a program that stdbuf cannot run" \
	"run_cases: the program cannot be run: " \
	-- "$run_cases" --buffering line /dev/stdin /nonexistent/hand_reader <<'EOF'
in "2h"
exit 0
EOF
# a script, which stdbuf would run, whatever the program's linking
plant runs-program <<'EOF'
exec "$HAND_READER"
EOF
refuses "a buffering asked for where there is no stdbuf" \
	"run_cases: cannot run stdbuf: No such file or directory; it sets the program's buffering" \
	-- env PATH=/nonexistent "$run_cases" --buffering line /dev/stdin "$work/runs-program" <<'EOF'
in "2h"
exit 0
EOF
# An ELF header of this processor's class that names no program interpreter
# is a program linked statically, which stdbuf cannot reach; it is refused
# before anything runs it.
class='\2'
[ "$(getconf LONG_BIT)" = 64 ] || class='\1'
{
	printf "\\177ELF$class\\1\\1"
	printf '\0%.0s' {1..57}
} >"$work/static"
refuses "a buffering asked for a program linked statically" \
	"run_cases: $work/static is linked statically" \
	-- "$run_cases" --buffering line /dev/stdin "$work/static" <<'EOF'
in "2h"
exit 0
EOF
refuses "a case file that cannot be opened" \
	"run_cases: cannot open /nonexistent/cases.test: " \
	-- "$run_cases" /nonexistent/cases.test "$program" </dev/null
refuses "an option that run_cases does not know" \
	"run_cases: no option --seed; usage: " \
	-- "$run_cases" --seed 7 /dev/stdin "$program" <<'EOF'
in "2h"
exit 0
EOF
refuses "a value of --only that run_cases does not know" \
	"run_cases: --only takes pipe, not both; usage: " \
	-- "$run_cases" --only both /dev/stdin "$program" <<'EOF'
in "2h"
exit 0
EOF
refuses "a value of --skip that run_cases does not know" \
	"run_cases: --skip takes pipe, not file; usage: " \
	-- "$run_cases" --skip file /dev/stdin "$program" <<'EOF'
in "2h"
exit 0
EOF
refuses "--only pipe and --skip pipe, which leave no run" \
	"run_cases: --only pipe and --skip pipe together leave no run" \
	-- "$run_cases" --only pipe --skip pipe /dev/stdin "$program" <<'EOF'
in "2h"
exit 0
EOF
refuses "a case file with no run through a pipe, run through a pipe only" \
	"run_cases: nothing was checked" \
	-- "$run_cases" --only pipe /dev/stdin "$program" <<'EOF'
stdin dir
exit 1
EOF

# drawn_hands: a program wrong in one check fails it on each input, each of
# which is a run of the program.
plant line-end <<'EOF'
# reads the hand right, and then writes a line end
"$HAND_READER"
echo
EOF
fails "drawn inputs given a program that is wrong (line-end)" \
	"FAIL out, input 0 of seed 7" \
	"FAIL out, input 1 of seed 7" \
	"FAIL out, input 2 of seed 7" \
	"0 passed, 3 failed" \
	-- "$drawn_hands" --seed 7 --count 3 "$work/line-end" </dev/null
plant greedy <<'EOF'
# reads the hand right, and then takes all its input
"$HAND_READER"
cat >/dev/null
EOF
fails "drawn inputs given a program that is wrong (greedy)" \
	"FAIL rest, input 0 of seed 7" \
	"FAIL rest, input 1 of seed 7" \
	"FAIL rest, input 2 of seed 7" \
	-- "$drawn_hands" --seed 7 --count 3 "$work/greedy" </dev/null
plant complains <<'EOF'
# reads the hand right, and then says something
"$HAND_READER"
echo "hand_reader: something" >&2
EOF
fails "drawn inputs given a program that is wrong (complains)" \
	"FAIL err, input 0 of seed 7" \
	"FAIL err, input 1 of seed 7" \
	"FAIL err, input 2 of seed 7" \
	-- "$drawn_hands" --seed 7 --count 3 "$work/complains" </dev/null
plant fails <<'EOF'
# reads the hand right, and then ends with status 1
"$HAND_READER"
exit 1
EOF
fails "drawn inputs given a program that is wrong (fails)" \
	"FAIL status, input 0 of seed 7" \
	"FAIL status, input 1 of seed 7" \
	"FAIL status, input 2 of seed 7" \
	-- "$drawn_hands" --seed 7 --count 3 "$work/fails" </dev/null
# The input that a failure shows is drawn from the seed, and drawn again from
# the same seed.
drawn_input() {
	"$drawn_hands" --seed "$1" --count 1 true </dev/null | sed -n 's/^  input  //p'
}
seven=$(drawn_input 7)
holds "a failure shows the input drawn" [ -n "$seven" ]
holds "a seed draws the same input again" [ "$seven" = "$(drawn_input 7)" ]
holds "another seed draws another input" [ "$seven" != "$(drawn_input 8)" ]

# drawn_hands: what it must refuse.
refuses "no input drawn" \
	"drawn_hands: --count 0 " \
	-- "$drawn_hands" --count 0 "$program" </dev/null
refuses "a count that is no number" \
	"drawn_hands: --count -1 " \
	-- "$drawn_hands" --count -1 "$program" </dev/null
refuses "an option that drawn_hands does not know" \
	"drawn_hands: no option --help; usage: " \
	-- "$drawn_hands" --help </dev/null
refuses "an option with no value" \
	"drawn_hands: --count takes a number; usage: " \
	-- "$drawn_hands" --count </dev/null
refuses "a seed larger than the generator keeps" \
	"drawn_hands: --seed 4294967296 " \
	-- "$drawn_hands" --seed 4294967296 "$program" </dev/null
refuses "a program that drawn_hands cannot run" \
	"drawn_hands: cannot run /nonexistent/hand_reader: " \
	-- "$drawn_hands" /nonexistent/hand_reader </dev/null

# terminal: programs that show the cards wrongly, or end wrongly, with the
# library that the terminal is told.  The test types 10h Jd Qs, then Kc Ah,
# then Ctrl-D; or 10h Jd and Ctrl-D.
#
# plant_like LIBC NAME: a program that shows the cards at a terminal as
# LIBC's program does, and at Ctrl-D after two cards repeats the second.
# Each of these, if set, replaces a part of it:
#  - first: what it shows once it has read the first line;
#  - hand_end: what it does once it has read the fifth card's line: wait for
#    Ctrl-D, and show the cards that are left;
#  - hand_status, early_status: its status after the hand, or after two
#    cards, 0;
#  - early: what it shows at Ctrl-D after two cards;
#  - end: what it runs last, before it ends, in either case.
# A glibc program shows each line's cards but the last as the next line
# comes; a musl program shows them all at its end.
plant_like() {
	local second_line=''
	if [ "$1" = glibc ]; then
		local first=${first-"printf '10 h 11 d '"}
		second_line="printf '12 s 13 c '"
		local hand_end=${hand_end-"read -r line; printf '14 h '"}
		local early=${early-"printf '11 d 11 d 11 d '"}
	else
		local first=${first-}
		local hand_end=${hand_end-"read -r line; printf '10 h 11 d 12 s 13 c 14 h '"}
		local early=${early-"printf '10 h 11 d 11 d 11 d 11 d '"}
	fi
	plant "$2" <<EOF
read -r line
$first
if read -r line; then
	$second_line
	$hand_end
	${end-}
	exit ${hand_status-0}
fi
$early
${end-}
exit ${early_status-0}
EOF
}
plant_like glibc glibc-like
on musl fails "a terminal given a program that is wrong (glibc-like)" \
	"FAIL no card shows while the user types" \
	"FAIL after the fifth card and its line end the program waits, with nothing shown" \
	"FAIL Ctrl-D brings all five cards" \
	-- "$terminal" --libc musl "$work/glibc-like" </dev/null
plant_like musl musl-like
on glibc fails "a terminal given a program that is wrong (musl-like)" \
	"FAIL the first two cards show while the user types on" \
	"FAIL after the fifth card and its line end the program waits, with the third and fourth cards shown" \
	"FAIL Ctrl-D brings the fifth card" \
	-- "$terminal" --libc glibc "$work/musl-like" </dev/null
# the fifth card 400 ms after its line, and no wait for Ctrl-D
hand_end="sleep 0.4; printf '14 h '" plant_like glibc late-fifth
on glibc fails "a terminal given a program that is wrong (late-fifth)" \
	"FAIL after the fifth card and its line end the program waits, with the third and fourth cards shown" \
	-- "$terminal" --libc glibc "$work/late-fifth" </dev/null
hand_end="sleep 0.4; printf '10 h 11 d 12 s 13 c 14 h '" plant_like musl late-five
on musl fails "a terminal given a program that is wrong (late-five)" \
	"FAIL after the fifth card and its line end the program waits, with nothing shown" \
	-- "$terminal" --libc musl "$work/late-five" </dev/null
# the fifth card with its line, before the wait for Ctrl-D
hand_end="printf '14 h '; read -r line" plant_like glibc early-fifth
on glibc fails "a terminal given a program that is wrong (early-fifth)" \
	"FAIL after the fifth card and its line end the program waits, with the third and fourth cards shown" \
	"FAIL Ctrl-D brings the fifth card" \
	-- "$terminal" --libc glibc "$work/early-fifth" </dev/null
end=echo plant_like glibc glibc-like-line-end
on glibc fails "a terminal given a program that is wrong (glibc-like-line-end)" \
	"FAIL Ctrl-D brings the fifth card" \
	"FAIL Ctrl-D after two cards repeats the second" \
	-- "$terminal" --libc glibc "$work/glibc-like-line-end" </dev/null
end="exit 1" plant_like glibc glibc-like-status
on glibc fails "a terminal given a program that is wrong (glibc-like-status)" \
	"FAIL the program ends with status 0, after the hand" \
	"FAIL the program ends with status 0, after two cards" \
	-- "$terminal" --libc glibc "$work/glibc-like-status" </dev/null
end=echo plant_like musl musl-like-line-end
on musl fails "a terminal given a program that is wrong (musl-like-line-end)" \
	"FAIL Ctrl-D brings all five cards" \
	"FAIL Ctrl-D after two cards repeats the second" \
	-- "$terminal" --libc musl "$work/musl-like-line-end" </dev/null
end="exit 1" plant_like musl musl-like-status
on musl fails "a terminal given a program that is wrong (musl-like-status)" \
	"FAIL the program ends with status 0, after the hand" \
	"FAIL the program ends with status 0, after two cards" \
	-- "$terminal" --libc musl "$work/musl-like-status" </dev/null
# Programs wrong in one step alone, each failing that step's check alone.
# Typing the hand's first line, and not the two cards' line:
first='if [ "$line" = "10h Jd Qs" ]; then printf "10 h 11 x "; else printf "10 h 11 d "; fi' \
	plant_like glibc wrong-first-two
on glibc fails "a terminal given a program that shows a wrong card while the user types" \
	"FAIL the first two cards show while the user types on" \
	-- "$terminal" --libc glibc "$work/wrong-first-two" </dev/null
first='if [ "$line" = "10h Jd Qs" ]; then printf " "; fi' plant_like musl shows-while-typing
on musl fails "a terminal given a program that shows a byte while the user types" \
	"FAIL no card shows while the user types" \
	-- "$terminal" --libc musl "$work/shows-while-typing" </dev/null
hand_end="read -r line; printf '14 x '" plant_like glibc wrong-fifth
on glibc fails "a terminal given a program that shows a wrong fifth card" \
	"FAIL Ctrl-D brings the fifth card" \
	-- "$terminal" --libc glibc "$work/wrong-fifth" </dev/null
hand_end="read -r line; printf '10 h 11 d 12 s 13 c 14 x '" plant_like musl wrong-five
on musl fails "a terminal given a program that shows a wrong fifth card" \
	"FAIL Ctrl-D brings all five cards" \
	-- "$terminal" --libc musl "$work/wrong-five" </dev/null
for library in glibc musl; do
	early="printf '11 d 11 d 11 x '" plant_like glibc wrong-early-glibc
	early="printf '10 h 11 d 11 d 11 d 11 x '" plant_like musl wrong-early-musl
	on "$library" fails "a terminal given a program that repeats a wrong card after two" \
		"FAIL Ctrl-D after two cards repeats the second" \
		-- "$terminal" --libc "$library" "$work/wrong-early-$library" </dev/null
	hand_status=1 plant_like "$library" hand-status-$library
	on "$library" fails "a terminal given a program that ends with status 1 after the hand" \
		"FAIL the program ends with status 0, after the hand" \
		-- "$terminal" --libc "$library" "$work/hand-status-$library" </dev/null
	early_status=1 plant_like "$library" early-status-$library
	on "$library" fails "a terminal given a program that ends with status 1 after two cards" \
		"FAIL the program ends with status 0, after two cards" \
		-- "$terminal" --libc "$library" "$work/early-status-$library" </dev/null
done
# The program itself fails when the terminal is told the other library: so
# the build must tell the drivers the library that it is built with.
on glibc fails "a terminal told that the program's library is musl" \
	"FAIL no card shows while the user types" \
	"FAIL after the fifth card and its line end the program waits, with nothing shown" \
	"FAIL Ctrl-D brings all five cards" \
	-- "$terminal" --libc musl "$program" </dev/null
on musl fails "a terminal told that the program's library is glibc" \
	"FAIL the first two cards show while the user types on" \
	"FAIL after the fifth card and its line end the program waits, with the third and fourth cards shown" \
	"FAIL Ctrl-D brings the fifth card" \
	-- "$terminal" --libc glibc "$program" </dev/null

# stalled_output: programs that report otherwise, or end otherwise.  cat
# reports a write that fails in words of its own; and it writes while it
# reads, so that a write fails where a musl program, which writes only at its
# end, has none fail and ends with status 0.
on glibc fails "a stalled output given a program that reports otherwise (cat)" \
	"FAIL err, a full output, emptied before the input ends" \
	"FAIL err, a full output, whose reader goes before the input ends" \
	"FAIL err, a full output, emptied before the input is reset" \
	-- "$stalled_output" --libc glibc cat </dev/null
on musl fails "a stalled output given a program that reports otherwise (cat)" \
	"FAIL status, a full output, emptied before the input ends" \
	"FAIL err, a full output, emptied before the input ends" \
	"FAIL err, a full output, whose reader goes before the input ends" \
	"FAIL err, a full output, emptied before the input is reset" \
	-- "$stalled_output" --libc musl cat </dev/null
plant ignores-stdbuf <<'EOF'
# buffers its streams as the C library chooses, whatever stdbuf asks
exec env -u LD_PRELOAD -u _STDBUF_I -u _STDBUF_O "$HAND_READER"
EOF
on glibc fails "a stalled output given a program that ignores stdbuf" \
	"FAIL status, a full output, emptied before the input ends" \
	"FAIL err, a full output, emptied before the input ends" \
	"FAIL err, a full output, whose reader goes before the input ends" \
	"FAIL err, a full output, emptied before the input is reset" \
	-- "$stalled_output" --libc glibc "$work/ignores-stdbuf" </dev/null
# Programs that read all their input a byte at a time, and report as the real
# one does, but in one way.  Of the inputs, only the one that is reset ends
# inside a line.
plant last-reason <<'EOF'
# reports why its last write failed, not its first: the writes made while
# it read found no room, and the last one, at the end, no reader once the
# reader has gone
while IFS= read -r -N 1 byte 2>/dev/null; do input+=$byte; done
if [[ $input != *$'\n' ]]; then
	echo "hand_reader: cannot read standard input: Connection reset by peer" >&2
	echo "hand_reader: cannot write standard output: the reason is not known" >&2
elif printf '14 h ' 2>/dev/null; then
	echo "hand_reader: cannot write standard output: Resource temporarily unavailable" >&2
else
	echo "hand_reader: cannot write standard output: Broken pipe" >&2
fi
exit 1
EOF
on glibc fails "a stalled output given a program that reports its last failure" \
	"FAIL err, a full output, whose reader goes before the input ends" \
	-- "$stalled_output" --libc glibc "$work/last-reason" </dev/null
plant reports-as-glibc <<'EOF'
# reports as a glibc program does, and ends with status 0
while IFS= read -r -N 1 byte 2>/dev/null; do input+=$byte; done
if [[ $input != *$'\n' ]]; then
	echo "hand_reader: cannot read standard input: Connection reset by peer" >&2
	echo "hand_reader: cannot write standard output: the reason is not known" >&2
else
	echo "hand_reader: cannot write standard output: Resource temporarily unavailable" >&2
fi
EOF
on glibc fails "a stalled output given a program that reports right, and ends with status 0" \
	"FAIL status, a full output, emptied before the input ends" \
	"FAIL status, a full output, whose reader goes before the input ends" \
	"FAIL status, a full output, emptied before the input is reset" \
	-- "$stalled_output" --libc glibc "$work/reports-as-glibc" </dev/null
plant reports-as-musl <<'EOF'
# reports as a musl program does, and ends with status 0
while IFS= read -r -N 1 byte 2>/dev/null; do input+=$byte; done
if [[ $input != *$'\n' ]]; then
	echo "hand_reader: cannot read standard input: Connection reset by peer" >&2
elif ! printf '10 h 11 d 12 s 13 c 14 h ' 2>/dev/null; then
	echo "hand_reader: cannot write standard output: Broken pipe" >&2
fi
EOF
on musl fails "a stalled output given a program that reports right, and ends with status 0" \
	"FAIL status, a full output, whose reader goes before the input ends" \
	"FAIL status, a full output, emptied before the input is reset" \
	-- "$stalled_output" --libc musl "$work/reports-as-musl" </dev/null

# stalled_like LIBC NAME [SCENARIO CHECK]: a program that reads all of its
# input a byte at a time, then ends and reports as LIBC's program does in each
# scenario of stalled_output, which it tells by its input and by whether its
# last write finds room: reset (the input ends inside a line), emptied (room)
# or gone (no reader).  SCENARIO and CHECK make it wrong in that scenario
# alone, in one way: its status is 2, or its err has a line too many.
stalled_like() {
	{
		printf 'libc=%s wrong=%s\n' "$1" "${3-}-${4-}"
		cat <<'EOF'
while IFS= read -r -N 1 byte 2>/dev/null; do input+=$byte; done
last='14 h '
[ "$libc" = glibc ] || last='10 h 11 d 12 s 13 c 14 h '
if [[ $input != *$'\n' ]]; then
	scenario=reset
elif printf '%s' "$last" 2>/dev/null; then
	scenario=emptied
else
	scenario=gone
fi
reset='hand_reader: cannot read standard input: Connection reset by peer'
status=1
case $libc-$scenario in
glibc-reset) err=("$reset" 'hand_reader: cannot write standard output: the reason is not known') ;;
glibc-*) err=('hand_reader: cannot write standard output: Resource temporarily unavailable') ;;
musl-reset) err=("$reset") ;;
musl-emptied) err=() status=0 ;;
musl-gone) err=('hand_reader: cannot write standard output: Broken pipe') ;;
esac
case $wrong in
"$scenario-status") status=2 ;;
"$scenario-err") err+=('hand_reader: a line too many') ;;
esac
[ ${#err[@]} = 0 ] || printf '%s\n' "${err[@]}" >&2
exit "$status"
EOF
	} | plant "$2"
}
stalled_like "$libc" stalled-like
passes "a stalled output given a program that does as one built with $libc" \
	-- "$stalled_output" --libc "$libc" "$work/stalled-like" </dev/null
for scenario in "emptied:a full output, emptied before the input ends" \
	"gone:a full output, whose reader goes before the input ends" \
	"reset:a full output, emptied before the input is reset"; do
	for check in status err; do
		stalled_like "$libc" "stalled-${scenario%%:*}-$check" "${scenario%%:*}" "$check"
		fails "a stalled output given a program wrong in its $check alone, ${scenario#*:}" \
			"FAIL $check, ${scenario#*:}" \
			-- "$stalled_output" --libc "$libc" "$work/stalled-${scenario%%:*}-$check" </dev/null
	done
done

# The drivers that wait until the program waits in a read, or has ended:
# a right program that first waits in a read of another input passes each
# of them.
plant reads-elsewhere-first <<'EOF'
# does right, once it has waited 400 ms in a read of another input
read -r _ < <(sleep 0.4)
exec "$HAND_READER"
EOF
passes "an interrupted case given a program that is right, but first reads elsewhere" \
	-- "$run_cases" /dev/stdin "$work/reads-elsewhere-first" <<'EOF'
in "10h J"
stdin interrupted
late "d Qs Kc Ah\n"
out "10 h 11 \0 11 \0 11 \0 11 \0 "
rest "d Qs Kc Ah\n"
err "hand_reader: cannot read standard input: Interrupted system call\n"
exit 1
EOF
passes "a terminal given a program that is right, but first reads elsewhere" \
	-- "$terminal" --libc "$libc" "$work/reads-elsewhere-first" </dev/null
passes "a stalled output given a program that is right, but first reads elsewhere" \
	-- "$stalled_output" --libc "$libc" "$work/reads-elsewhere-first" </dev/null

# terminal and stalled_output: what they must refuse.
for driver in "$terminal" "$stalled_output"; do
	refuses "a C library that the tests do not know" \
		"${driver##*/}: the tests know the C libraries glibc and musl" \
		-- "$driver" --libc bionic "$program" </dev/null
	refuses "no C library named" \
		"${driver##*/}: usage: " \
		-- "$driver" "$program" </dev/null
done
refuses "a program that terminal cannot run" \
	"terminal: cannot run /nonexistent/hand_reader: " \
	-- "$terminal" --libc "$libc" /nonexistent/hand_reader </dev/null
# With glibc the program runs under stdbuf, which says why it cannot run it.
on glibc refuses "a program that stalled_output cannot run" \
	"stalled_output: the program cannot be run: " \
	-- "$stalled_output" --libc glibc /nonexistent/hand_reader </dev/null
on musl refuses "a program that stalled_output cannot run" \
	"stalled_output: cannot run /nonexistent/hand_reader: " \
	-- "$stalled_output" --libc musl /nonexistent/hand_reader </dev/null

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
