#include "harness.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes all of bytes, or as much as a reader takes before it goes away.
void
write_all(int fd, const std::string &bytes, const char *what)
{
	for (size_t done = 0; done < bytes.size();) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EPIPE)
			return;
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
	    "/hand_reader_test.XXXXXX";
	int fd = mkostemp(&name[0], O_CLOEXEC);
	if (fd < 0)
		die("cannot create a file in " + name);
	unlink(name.c_str());
	write_all(fd, bytes, "a temporary file");
	if (lseek(fd, 0, SEEK_SET) != 0)
		die("cannot rewind a temporary file");
	return fd;
}

// All that a temporary file holds.
std::string
read_back(int fd)
{
	if (lseek(fd, 0, SEEK_SET) != 0)
		die("cannot rewind a temporary file");
	return read_all(fd);
}

} // namespace

void
die(const std::string &what)
{
	std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name,
	             what.c_str(), std::strerror(errno));
	std::exit(2);
}

void
make_pipe(int ends[2])
{
	if (pipe2(ends, O_CLOEXEC) != 0)
		die("cannot make a pipe");
}

std::string
read_all(int fd)
{
	std::string bytes;
	char chunk[4096];
	ssize_t n;
	while ((n = read(fd, chunk, sizeof chunk)) > 0)
		bytes.append(chunk, static_cast<size_t>(n));
	if (n < 0 && errno != EAGAIN)
		die("cannot read back what the program left");
	return bytes;
}

std::string
status_of(int status)
{
	if (WIFEXITED(status))
		return "exit " + std::to_string(WEXITSTATUS(status));
	const char *name = sigabbrev_np(WTERMSIG(status));
	return std::string("signal ") +
	       (name != nullptr ? name : std::to_string(WTERMSIG(status)));
}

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

Result
run(char **command, const std::string &input, Input in, Output out)
{
	// The program stops reading after one hand, so the rest of a pipe's
	// input may meet a closed pipe: that is no error here.
	std::signal(SIGPIPE, SIG_IGN);

	int stdin_fd = -1, writer = -1; // writer: where the input goes
	int ends[2];
	switch (in) {
	case Input::file: stdin_fd = temp_file(input); break;
	case Input::pipe:
		make_pipe(ends);
		stdin_fd = ends[0];
		writer = ends[1];
		break;
	case Input::dir:
		stdin_fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (stdin_fd < 0)
			die("cannot open /");
		break;
	case Input::reset:
		// Closing a socket that still holds unread data resets its
		// peer: the program reads the input, and then its next read
		// fails.
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) !=
		    0)
			die("cannot make a socket pair");
		write_all(ends[1], "x", "a socket");
		stdin_fd = ends[1];
		writer = ends[0];
		break;
	}

	int stdout_fd = -1;
	switch (out) {
	case Output::file: stdout_fd = temp_file(""); break;
	case Output::full:
		stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
		if (stdout_fd < 0)
			die("cannot open /dev/full");
		break;
	case Output::gone:
		make_pipe(ends);
		close(ends[0]);
		stdout_fd = ends[1];
		break;
	}
	int stderr_fd = temp_file("");

	pid_t pid = fork();
	if (pid < 0)
		die("cannot fork");
	if (pid == 0) {
		// the program meets SIGPIPE as a shell starts it
		std::signal(SIGPIPE, SIG_DFL);
		if (dup2(stdin_fd, 0) < 0 || dup2(stdout_fd, 1) < 0 ||
		    dup2(stderr_fd, 2) < 0)
			_exit(127);
		alarm(10);
		execvp(command[0], command);
		_exit(127);
	}
	if (writer >= 0) {
		// Written while the program reads, so that no input is too
		// large for a pipe.  With the program's end closed here, what
		// it leaves unread meets a closed pipe once it has gone.
		close(stdin_fd);
		write_all(writer, input, "the program's input");
		close(writer);
	}
	int status;
	if (waitpid(pid, &status, 0) != pid)
		die("cannot wait for the program");

	Result result;
	result.status = status_of(status);
	if (out == Output::file)
		result.out = read_back(stdout_fd);
	result.err = read_back(stderr_fd);
	if (in == Input::file) // the program shared this offset
		result.rest = read_all(stdin_fd);
	if (writer < 0)
		close(stdin_fd);
	close(stdout_fd);
	close(stderr_fd);
	return result;
}
