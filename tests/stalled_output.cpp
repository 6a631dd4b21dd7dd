// Runs hand_reader with a standard output that refuses writes, as a terminal
// in non-blocking mode can, and checks that each failure is reported with its
// own reason:
//  - a write that fails while a read flushes standard output, although the
//    output is taken again before the last write, is reported with the
//    write's reason;
//  - when a read fails in the same read that a write failed in, the read is
//    reported with its reason, and the write with none it could borrow.
//
// Standard output is a non-blocking pipe, full until the program has read
// its input.  stdbuf makes standard input unbuffered and standard output line
// buffered, so that each read of input first writes out the echoes so far, as
// at a terminal, and those writes fail.
//
// usage: stalled_output STDBUF PROGRAM

#include "harness.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

char **command; // stdbuf, then the program

void
write_all(int fd, const std::string &bytes)
{
	if (write(fd, bytes.data(), bytes.size()) !=
	    static_cast<ssize_t>(bytes.size()))
		die("cannot write the program's input");
}

struct Started {
	pid_t pid;
	int out; // the reading end of the program's standard output
	int err; // and of its standard error
};

// Starts the program with standard input in and a full standard output.
Started
start(int in)
{
	int out[2], err[2];
	make_pipe(out);
	make_pipe(err);
	if (fcntl(out[0], F_SETFL, O_NONBLOCK) != 0 ||
	    fcntl(out[1], F_SETFL, O_NONBLOCK) != 0)
		die("cannot make a pipe non-blocking");
	while (write(out[1], "x", 1) == 1)
		;
	if (errno != EAGAIN)
		die("cannot fill a pipe");

	pid_t pid = fork();
	if (pid < 0)
		die("cannot fork");
	if (pid == 0) {
		if (dup2(in, 0) < 0 || dup2(out[1], 1) < 0 ||
		    dup2(err[1], 2) < 0)
			_exit(127);
		alarm(10);
		execl(command[0], command[0], "-i0", "-oL", command[1],
		      static_cast<char *>(nullptr));
		_exit(127);
	}
	close(out[1]);
	close(err[1]);
	return {pid, out[0], err[0]};
}

// Says whether the program has ended, and leaves it to be waited for.
bool
has_ended(pid_t pid)
{
	siginfo_t info{};
	if (waitid(P_PID, static_cast<id_t>(pid), &info,
	           WEXITED | WNOHANG | WNOWAIT) != 0)
		die("cannot see whether the program has ended");
	return info.si_pid == pid;
}

// Waits for the program to end and compares its exit status and standard
// error with what is expected.
bool
ends_with(const Started &program, const char *what, const std::string &expected)
{
	int status;
	if (waitpid(program.pid, &status, 0) != program.pid)
		die("cannot wait for the program");
	std::string said = read_all(program.err);
	close(program.out);
	close(program.err);
	if (status_of(status) == "exit 1" && said == expected)
		return true;
	std::printf("FAIL %s\n"
	            "  expected exit 1 and %s\n"
	            "  actual   %s and %s\n",
	            what, quote(expected).c_str(), status_of(status).c_str(),
	            quote(said).c_str());
	return false;
}

// The output is taken again once the program has read the whole hand, so
// that only the writes made while it read fail.
bool
write_fails_then_succeeds()
{
	int in[2];
	make_pipe(in);
	write_all(in[1], "10h Jd Qs Kc Ah\n");
	Started program = start(in[0]);
	// Unbuffered, the program reads a byte at a time, so once it has
	// read them all, it has tried to write the first echoes.
	int unread = 1;
	while (unread > 0 && !has_ended(program.pid)) {
		usleep(1000);
		if (ioctl(in[0], FIONREAD, &unread) != 0)
			die("cannot see what the program has read");
	}
	read_all(program.out);
	close(in[0]);
	close(in[1]);
	return ends_with(program, "a write that fails before the last one",
	                 "hand_reader: cannot write standard output: "
	                 "Resource temporarily unavailable\n");
}

// Standard input is a socket that fails after "10h Jd": the read of the
// second card first tries to write the first, and then fails itself.
bool
read_and_write_fail_together()
{
	int ends[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
		die("cannot make a socket pair");
	// Closing a socket that still holds unread data resets its peer.
	write_all(ends[0], "10h Jd");
	write_all(ends[1], "x");
	close(ends[0]);
	Started program = start(ends[1]);
	close(ends[1]);
	return ends_with(program, "a read and a write that fail in one read",
	                 "hand_reader: cannot read standard input: "
	                 "Connection reset by peer\n"
	                 "hand_reader: cannot write standard output: "
	                 "Input/output error\n");
}

} // namespace

int
main(int argc, char **argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: stalled_output STDBUF PROGRAM\n");
		return 2;
	}
	command = argv + 1;
	int failed = !write_fails_then_succeeds();
	failed += !read_and_write_fail_together();
	std::printf("%d passed, %d failed\n", 2 - failed, failed);
	return failed == 0 ? 0 : 1;
}
