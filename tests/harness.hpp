// What the test drivers share: running hand_reader with its standard streams
// set up as a case asks, and showing bytes in the escapes of a case file.

#ifndef HAND_READER_TESTS_HARNESS_HPP
#define HAND_READER_TESTS_HARNESS_HPP

#include <string>
#include <string_view>

// The escapes of case strings besides \xHH: each letter after a backslash
// stands for the byte at the same place in escaped_bytes.
constexpr std::string_view escape_letters = "ntvfr0\\\"";
constexpr std::string_view escaped_bytes("\n\t\v\f\r\0\\\"", 8);

// Ends the test driver with status 2, saying what failed and why (errno).
[[noreturn]] void die(const std::string &what);

// A pipe whose ends are closed on exec.
void make_pipe(int ends[2]);

// All that fd holds from its offset on, up to the end of the file, or what a
// non-blocking pipe holds now.
std::string read_all(int fd);

// How a process ended, from its wait status: "exit N", or "signal NAME".
std::string status_of(int status);

// Bytes in double quotes, escaped as a case file writes them.
std::string quote(const std::string &bytes);

enum class Input {
	file,  // a regular file holding the input
	pipe,  // a pipe, written while the program reads
	dir,   // a directory, which cannot be read
	reset, // a socket that gives the input, then fails with a reset
};

enum class Output {
	file, // a regular file
	full, // /dev/full, where every write fails
	gone, // a pipe whose reader has gone
};

struct Result {
	std::string out, err;
	std::string rest;   // what a file input holds past the program's offset
	std::string status; // "exit N", or "signal NAME" for a signal
};

// Runs command, the program and any command that wraps it, with input on its
// standard input.  A run that takes over 10 seconds is ended by SIGALRM.
Result run(char **command, const std::string &input, Input in, Output out);

#endif
