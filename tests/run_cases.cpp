// Runs hand_reader on each case of a case file and compares, byte for byte,
// what it writes, what it leaves unread and how it ends.
//
// usage: run_cases [--only file|pipe] [--unbuffered] CASEFILE PROGRAM [ARG...]
//
// PROGRAM and its arguments are the command to run: hand_reader itself, or a
// command that runs it, as in "run_cases cases.test valgrind -q hand_reader".
// Each case is run with its input in a regular file, and again through a
// pipe; --only keeps one of the two.  --unbuffered says that the command
// makes the program's standard output unbuffered, as "stdbuf -o0" does: the
// cases whose standard output has no reader are then left out, since the
// first echo ends the program before it has read the hand.
//
// A case is a block of lines, one field each; blank lines separate cases, and
// comment lines (#) before a case say what it checks.  A failing case is
// named by its file and the line where it starts.  Fields:
//   in "..."      standard input; the program reads it from a regular file
//                 and then from a pipe, and both runs must match
//   stdin dir     standard input is a directory instead
//   stdin reset   "in" comes through a socket that then fails with a reset
//   stdout full   standard output is /dev/full
//   stdout gone   standard output is a pipe whose reader has gone
//   out "..."     expected standard output
//   err "..."     expected standard error (default: nothing)
//   rest "..."    expected unread input, when "in" is a file (default: none)
//   exit N        expected exit status, or
//   signal NAME   the signal expected to end the program, such as PIPE
// Strings are in double quotes with the escapes \n \t \v \f \r \0 \\ \" and
// \xHH, and "..."*N repeats one N times; the runner prints bytes the same way.

#include "harness.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Case {
	std::string where; // file:line
	std::string in, out, err, rest;
	Input input = Input::file; // file, dir or reset
	Output output = Output::file;
	std::string status; // "exit N" or "signal NAME", as a run gives it
};

[[noreturn]] void
bad_case(const std::string &where, const std::string &what)
{
	std::fprintf(stderr, "run_cases: %s: %s\n", where.c_str(),
	             what.c_str());
	std::exit(2);
}

int
hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The bytes of a field's value: one or more double-quoted strings with
// escapes, each of which may be followed by *N to repeat it N times.
std::string
unquote(const std::string &text, const std::string &where)
{
	std::string bytes;
	size_t i = 0;
	while (i < text.size()) {
		if (text[i] == ' ') {
			i++;
			continue;
		}
		if (text[i] != '"')
			bad_case(where, "a string must be in double quotes");
		std::string piece;
		for (i++; i < text.size() && text[i] != '"'; i++) {
			if (text[i] != '\\') {
				piece += text[i];
				continue;
			}
			if (++i == text.size())
				break;
			size_t letter = escape_letters.find(text[i]);
			if (letter != std::string_view::npos) {
				piece += escaped_bytes[letter];
				continue;
			}
			int hi = text[i] == 'x' && i + 2 < text.size()
			             ? hex_digit(text[i + 1])
			             : -1;
			int lo = hi >= 0 ? hex_digit(text[i + 2]) : -1;
			if (lo < 0)
				bad_case(where,
				         std::string("unknown escape \\") +
				             text[i]);
			piece += static_cast<char>(hi * 16 + lo);
			i += 2;
		}
		if (i++ == text.size())
			bad_case(where, "a string has no closing quote");
		size_t times = 1;
		if (i < text.size() && text[i] == '*') {
			size_t end = text.find_first_not_of("0123456789", ++i);
			if (end == i)
				bad_case(where, "* takes a count");
			times = std::stoul(text.substr(i, end - i));
			i = end == std::string::npos ? text.size() : end;
		}
		while (times-- > 0)
			bytes += piece;
	}
	return bytes;
}

void
add_field(Case &c, const std::string &line, const std::string &where)
{
	size_t space = line.find(' ');
	std::string key = line.substr(0, space);
	std::string value =
	    space == std::string::npos ? "" : line.substr(space + 1);
	if (key == "in")
		c.in = unquote(value, where);
	else if (key == "out")
		c.out = unquote(value, where);
	else if (key == "err")
		c.err = unquote(value, where);
	else if (key == "rest")
		c.rest = unquote(value, where);
	else if (key == "stdin" && value == "dir")
		c.input = Input::dir;
	else if (key == "stdin" && value == "reset")
		c.input = Input::reset;
	else if (key == "stdout" && value == "full")
		c.output = Output::full;
	else if (key == "stdout" && value == "gone")
		c.output = Output::gone;
	else if ((key == "exit" && !value.empty() &&
	          value.find_first_not_of("0123456789") == std::string::npos) ||
	         (key == "signal" && !value.empty()))
		c.status = line;
	else
		bad_case(where, "unknown field: " + line);
}

std::vector<Case>
read_cases(const char *path)
{
	std::ifstream file(path);
	if (!file)
		die(std::string("cannot open ") + path);
	std::vector<Case> cases;
	Case next;
	std::string line;
	for (int number = 1; std::getline(file, line); number++) {
		if (line.empty() && !next.where.empty()) {
			cases.push_back(next);
			next = Case();
		}
		if (line.empty() || line[0] == '#')
			continue;
		std::string where =
		    std::string(path) + ":" + std::to_string(number);
		if (next.where.empty())
			next.where = where;
		add_field(next, line, where);
	}
	if (file.bad())
		die(std::string("cannot read ") + path);
	if (!next.where.empty())
		cases.push_back(next);
	for (const Case &c : cases)
		if (c.status.empty())
			bad_case(c.where,
			         "the case has no exit or signal field");
	return cases;
}

// The stretch of bytes around the first place where it differs from other,
// quoted, with its length when it is cut.
std::string
excerpt(const std::string &bytes, const std::string &other)
{
	const size_t wide = 120;
	if (bytes.size() <= wide)
		return quote(bytes);
	auto first_difference = std::mismatch(bytes.begin(), bytes.end(),
	                                      other.begin(), other.end());
	auto differs =
	    static_cast<size_t>(first_difference.first - bytes.begin());
	size_t from = differs > wide / 2 ? differs - wide / 2 : 0;
	return (from > 0 ? "..." : "") + quote(bytes.substr(from, wide)) +
	       (from + wide < bytes.size() ? "..." : "") + " (" +
	       std::to_string(bytes.size()) + " bytes)";
}

// Prints the differences between what a case expects and what a run gave.
bool
check(const Case &c, const Result &got, const char *how)
{
	const struct {
		const char *name;
		const std::string &expected, &actual;
	} fields[] = {
	    {"out", c.out, got.out},
	    {"err", c.err, got.err},
	    {"rest", c.rest, got.rest},
	};
	bool passed = true;
	auto fail = [&] {
		if (passed)
			std::printf("FAIL %s (input from %s)\n",
			            c.where.c_str(), how);
		passed = false;
	};
	for (const auto &f : fields) {
		if (f.expected == f.actual)
			continue;
		fail();
		std::printf("  %-4s expected %s\n       actual   %s\n", f.name,
		            excerpt(f.expected, f.actual).c_str(),
		            excerpt(f.actual, f.expected).c_str());
	}
	if (got.status != c.status) {
		fail();
		std::printf("  end  expected %s\n       actual   %s\n",
		            c.status.c_str(), got.status.c_str());
	}
	return passed;
}

const char *
source_name(Input input)
{
	switch (input) {
	case Input::dir: return "a directory";
	case Input::reset: return "a socket";
	case Input::pipe: return "a pipe";
	case Input::file: break;
	}
	return "a file";
}

} // namespace

int
main(int argc, char **argv)
{
	std::string only;
	bool unbuffered = false;
	for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0;
	     argc--, argv++) {
		if (std::strcmp(argv[1], "--unbuffered") == 0) {
			unbuffered = true;
		} else if (std::strcmp(argv[1], "--only") == 0 && argc > 2) {
			only = argv[2];
			argc--, argv++;
		} else {
			argc = 0; // show the usage
		}
	}
	if (argc < 3 || (only != "" && only != "file" && only != "pipe")) {
		std::fprintf(stderr,
		             "usage: run_cases [--only file|pipe] "
		             "[--unbuffered] CASEFILE PROGRAM [ARG...]\n");
		return 2;
	}
	int passed = 0, failed = 0;
	char **command = argv + 2;
	for (const Case &c : read_cases(argv[1])) {
		bool from_file = only != "pipe";
		bool from_pipe = only != "file" && c.input == Input::file;
		if ((!from_file && !from_pipe) ||
		    (unbuffered && c.output == Output::gone))
			continue;
		bool ok = true;
		if (from_file)
			ok = check(c, run(command, c.in, c.input, c.output),
			           source_name(c.input));
		if (from_pipe) {
			Case piped = c;
			piped.rest.clear(); // a pipe keeps no unread input
			ok = check(piped,
			           run(command, c.in, Input::pipe, c.output),
			           source_name(Input::pipe)) &&
			     ok;
		}
		(ok ? passed : failed)++;
	}
	std::printf("%d passed, %d failed\n", passed, failed);
	return failed == 0 && passed > 0 ? 0 : 1;
}
