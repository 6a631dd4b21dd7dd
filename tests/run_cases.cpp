// Runs hand_reader on each case of a case file and compares, byte for byte,
// what it writes, what it leaves unread and how it exits.
//
// usage: run_cases [--only file|pipe] CASEFILE PROGRAM [ARG...]
//
// PROGRAM and its arguments are the command to run: hand_reader itself, or a
// command that runs it, as in "run_cases cases.test valgrind -q hand_reader".
// Each case is run with its input in a regular file, and again through a
// pipe; --only keeps one of the two.
//
// A case is a block of lines, one field each; blank lines separate cases, and
// comment lines (#) right before a case say what it checks.  Fields:
//   in "..."      standard input; the program reads it from a regular file
//                 and then from a pipe, and both runs must match
//   stdin dir     standard input is a directory instead
//   stdin reset   "in" comes through a socket that then fails with a reset
//   stdout full   standard output is /dev/full
//   out "..."     expected standard output
//   err "..."     expected standard error (default: nothing)
//   rest "..."    expected unread input, when "in" is a file (default: none)
//   exit N        expected exit status
// Strings are in double quotes with the escapes \n \t \v \f \r \0 \\ \" and
// \xHH, and "..."*N repeats one N times; the runner prints bytes the same way.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
	std::string where; // file:line, and the case's own comment
	std::string in, out, err, rest;
	std::string stdin_kind = "file"; // file, dir or reset
	bool stdout_full = false;
	int exit_status = -1;
};

struct Result {
	std::string out, err, rest;
	std::string status; // the exit status, or the signal that ended it
};

// The escapes of case strings besides \xHH: each letter after a backslash
// stands for the byte at the same place in escaped_bytes.
constexpr std::string_view escape_letters = "ntvfr0\\\"";
constexpr std::string_view escaped_bytes("\n\t\v\f\r\0\\\"", 8);

[[noreturn]] void
die(const std::string &what)
{
	std::fprintf(stderr, "run_cases: %s: %s\n", what.c_str(),
	             std::strerror(errno));
	std::exit(2);
}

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

// Bytes written the way the case file writes them.
std::string
quote(const std::string &bytes)
{
	std::string text = "\"";
	for (char c : bytes) {
		size_t escape = escaped_bytes.find(c);
		if (escape != std::string_view::npos) {
			text += '\\';
			text += escape_letters[escape];
		} else if (c >= ' ' && c <= '~') {
			text += c;
		} else {
			char hex[5];
			std::snprintf(hex, sizeof hex, "\\x%02x",
			              static_cast<unsigned char>(c));
			text += hex;
		}
	}
	return text + "\"";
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
	else if (key == "stdin" && (value == "dir" || value == "reset"))
		c.stdin_kind = value;
	else if (key == "stdout" && value == "full")
		c.stdout_full = true;
	else if (key == "exit" && !value.empty() &&
	         value.find_first_not_of("0123456789") == std::string::npos)
		c.exit_status = std::stoi(value);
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
	std::string comment; // the first line of the comment just read
	bool in_case = false;
	std::string line;
	for (int number = 1; std::getline(file, line); number++) {
		if (line.empty()) {
			if (in_case)
				cases.push_back(next);
			next = Case();
			in_case = false;
			comment.clear();
		} else if (line[0] == '#') {
			if (comment.empty())
				comment = line.substr(1);
		} else {
			std::string where =
			    std::string(path) + ":" + std::to_string(number);
			if (!in_case) {
				next.where = where;
				if (!comment.empty())
					next.where += ":" + comment;
			}
			in_case = true;
			add_field(next, line, where);
		}
	}
	if (file.bad())
		die(std::string("cannot read ") + path);
	if (in_case)
		cases.push_back(next);
	for (const Case &c : cases)
		if (c.exit_status < 0)
			bad_case(c.where, "the case has no exit field");
	return cases;
}

void
write_all(int fd, const std::string &bytes, const char *what)
{
	for (size_t done = 0; done < bytes.size();) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0)
			die(std::string("cannot write to ") + what);
		done += static_cast<size_t>(n);
	}
}

// An unlinked temporary file holding bytes, open for reading and writing at
// its start.
int
temp_file(const std::string &bytes)
{
	const char *dir = std::getenv("TMPDIR");
	std::string name =
	    std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
	    "/run_cases.XXXXXX";
	int fd = mkostemp(&name[0], O_CLOEXEC);
	if (fd < 0)
		die("cannot create a file in " + name);
	unlink(name.c_str());
	write_all(fd, bytes, "a temporary file");
	if (lseek(fd, 0, SEEK_SET) != 0)
		die("cannot rewind a temporary file");
	return fd;
}

std::string
read_all(int fd)
{
	std::string bytes;
	char chunk[4096];
	ssize_t n;
	while ((n = read(fd, chunk, sizeof chunk)) > 0)
		bytes.append(chunk, static_cast<size_t>(n));
	if (n < 0)
		die("cannot read back what the program wrote");
	return bytes;
}

// Standard input for one run, as a file descriptor the child takes over.
int
standard_input(const Case &c, bool through_pipe)
{
	if (c.stdin_kind == "dir") {
		int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			die("cannot open /");
		return fd;
	}
	int ends[2];
	if (c.stdin_kind == "reset") {
		// Closing a socket that still holds unread data resets its
		// peer: the program reads "in", and then its next read fails.
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) !=
		    0)
			die("cannot make a socket pair");
		write_all(ends[0], c.in, "a socket");
		write_all(ends[1], "x", "a socket");
		close(ends[0]);
		return ends[1];
	}
	if (!through_pipe)
		return temp_file(c.in);
	if (c.in.size() >
	    60000) // more than a pipe holds: the write would block
		bad_case(c.where, "input too large to be written to a pipe");
	if (pipe2(ends, O_CLOEXEC) != 0)
		die("cannot make a pipe");
	write_all(ends[1], c.in, "a pipe");
	close(ends[1]);
	return ends[0];
}

Result
run(char **command, const Case &c, bool through_pipe)
{
	int in = standard_input(c, through_pipe);
	int out = c.stdout_full ? open("/dev/full", O_WRONLY | O_CLOEXEC)
	                        : temp_file("");
	if (out < 0)
		die("cannot open /dev/full");
	int err = temp_file("");
	pid_t pid = fork();
	if (pid < 0)
		die("cannot fork");
	if (pid == 0) {
		if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
			_exit(127);
		alarm(10); // a program that hangs is killed, and the case fails
		execvp(command[0], command);
		_exit(127);
	}
	int status;
	if (waitpid(pid, &status, 0) != pid)
		die("cannot wait for the program");
	Result result;
	if (WIFEXITED(status))
		result.status = std::to_string(WEXITSTATUS(status));
	else
		result.status =
		    "killed by signal " + std::to_string(WTERMSIG(status));
	if (!c.stdout_full && lseek(out, 0, SEEK_SET) == 0)
		result.out = read_all(out);
	if (lseek(err, 0, SEEK_SET) == 0)
		result.err = read_all(err);
	if (c.stdin_kind == "file" && !through_pipe)
		result.rest = read_all(in); // the program shared this offset
	close(in);
	close(out);
	close(err);
	return result;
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
	std::string status = std::to_string(c.exit_status);
	if (got.status != status) {
		fail();
		std::printf("  exit expected %s\n       actual   %s\n",
		            status.c_str(), got.status.c_str());
	}
	return passed;
}

const char *
source_name(const std::string &stdin_kind)
{
	if (stdin_kind == "dir")
		return "a directory";
	return stdin_kind == "reset" ? "a socket" : "a file";
}

} // namespace

int
main(int argc, char **argv)
{
	std::string only;
	if (argc > 2 && std::strcmp(argv[1], "--only") == 0) {
		only = argv[2];
		argv += 2;
		argc -= 2;
	}
	if (argc < 3 || (only != "" && only != "file" && only != "pipe")) {
		std::fprintf(stderr, "usage: run_cases [--only file|pipe] "
		                     "CASEFILE PROGRAM [ARG...]\n");
		return 2;
	}
	int passed = 0, failed = 0;
	char **command = argv + 2;
	for (const Case &c : read_cases(argv[1])) {
		bool from_file = only != "pipe";
		bool from_pipe = only != "file" && c.stdin_kind == "file";
		if (!from_file && !from_pipe)
			continue;
		bool ok = true;
		if (from_file)
			ok = check(c, run(command, c, false),
			           source_name(c.stdin_kind));
		if (from_pipe) {
			Case piped = c;
			piped.rest.clear(); // a pipe keeps no unread input
			ok =
			    check(piped, run(command, piped, true), "a pipe") &&
			    ok;
		}
		(ok ? passed : failed)++;
	}
	std::printf("%d passed, %d failed\n", passed, failed);
	return failed == 0 && passed > 0 ? 0 : 1;
}
