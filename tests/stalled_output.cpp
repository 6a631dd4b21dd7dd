// Runs hand_reader with a standard output that refuses writes for a while
// and then takes them again, as a terminal in non-blocking mode can: the
// program must report the write that failed, although its last write
// succeeds.
//
// Standard output is a non-blocking pipe, full until the program has read
// all of its input.  stdbuf makes standard input unbuffered and standard
// output line buffered, so that each read of input first writes out the
// echoes so far, as at a terminal, and those writes fail.
//
// usage: stalled_output STDBUF PROGRAM

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void
die(const char *what)
{
	std::fprintf(stderr, "stalled_output: %s: %s\n", what,
	             std::strerror(errno));
	std::exit(2);
}

void
make_pipe(int ends[2])
{
	if (pipe2(ends, O_CLOEXEC) != 0)
		die("cannot make a pipe");
}

// Reads what the pipe holds now, without waiting for more.
std::string
drain(int fd)
{
	std::string bytes;
	char chunk[4096];
	ssize_t n;
	while ((n = read(fd, chunk, sizeof chunk)) > 0)
		bytes.append(chunk, static_cast<size_t>(n));
	if (n < 0 && errno != EAGAIN)
		die("cannot read a pipe");
	return bytes;
}

} // namespace

int
main(int argc, char **argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: stalled_output STDBUF PROGRAM\n");
		return 2;
	}
	const std::string hand = "10h Jd Qs Kc Ah\n";
	int in[2], out[2], err[2];
	make_pipe(in);
	make_pipe(out);
	make_pipe(err);
	if (fcntl(out[0], F_SETFL, O_NONBLOCK) != 0 ||
	    fcntl(out[1], F_SETFL, O_NONBLOCK) != 0)
		die("cannot make a pipe non-blocking");
	while (write(out[1], "x", 1) == 1)
		;
	if (errno != EAGAIN)
		die("cannot fill a pipe");
	if (write(in[1], hand.data(), hand.size()) !=
	    static_cast<ssize_t>(hand.size()))
		die("cannot write to a pipe");

	pid_t pid = fork();
	if (pid < 0)
		die("cannot fork");
	if (pid == 0) {
		if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 ||
		    dup2(err[1], 2) < 0)
			_exit(127);
		alarm(10);
		execl(argv[1], argv[1], "-i0", "-oL", argv[2],
		      static_cast<char *>(nullptr));
		_exit(127);
	}
	close(out[1]);
	close(err[1]);

	// Unbuffered, the program reads a byte at a time, so once it has
	// read them all, it has tried to write the first echoes.
	int status, unread = 1;
	pid_t ended = 0;
	while (ended == 0 && unread > 0) {
		usleep(1000);
		if (ioctl(in[0], FIONREAD, &unread) != 0)
			die("cannot see what the program has read");
		ended = waitpid(pid, &status, WNOHANG);
	}
	drain(out[0]);
	close(in[1]);
	if (ended == 0)
		ended = waitpid(pid, &status, 0);
	if (ended != pid)
		die("cannot wait for the program");
	std::string said = drain(err[0]);
	const std::string expected =
	    "hand_reader: cannot write standard output: Input/output error\n";
	if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && said == expected) {
		std::printf("passed\n");
		return 0;
	}
	std::printf("FAIL a write that fails before the last one goes unseen\n"
	            "  expected exit 1 and: %s"
	            "  actual   %s %d and: %s\n",
	            expected.c_str(), WIFEXITED(status) ? "exit" : "signal",
	            WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
	            said.c_str());
	return 1;
}
