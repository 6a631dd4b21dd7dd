// Runs hand_reader on each case of a case file and compares, byte for byte,
// what it writes, what it leaves unread and how it ends.
//
// usage: run_cases [--only pipe | --skip pipe] [--buffering unbuffered|line]
//                  CASEFILE PROGRAM [ARG...]
//
// PROGRAM and its arguments are the command to run: hand_reader itself, or a
// command that runs it, as in "run_cases cases.test valgrind -q hand_reader".
// Each case is run with its own standard input: its input in a regular file,
// unless stdin gives another.  A case with no stdin is run again, with its
// input through a pipe.  --only pipe keeps the runs through a pipe alone, and
// --skip pipe leaves them out.  --buffering runs the program with its
// standard output unbuffered, as stdbuf -o0 makes it, or with its standard
// input unbuffered and its standard output line-buffered, as stdbuf -i0 -oL
// makes them: what that does is its C library's (see Library in harness.hpp).
//
// A case is a block of lines, one field each, after any comment lines (#)
// that say what it checks; a blank line ends it.  Fields:
//   args "..." ...     arguments given to the program, one per string
//   in "..."           standard input; the program reads it from a regular
//                      file and then from a pipe, and both runs must match,
//                      unless stdin gives another way for it to come
//   stdin dir          standard input is a directory instead
//   stdin reset        "in" comes through a socket that then fails with a
//                      reset
//   stdin nonblocking  standard input is an empty non-blocking pipe
//   stdin interrupted  "in" comes through a socket, whose read that then
//                      waits for more fails (EINTR); then "late" comes
//   stdin flaky        "in" comes from a regular file whose second read
//                      fails once (EINTR); later reads would work
//   late "..."         what an interrupted input brings after its failure
//   stdout full        standard output is /dev/full
//   stdout gone        standard output is a pipe whose reader has gone
//   out "..."          expected standard output (default: nothing), when
//                      it is a file, as it is unless stdout is given
//   err "..."          expected standard error (default: nothing)
//   rest "..."         expected unread input (default: none), of the run
//                      from a file and of an interrupted input; a
//                      directory, a reset socket and an empty pipe keep none
//   pipe rest "..."    expected unread input of the run through a pipe
//                      (default: none), when the pipe takes all of "in" at
//                      once; a larger input is written while the program
//                      reads, and what it leaves is not compared
//   exit N             expected exit status, or
//   signal NAME        the signal expected to end the program, such as PIPE
// Before out, err, rest, pipe rest, exit or signal, the name of a buffering
// (unbuffered or line) makes an expectation for that buffering alone, which
// replaces the plain one, as in: line err "...".
// Strings are in double quotes with the escapes \n \t \v \f \r \0 \\ \" and
// \xHH, and "..."*N repeats one N times; except in args, the strings of a field
// are joined into one value.  The runner prints bytes the same way.
//
// Each field that differs is a line "FAIL FILE:LINE FIELD (input from ...,
// buffering ...)", where the case starts at LINE and FIELD is out, err, rest,
// pipe rest or status (exit or signal), followed by both values.
// So that no case can vanish unseen, a field given twice in one case, a
// comment inside a case, a case with no exit or signal, and a file with no
// case are errors, as is a value that the run could not compare: an input
// that the socket of an interrupted input, or the pipe of a pipe rest, does
// not take at once.

#include "harness.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The most bytes that one field's strings may hold.
constexpr size_t most_bytes = size_t{1} << 30;

// What a case expects of a run.  A field not given expects nothing, but
// for status, which every case gives.
struct Expected {
	std::optional<std::string> out, err, rest, pipe_rest;
	std::optional<std::string> status; // as Result gives it: "exit 0"
};

struct Case {
	std::string where; // file:line
	std::optional<std::vector<std::string>> args;
	std::optional<std::string> in, late;
	std::optional<Input> input;   // a file unless given
	std::optional<Output> output; // a file unless given
	// By buffering, in the order of Buffering's values: first the plain
	// fields, which hold under the standard buffering and under any other
	// where it gives none of its own; then each buffering's own.
	std::array<Expected, 3> expected;
};

[[noreturn]] void
bad_case(const std::string &where, const std::string &what)
{
	refuse(where + ": " + what);
}

const char *
buffering_name(Buffering buffering)
{
	switch (buffering) {
	case Buffering::unbuffered: return "unbuffered";
	case Buffering::line: return "line";
	case Buffering::standard: break;
	}
	return "standard";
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

// The strings of a field's value: one or more in double quotes with
// escapes, each of which may be followed by *N to repeat it N times.
std::vector<std::string>
unquote_each(const std::string &text, const std::string &where)
{
	std::vector<std::string> strings;
	size_t total = 0;
	size_t i = 0;
	while (i < text.size()) {
		if (text[i] == ' ') {
			i++;
			continue;
		}
		if (text[i] != '"')
			bad_case(where, "a string must be in double quotes: " +
			                    quote(text));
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
			if (lo < 0 && text[i] == 'x')
				bad_case(where,
				         "\\x takes two hex digits, as in "
				         "\\x0a");
			if (lo < 0)
				bad_case(
				    where,
				    std::string("unknown escape \\") + text[i] +
				        "; the escapes are \\n \\t \\v \\f "
				        "\\r \\0 \\\\ \\\" and \\xHH");
			piece += static_cast<char>(hi * 16 + lo);
			i += 2;
		}
		if (i++ == text.size())
			bad_case(where, "a string has no closing quote");
		unsigned long times = 1;
		if (i < text.size() && text[i] == '*') {
			size_t end =
			    std::min(text.find_first_not_of("0123456789", ++i),
			             text.size());
			if (!to_number(
			        std::string_view(text).substr(i, end - i),
			        times))
				bad_case(where, "* takes a count, at most " +
				                    std::to_string(ULONG_MAX));
			i = end;
		}
		if (!piece.empty() &&
		    times > (most_bytes - total) / piece.size())
			bad_case(where, "a value of more than " +
			                    std::to_string(most_bytes) +
			                    " bytes");
		std::string &bytes = strings.emplace_back();
		while (!piece.empty() && times-- > 0)
			bytes += piece;
		total += bytes.size();
	}
	if (strings.empty())
		bad_case(where, "a value is one or more strings in double "
		                "quotes");
	return strings;
}

// The bytes of a field's value: its strings, joined.
std::string
unquote(const std::string &text, const std::string &where)
{
	std::string bytes;
	for (const std::string &piece : unquote_each(text, where))
		bytes += piece;
	return bytes;
}

// The arguments of an args field, one per string.
std::vector<std::string>
arguments(const std::string &text, const std::string &where)
{
	std::vector<std::string> args = unquote_each(text, where);
	for (const std::string &arg : args)
		if (arg.find('\0') != std::string::npos)
			bad_case(where, "an argument cannot hold a NUL byte");
	return args;
}

// The first word of text, and what follows the space after it.
std::pair<std::string, std::string>
split(const std::string &text)
{
	size_t space = text.find(' ');
	if (space == std::string::npos)
		return {text, ""};
	return {text.substr(0, space), text.substr(space + 1)};
}

// The streams that a case may give in place of a file, by their names.
constexpr std::pair<std::string_view, Input> inputs[] = {
    {"dir", Input::dir},
    {"reset", Input::reset},
    {"nonblocking", Input::nonblocking},
    {"interrupted", Input::interrupted},
    {"flaky", Input::flaky},
};
constexpr std::pair<std::string_view, Output> outputs[] = {
    {"full", Output::full},
    {"gone", Output::gone},
};

template <typename T, size_t N>
std::optional<T>
named(const std::pair<std::string_view, T> (&names)[N], const std::string &name)
{
	for (const auto &[text, value] : names)
		if (text == name)
			return value;
	return std::nullopt;
}

// Gives a field its value, unless the case gave it already.
template <typename T>
void
set_once(std::optional<T> &field, T value, const std::string &name,
         const std::string &where)
{
	if (field)
		bad_case(where, name + " given twice in one case; a blank line "
		                       "ends a case");
	field = std::move(value);
}

// Whether name is what the runner calls a signal that ends the program.
bool
names_signal(const std::string &name)
{
	for (int signal = 1; signal < NSIG; signal++)
		if (signal_name(signal) == name)
			return true;
	return false;
}

void
add_field(Case &c, const std::string &line, const std::string &where)
{
	auto [key, value] = split(line);
	Buffering buffering = Buffering::standard;
	if (key == buffering_name(Buffering::unbuffered))
		buffering = Buffering::unbuffered;
	else if (key == buffering_name(Buffering::line))
		buffering = Buffering::line;
	std::string prefix; // the buffering's name and a space, if any
	if (buffering != Buffering::standard) {
		prefix = key + " ";
		std::tie(key, value) = split(value);
		if (key == "args" || key == "in" || key == "late" ||
		    key == "stdin" || key == "stdout")
			bad_case(where, key +
			                    " is the same whatever the "
			                    "buffering: " +
			                    quote(line));
	}
	if (auto [second, after] = split(value);
	    key == "pipe" && second == "rest") {
		key = "pipe rest";
		value = after;
	}
	Expected &expected = c.expected[static_cast<size_t>(buffering)];
	std::optional<Input> input = named(inputs, value);
	std::optional<Output> output = named(outputs, value);
	unsigned long code;
	if (key == "args")
		set_once(c.args, arguments(value, where), key, where);
	else if (key == "in")
		set_once(c.in, unquote(value, where), key, where);
	else if (key == "late")
		set_once(c.late, unquote(value, where), key, where);
	else if (key == "stdin" && input)
		set_once(c.input, *input, key, where);
	else if (key == "stdout" && output)
		set_once(c.output, *output, key, where);
	else if (key == "out")
		set_once(expected.out, unquote(value, where), prefix + key,
		         where);
	else if (key == "err")
		set_once(expected.err, unquote(value, where), prefix + key,
		         where);
	else if (key == "rest")
		set_once(expected.rest, unquote(value, where), prefix + key,
		         where);
	else if (key == "pipe rest")
		set_once(expected.pipe_rest, unquote(value, where),
		         prefix + key, where);
	else if (key == "exit" && to_number(value, code) && code <= 255)
		set_once(expected.status, "exit " + std::to_string(code),
		         prefix + "exit or signal", where);
	else if (key == "signal" && names_signal(value))
		set_once(expected.status, "signal " + value,
		         prefix + "exit or signal", where);
	else if (key == "stdin")
		bad_case(where, "stdin takes dir, reset, nonblocking, "
		                "interrupted or flaky; without it, a file: " +
		                    quote(line));
	else if (key == "stdout")
		bad_case(where, "stdout takes full or gone; without it, a "
		                "file: " +
		                    quote(line));
	else if (key == "exit")
		bad_case(where,
		         "exit takes a status from 0 to 255: " + quote(line));
	else if (key == "signal")
		bad_case(where, "signal takes a signal's name without SIG, as "
		                "PIPE, or, for one that the runner has no name "
		                "for, its number: " +
		                    quote(line));
	else
		bad_case(where, "unknown field (the fields are listed at the "
		                "top of run_cases.cpp): " +
		                    quote(line));
}

// Refuses a case whose value named name, bytes, is more than channel, a pipe
// or the socket of an interrupted input, takes at once.
void
check_fits(const Case &c, Input channel, const char *name,
           const std::string &bytes)
{
	size_t taken = takes_at_once(channel, bytes);
	if (taken < bytes.size())
		bad_case(
		    c.where,
		    std::string(name) + " is more than " +
		        (channel == Input::pipe ? "a pipe" : "a socket") +
		        " takes at once: " + std::to_string(taken) + " of " +
		        std::to_string(bytes.size()) + " bytes; shorten it" +
		        (channel == Input::pipe
		             ? ", or give no pipe rest, which only such an "
		               "input keeps"
		             : ""));
}

// Says what is wrong with a case whose fields have all been read, if
// anything.
void
check_whole(const Case &c)
{
	Input input = c.input.value_or(Input::file);
	if (!c.expected[static_cast<size_t>(Buffering::standard)].status)
		bad_case(c.where, "the case has no exit or signal field");
	if (c.in && (input == Input::dir || input == Input::nonblocking))
		bad_case(c.where, "a case whose standard input is a "
		                  "directory or an empty pipe has no in");
	if (c.late && input != Input::interrupted)
		bad_case(c.where, "only an interrupted input has a late");
	bool pipe_rest = false;
	for (const Expected &expected : c.expected) {
		if (expected.rest && !keeps_rest(input))
			bad_case(c.where, "only a file or an interrupted input "
			                  "keeps a rest to compare");
		if (expected.out && !keeps_out(c.output.value_or(Output::file)))
			bad_case(c.where,
			         "a full or gone standard output keeps "
			         "no out to compare");
		pipe_rest = pipe_rest || expected.pipe_rest;
	}
	if (pipe_rest && c.input)
		bad_case(c.where, "only a case with no stdin runs through a "
		                  "pipe and has a pipe rest");
	// a pipe rest is compared when the pipe takes the whole input
	if (pipe_rest)
		check_fits(c, Input::pipe, "in", c.in.value_or(""));
	if (input == Input::interrupted) {
		check_fits(c, input, "in", c.in.value_or(""));
		check_fits(c, input, "late", c.late.value_or(""));
	}
}

std::vector<Case>
read_cases(const char *path)
{
	std::ifstream file(path);
	if (!file)
		die(std::string("cannot open ") + path);
	std::vector<Case> cases;
	Case next; // its where is empty until its first field
	std::string line;
	for (int number = 1; std::getline(file, line); number++) {
		std::string where =
		    std::string(path) + ":" + std::to_string(number);
		if (!line.empty() && line.back() == '\r')
			bad_case(where,
			         "a line ends in a carriage return: write "
			         "the case file with Unix line ends");
		if (line.empty()) {
			if (!next.where.empty()) {
				check_whole(next);
				cases.push_back(next);
				next = Case();
			}
			continue;
		}
		if (line[0] == '#') {
			if (!next.where.empty())
				bad_case(where, "a comment inside a case; a "
				                "blank line ends a case");
			continue;
		}
		if (next.where.empty())
			next.where = where;
		add_field(next, line, where);
	}
	if (file.bad())
		die(std::string("cannot read ") + path);
	if (!next.where.empty()) {
		check_whole(next);
		cases.push_back(next);
	}
	if (cases.empty())
		refuse(std::string(path) + ": no case in the file");
	return cases;
}

// What a case expects under buffering: the fields given for that buffering,
// and the plain ones for the rest.
Expected
expected_under(const Case &c, Buffering buffering)
{
	Expected expected = c.expected[static_cast<size_t>(buffering)];
	const Expected &plain =
	    c.expected[static_cast<size_t>(Buffering::standard)];
	for (auto field : {&Expected::out, &Expected::err, &Expected::rest,
	                   &Expected::pipe_rest, &Expected::status})
		if (!(expected.*field))
			expected.*field = plain.*field;
	return expected;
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

const char *
source_name(Input input)
{
	switch (input) {
	case Input::dir: return "a directory";
	case Input::reset: return "a socket";
	case Input::pipe: return "a pipe";
	case Input::nonblocking: return "an empty non-blocking pipe";
	case Input::interrupted: return "an interrupted socket";
	case Input::flaky: return "a flaky file";
	case Input::file: break;
	}
	return "a file";
}

// Runs a case with its input from source, and prints each field that
// differs from what the case expects; says whether none did.
bool
passes(const Case &c, char **command, Buffering buffering, Input source)
{
	// the command, then the case's arguments
	std::vector<std::string> args =
	    c.args.value_or(std::vector<std::string>());
	std::vector<char *> words;
	for (char **word = command; *word != nullptr; word++)
		words.push_back(*word);
	for (size_t i = 0; i < args.size(); i++)
		words.push_back(args[i].data());
	words.push_back(nullptr);

	Result got = run(words.data(), buffering, c.in.value_or(""), source,
	                 c.output.value_or(Output::file), c.late.value_or(""));
	Expected expected = expected_under(c, buffering);
	struct Field {
		const char *name;
		std::string expected, actual;
	};
	// Only some streams keep what was written, or left unread: see
	// Result.
	std::vector<Field> fields;
	if (got.out)
		fields.push_back({"out", expected.out.value_or(""), *got.out});
	fields.push_back({"err", expected.err.value_or(""), got.err});
	if (got.rest && source == Input::pipe)
		fields.push_back(
		    {"pipe rest", expected.pipe_rest.value_or(""), *got.rest});
	else if (got.rest)
		fields.push_back(
		    {"rest", expected.rest.value_or(""), *got.rest});
	fields.push_back({"status", expected.status.value_or(""), got.status});
	bool passed = true;
	for (const Field &f : fields) {
		if (f.expected == f.actual)
			continue;
		passed = false;
		std::printf("FAIL %s %s (input from %s, buffering %s)\n"
		            "  expected %s\n"
		            "  actual   %s%s\n",
		            c.where.c_str(), f.name, source_name(source),
		            buffering_name(buffering),
		            excerpt(f.expected, f.actual).c_str(),
		            excerpt(f.actual, f.expected).c_str(),
		            time_limit_note(f.actual).c_str());
	}
	return passed;
}

[[noreturn]] void
usage(const std::string &wrong = "")
{
	refuse((wrong.empty() ? "" : wrong + "; ") +
	       "usage: run_cases [--only pipe | --skip pipe] [--buffering "
	       "unbuffered|line] CASEFILE PROGRAM [ARG...]");
}

} // namespace

int
main(int argc, char **argv)
{
	hold_standard_fds();
	bool own_runs = true, pipe_runs = true;
	Buffering buffering = Buffering::standard;
	for (; argc > 2 && std::strncmp(argv[1], "--", 2) == 0;
	     argc -= 2, argv += 2) {
		std::string option = argv[1], value = argv[2];
		if (option == "--only" && value == "pipe")
			own_runs = false;
		else if (option == "--skip" && value == "pipe")
			pipe_runs = false;
		else if (option == "--buffering" &&
		         value == buffering_name(Buffering::unbuffered))
			buffering = Buffering::unbuffered;
		else if (option == "--buffering" &&
		         value == buffering_name(Buffering::line))
			buffering = Buffering::line;
		else if (option == "--only" || option == "--skip")
			usage(option.append(" takes pipe, not ").append(value));
		else if (option == "--buffering")
			usage(option.append(" takes unbuffered or line, not ")
			          .append(value));
		else
			usage("no option " + option);
	}
	if (!own_runs && !pipe_runs)
		refuse("--only pipe and --skip pipe together leave no run: "
		       "give one or the other");
	if (argc < 3)
		usage();
	char **command = argv + 2;
	unsigned long passed = 0, failed = 0;
	for (const Case &c : read_cases(argv[1])) {
		bool own_run = own_runs;
		bool pipe_run = pipe_runs && !c.input;
		if (!own_run && !pipe_run)
			continue;
		bool ok = true;
		if (own_run)
			ok = passes(c, command, buffering,
			            c.input.value_or(Input::file));
		if (pipe_run)
			ok = passes(c, command, buffering, Input::pipe) && ok;
		(ok ? passed : failed)++;
	}
	if (passed + failed == 0)
		refuse("nothing was checked: every case gives stdin, and "
		       "--only pipe keeps the runs through a pipe alone; drop "
		       "--only pipe, or add a case with no stdin");
	return summary(passed, failed);
}
