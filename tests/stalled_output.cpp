// Runs hand_reader as at a terminal, so that each read first writes out the
// echoes so far, with a standard output that refuses those writes while the
// program reads its input, and takes the ones after: a write that failed must
// be reported although the last one succeeds.
//  - When the reads go well, the write is reported with its own reason.
//  - When the read in which the write failed fails as well, the write's
//    reason is not known, and it is reported as an input/output error.
//
// Standard output is a full non-blocking pipe, emptied once the program has
// read all that its input holds, and before that input ends or fails.  A
// case file cannot say this, since it waits on the program.
//
// usage: stalled_output PROGRAM

#include "harness.hpp"

#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

char **command; // the program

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

// Runs the program on input, which it reads from its end of a pipe or
// socket, program_end, and the driver writes to driver_end; closing
// driver_end ends the input.  Says whether the program reported expected.
bool
passes(const char *what, int program_end, int driver_end,
       const std::string &input, const std::string &expected)
{
	int out[2], err[2];
	make_full_pipe(out);
	make_pipe(err);
	write_all(driver_end, input, "the program's input");
	pid_t pid =
	    start(command, Buffering::line, {program_end, out[1], err[1]});
	close(out[1]);
	close(err[1]);
	// With its input unbuffered, the program reads a byte at a time, so
	// once it has read all the input, it has tried to write the echoes of
	// all but the last card, and waits for more.
	int unread = 1;
	while (unread > 0 && !has_ended(pid)) {
		usleep(1000);
		if (ioctl(program_end, FIONREAD, &unread) != 0)
			die("cannot see what the program has read");
	}
	read_all(out[0]);
	close(driver_end);
	close(program_end);
	std::string said = read_all(err[0]);
	std::string status = wait_for(pid);
	check_ran(status, said);
	close(out[0]);
	close(err[0]);
	if (status == "exit 1" && said == expected)
		return true;
	std::printf("FAIL %s\n"
	            "  expected exit 1 and %s\n"
	            "  actual   %s and %s\n",
	            what, quote(expected).c_str(), status.c_str(),
	            quote(said).c_str());
	return false;
}

} // namespace

int
main(int argc, char **argv)
{
	if (argc != 2)
		refuse("usage: stalled_output PROGRAM");
	command = argv + 1;

	int pipe_ends[2];
	make_pipe(pipe_ends);
	int failed = !passes("a write that fails in a read that goes well",
	                     pipe_ends[0], pipe_ends[1], "10h Jd Qs Kc Ah\n",
	                     "hand_reader: cannot write standard output: "
	                     "Resource temporarily unavailable\n");

	// The read of the second card writes the first echo, and then fails.
	int socket_ends[2];
	make_reset_socket(socket_ends);
	failed += !passes("a write that fails in a read that fails",
	                  socket_ends[1], socket_ends[0], "10h Jd",
	                  "hand_reader: cannot read standard input: "
	                  "Connection reset by peer\n"
	                  "hand_reader: cannot write standard output: "
	                  "Input/output error\n");

	std::printf("%d passed, %d failed\n", 2 - failed, failed);
	return failed == 0 ? 0 : 1;
}
