// Runs hand_reader on each case of a case file and compares, byte for byte,
// what it writes, what it leaves unread and how it exits.
//
// usage: run_cases CASEFILE PROGRAM [ARG...]
//
// PROGRAM and its arguments are the command to run: hand_reader itself, or a
// checker that runs it, as in "run_cases cases.test valgrind -q hand_reader".
//
// A case is a block of lines, one field each; blank lines separate cases and
// the comment lines (#) before a case say what it checks.  Fields:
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
	std::string where; // file:line, and what the case checks
	std::string in, out, err, rest;
	std::string stdin_kind = "file"; // file, dir or reset
	bool stdout_full = false;
	int exit_status = -1;
};

struct Result {
	std::string out, err, rest, status;
};

[[noreturn]] void
die(const std::string &what)
{
	std::fprintf(stderr, "run_cases: %s: %s\n", what.c_str(), std::strerror(errno));
	std::exit(2);
}

[[noreturn]] void
bad_case(const std::string &where, const std::string &what)
{
	std::fprintf(stderr, "run_cases: %s: %s\n", where.c_str(), what.c_str());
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

// The escapes of case strings besides \xHH: the letter after the backslash,
// and the byte it stands for.
struct Escape {
	char letter, byte;
};
const Escape escapes[] = {{'n', '\n'}, {'t', '\t'}, {'v', '\v'},  {'f', '\f'},
                          {'r', '\r'}, {'0', '\0'}, {'\\', '\\'}, {'"', '"'}};

template <typename Match>
const Escape *
find_escape(Match match)
{
	for (const Escape &e : escapes)
		if (match(e))
			return &e;
	return nullptr;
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
			const Escape *e =
			    find_escape([&](const Escape &x) { return x.letter == text[i]; });
			if (e != nullptr) {
				piece += e->byte;
				continue;
			}
			int hi =
			    text[i] == 'x' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
			int lo = hi >= 0 ? hex_digit(text[i + 2]) : -1;
			if (lo < 0)
				bad_case(where, std::string("unknown escape \\") + text[i]);
			piece += static_cast<char>(hi * 16 + lo);
			i += 2;
		}
		if (i++ == text.size())
			bad_case(where, "a string has no closing quote");
		size_t times = 1;
		if (i < text.size() && text[i] == '*') {
			size_t digits = text.find_first_not_of("0123456789", ++i);
			if (digits == i)
				bad_case(where, "* takes a count");
			times = std::stoul(text.substr(i, digits - i));
			i = digits == std::string::npos ? text.size() : digits;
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
		const Escape *e = find_escape([&](const Escape &x) { return x.byte == c; });
		if (e != nullptr) {
			text += '\\';
			text += e->letter;
		} else if (c >= ' ' && c <= '~') {
			text += c;
		} else {
			const char *hex = "0123456789abcdef";
			auto byte = static_cast<unsigned char>(c);
			text += "\\x";
			text += hex[byte / 16];
			text += hex[byte % 16];
		}
	}
	return text + "\"";
}

std::vector<Case>
read_cases(const char *path)
{
	std::ifstream file(path);
	if (!file)
		die(std::string("cannot open ") + path);
	std::vector<Case> cases;
	Case next;
	bool in_case = false;
	std::string about, line;
	bool after_comment = false;
	for (int number = 1; std::getline(file, line); number++) {
		if (line.empty()) {
			if (in_case)
				cases.push_back(next);
			next = Case();
			in_case = after_comment = false;
			continue;
		}
		// A comment names the cases after it, up to the next comment.
		if (line[0] == '#') {
			if (!after_comment)
				about = line.substr(1);
			after_comment = true;
			continue;
		}
		after_comment = false;
		std::string where = std::string(path) + ":" + std::to_string(number);
		if (!in_case) {
			next.where = where;
			next.where += ":" + about;
		}
		in_case = true;
		size_t space = line.find(' ');
		std::string key = line.substr(0, space);
		std::string value = space == std::string::npos ? "" : line.substr(space + 1);
		if (key == "in")
			next.in = unquote(value, where);
		else if (key == "out")
			next.out = unquote(value, where);
		else if (key == "err")
			next.err = unquote(value, where);
		else if (key == "rest")
			next.rest = unquote(value, where);
		else if (key == "stdin" && (value == "dir" || value == "reset"))
			next.stdin_kind = value;
		else if (key == "stdout" && value == "full")
			next.stdout_full = true;
		else if (key == "exit" && !value.empty() &&
		         value.find_first_not_of("0123456789") == std::string::npos)
			next.exit_status = std::stoi(value);
		else
			bad_case(where, "unknown field: " + line);
	}
	if (in_case)
		cases.push_back(next);
	for (const Case &c : cases)
		if (c.exit_status < 0)
			bad_case(c.where, "the case has no exit field");
	return cases;
}

// An unlinked temporary file, open for reading and writing.
int
temp_file(const std::string &bytes)
{
	const char *dir = std::getenv("TMPDIR");
	std::string name =
	    std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/run_cases.XXXXXX";
	std::vector<char> path(name.begin(), name.end());
	path.push_back('\0');
	int fd = mkstemp(path.data());
	if (fd < 0)
		die("cannot create a file in " + name);
	unlink(path.data());
	if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
	    lseek(fd, 0, SEEK_SET) != 0)
		die("cannot write a temporary file");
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
		int fd = open("/", O_RDONLY | O_DIRECTORY);
		if (fd < 0)
			die("cannot open /");
		return fd;
	}
	int ends[2];
	if (c.stdin_kind == "reset") {
		// Closing a socket that still holds unread data resets its peer:
		// the program reads "in", and then its next read fails.
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
			die("cannot make a socket pair");
		if (write(ends[0], c.in.data(), c.in.size()) != static_cast<ssize_t>(c.in.size()) ||
		    write(ends[1], "x", 1) != 1)
			die("cannot write to a socket");
		close(ends[0]);
		return ends[1];
	}
	if (!through_pipe)
		return temp_file(c.in);
	if (c.in.size() > 60000) // more than a pipe holds, and the write would block
		bad_case(c.where, "input too large to be written to a pipe at once");
	if (pipe(ends) != 0)
		die("cannot make a pipe");
	if (write(ends[1], c.in.data(), c.in.size()) != static_cast<ssize_t>(c.in.size()))
		die("cannot write to a pipe");
	close(ends[1]);
	return ends[0];
}

Result
run(char **command, const Case &c, bool through_pipe)
{
	int in = standard_input(c, through_pipe);
	int out = c.stdout_full ? open("/dev/full", O_WRONLY) : temp_file("");
	int err = temp_file("");
	if (out < 0)
		die("cannot open /dev/full");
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
		result.status = "killed by signal " + std::to_string(WTERMSIG(status));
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

// A long quoted string cut down to the stretch where it first differs from
// the other one, with its length in bytes.
std::string
excerpt(const std::string &text, const std::string &other, size_t bytes)
{
	const size_t wide = 160;
	if (text.size() <= wide)
		return text;
	size_t differs = 0;
	while (differs < text.size() && differs < other.size() && text[differs] == other[differs])
		differs++;
	size_t from = differs > wide / 2 ? differs - wide / 2 : 0;
	return (from > 0 ? "..." : "") + text.substr(from, wide) +
	       (from + wide < text.size() ? "..." : "") + " (" + std::to_string(bytes) + " bytes)";
}

// Prints the differences between what a case expects and what a run gave.
bool
check(const Case &c, const Result &got, const char *how)
{
	const struct {
		const char *name;
		std::string expected, actual;
	} fields[] = {
	    {"out", c.out, got.out},
	    {"err", c.err, got.err},
	    {"rest", c.rest, got.rest},
	    {"exit", std::to_string(c.exit_status), got.status},
	};
	bool passed = true;
	for (const auto &f : fields) {
		if (f.expected == f.actual)
			continue;
		if (passed)
			std::printf("FAIL %s (input from %s)\n", c.where.c_str(), how);
		passed = false;
		std::string expected = f.expected, actual = f.actual;
		if (f.name != std::string("exit")) {
			expected = quote(f.expected);
			actual = quote(f.actual);
			std::string shown = excerpt(expected, actual, f.expected.size());
			actual = excerpt(actual, expected, f.actual.size());
			expected = shown;
		}
		std::printf("  %-4s expected %s\n       actual   %s\n", f.name, expected.c_str(),
		            actual.c_str());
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
	if (argc < 3) {
		std::fprintf(stderr, "usage: run_cases CASEFILE PROGRAM [ARG...]\n");
		return 2;
	}
	int passed = 0, failed = 0;
	char **command = argv + 2;
	for (const Case &c : read_cases(argv[1])) {
		bool ok = check(c, run(command, c, false), source_name(c.stdin_kind));
		if (ok && c.stdin_kind == "file") {
			Case piped = c;
			piped.rest.clear(); // a pipe keeps no unread input to look at
			ok = check(piped, run(command, piped, true), "a pipe");
		}
		(ok ? passed : failed)++;
	}
	std::printf("%d passed, %d failed\n", passed, failed);
	return failed == 0 && passed > 0 ? 0 : 1;
}
