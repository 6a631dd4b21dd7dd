// What the test drivers share: starting hand_reader with its standard streams
// and buffering set up as a test asks, and showing bytes in the escapes of a
// case file.

#ifndef HAND_READER_TESTS_HARNESS_HPP
#define HAND_READER_TESTS_HARNESS_HPP

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The escapes of case strings besides \xHH: each letter after a backslash
// stands for the byte at the same place in escaped_bytes.
constexpr std::string_view escape_letters = "ntvfr0\\\"";
constexpr std::string_view escaped_bytes("\n\t\v\f\r\0\\\"", 8);

// Opens /dev/null on each of fds 0, 1 and 2 that is closed, so that no file
// that the driver opens takes its number and is then given to the program
// as the wrong stream, or takes the driver's own output.  Each driver calls
// it first.
void hold_standard_fds();

// Ends the test driver with status 2, saying what failed and why (errno),
// and what to do when the system is short of files or memory.
[[noreturn]] void die(const std::string &what);

// Ends the test driver with status 2, saying what is wrong.
[[noreturn]] void refuse(const std::string &what);

// Prints how many checks passed and how many failed, and gives the driver's
// exit status: 1 when any failed, else 0.  Ends the driver with status 2 when
// nothing was checked.
int summary(unsigned long passed, unsigned long failed);

// The number that digits spell in decimal, or false when they are not all
// decimal digits or spell a number too large for n.
bool to_number(std::string_view digits, unsigned long &n);

// A pipe whose ends are closed on exec.
void make_pipe(int ends[2]);

// A pipe as above, non-blocking and full: a write to it fails with EAGAIN
// until its reader has taken a page of it, since Linux makes room in a pipe
// a page at a time.
void make_full_pipe(int ends[2]);

// A pair of connected sockets, closed on exec, in the order of a pipe's ends:
// what is written to ends[1] is read from ends[0], and closing ends[1]
// resets ends[0], whose reads then fail once they have taken what was
// written.
void make_reset_socket(int ends[2]);

// Writes all of bytes, or as much as a reader takes before it goes away.
void write_all(int fd, const std::string &bytes, const char *what);

// All that fd holds from its offset on, up to the end of the file, or what a
// non-blocking pipe holds now.
std::string read_all(int fd);

// Bytes in double quotes, escaped as a case file writes them.
std::string quote(const std::string &bytes);

// The C libraries whose ways the tests know; a driver is told the one that
// the program is built with.  When the program's echoes are written, and how
// far ahead it reads its input, depend on its C library.  This comment is
// where the tests say how, and the drivers, the case table and the build
// point here.
//  - glibc writes out standard output, when it is line-buffered (as at a
//    terminal), each time the program must read more of standard input from
//    the system and that input is not fully buffered.  A terminal gives a
//    line at a time, so the cards show when the program has taken a line and
//    asks for the next.  After 10h Jd Qs, the first two show, while the read
//    of the third goes on into the next line to find the end of the
//    whitespace after it.  A write made then, which may fail, is made in the
//    middle of a read.
//  - musl writes out standard output only when its buffer fills or the
//    program ends (or at a newline, which the program never writes), never
//    at a read.
//  - Unbuffered, standard output is written at each echo, so the first write
//    comes before the second card is read.
//  - Buffered, standard input is read a block at a time: with glibc the
//    block size that the system gives for it, up to BUFSIZ (a page, for a
//    pipe), with musl 1 KiB.  So a small pipe is read whole.  Unbuffered, it
//    is read a byte at a time, and the byte that ends the whitespace after
//    the fifth token is read to find that end: a file gets it back, and a
//    pipe loses it to the program.
//  - stdbuf sets the buffering of a glibc program alone, through a library
//    that it preloads, and does nothing to a static musl program.  What a
//    case expects under stdbuf is what glibc does.  (A dynamic musl program
//    cannot relocate that library, and does not start.)
enum class Library { glibc, musl };

// The library that a driver's arguments, "--libc NAME PROGRAM", name.  Ends
// the driver, showing its usage, for other arguments, and saying which
// libraries the tests know, for another name.
Library library_option(int argc, char **argv);

// How the C library buffers the program's standard streams.  All but the
// standard buffering are set with stdbuf, which is looked for in PATH; what
// each does is the C library's (see Library).
enum class Buffering {
	standard,   // as the C library chooses
	unbuffered, // standard output unbuffered (stdbuf -o0)
	line,       // standard input unbuffered, standard output
	            // line-buffered, as at a terminal (stdbuf -i0 -oL)
};

struct Streams {
	int in, out, err;
	bool terminal = false; // in is the terminal of a session of its own
	bool ignores_sigpipe = false; // the program starts with SIGPIPE
	                              // ignored, so that a write to a pipe
	                              // whose reader has gone fails instead
	int read_filter = -1; // when set, a socket through which start sends
	                      // the listener of a filter on the program's
	                      // reads of standard input (see Input::flaky)
};

// The seconds that a program may run before start's SIGALRM ends it.
constexpr unsigned time_limit = 10;

// Starts command, the program and any command that wraps it, with the given
// standard streams and buffering.  Ends the driver, saying why, when command
// cannot be run, or cannot be given the buffering: stdbuf cannot reach a
// program linked statically.  The program is ended by SIGALRM after
// time_limit seconds.
pid_t start(char **command, Buffering buffering, const Streams &streams);

// Says whether the program has ended, and leaves it to be waited for.
bool has_ended(pid_t pid);

// Says whether the program has ended or has begun to end, and in the second
// case waits until it has ended; leaves errno as it was.  A program that
// ends gives up its memory before has_ended sees it end, and from then on
// those of its files in /proc that need permission to trace it belong to
// root: a driver that cannot read one asks this before it blames a
// permission.
bool is_ending(pid_t pid);

// What the program's file name in /proc/PID holds, one of those that need
// permission to trace the program (syscall, io); nothing when the program
// has ended or is ending.  Ends the driver, saying why, when the file cannot
// be read, and what the permission takes when it is refused.
std::optional<std::string> read_traced(pid_t pid, const char *name);

// Waits until the program waits in a read of its standard input, or has
// ended.  When the driver holds the program's end of a pipe or a socket as
// input, it also waits until that holds nothing unread: a read may wait for
// other things than input, as for a lock or a page.
void wait_for_read(pid_t pid, int input = -1);

// The name of a signal that may end the program, as kill -l gives it (PIPE),
// or its number for any other.
std::string signal_name(int signal);

// Waits for the program to end, and says how: "exit N" or "signal NAME".
std::string wait_for(pid_t pid);

// What a failure's lines add after a status that wait_for gave: for SIGALRM,
// that the program ran past its time limit; else nothing.
std::string time_limit_note(const std::string &status);

enum class Input {
	file,        // a regular file holding the input
	pipe,        // a pipe, written before the program starts when it
	             // takes the whole input, else while the program reads
	dir,         // a directory, which cannot be read
	reset,       // a socket that gives the input, then fails with a reset
	nonblocking, // an empty non-blocking pipe, whose reads fail
	interrupted, // a socket that gives the input, then fails the read
	             // that waits for more (EINTR), then gives the late input
	flaky,       // a regular file holding the input, whose second read
	             // fails once (EINTR), as a seccomp filter makes it;
	             // later reads work
};

enum class Output {
	file, // a regular file
	full, // /dev/full, where every write fails
	gone, // a pipe whose reader has gone
};

struct Result {
	// What the program wrote to standard output, where it can be read
	// back: a file.  Nothing for /dev/full or a pipe whose reader has gone.
	std::optional<std::string> out;
	std::string err;
	// What the input holds unread, where it can be read back: a file past
	// the program's offset, what a pipe holds once the program has gone,
	// when the pipe took the whole input before the program started, or
	// what an interrupted input's socket holds.  Nothing for the other
	// inputs, nor for a larger input through a pipe, which is written
	// while the program reads.
	std::optional<std::string> rest;
	std::string status; // "exit N", or "signal NAME" for a signal
};

// Whether run reads back what the program left unread of input in, whatever
// its size, and what it wrote to output out: see Result.
bool keeps_rest(Input in);
bool keeps_out(Output out);

// Ends the driver when a command that wraps the program, as stdbuf and
// valgrind do, could not run it: such a command then ends with status 126
// or 127 and says why on standard error.
void check_ran(const Result &result);

// How many bytes of bytes a pipe (in, Input::pipe) or the socket of an
// interrupted input (Input::interrupted) takes at once, before anything reads
// it.  A pipe that takes the whole input keeps what the program leaves of
// it.  An interrupted input's socket must take all of the input, so that the
// program has all of it before it first waits, and all of the late input
// once a read has failed, since the program reads no more: run writes no
// more than this.
size_t takes_at_once(Input in, const std::string &bytes);

// Runs command as start does, with input on its standard input (and late
// after it, for an interrupted input), and gives what it wrote and left
// unread, and how it ended.  An interrupted input and its late input must
// each be no more than its socket takes at once.
Result run(char **command, Buffering buffering, const std::string &input,
           Input in, Output out, const std::string &late = "");

#endif
