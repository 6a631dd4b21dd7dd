// Runs hand_reader as at a terminal, so that each read first writes out the
// echoes so far, with a standard output that refuses those writes while the
// program reads its input, and takes the ones after: a write that failed must
// be reported although the last one succeeds.
//  - When the reads go well, the write is reported with its own reason.
//  - When a later write fails for another reason, the first is reported.
//  - When reading the card in which the write failed then fails too, the
//    write's reason is not known, and it is reported as an input/output
//    error.
//
// Standard output is a full non-blocking pipe, emptied (or closed) once the
// program has read all that its input holds, and before that input ends or
// fails.  A case file cannot say this, since it waits on the program.
//
// usage: stalled_output PROGRAM

#include "harness.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

char **command; // the program

// What the reader of standard output does once the program has read all
// that its input holds.
enum class Reader {
	takes_all, // takes all that the pipe holds, and then what comes
	goes,      // goes away, where the program ignores SIGPIPE
};

struct Scenario {
	const char *what;
	Input source; // a pipe, closed once read, or a socket, reset once read
	Reader reader;
	const char *input, *expected;
};

// Runs the program on a scenario's input, and says whether it reported
// what the scenario expects.
bool
passes(const Scenario &scenario)
{
	int in[2], out[2], err[2];
	if (scenario.source == Input::reset)
		make_reset_socket(in);
	else
		make_pipe(in);
	make_full_pipe(out);
	make_pipe(err);
	write_all(in[1], scenario.input, "the program's input");
	Streams streams{in[0], out[1], err[1]};
	streams.ignores_sigpipe = scenario.reader == Reader::goes;
	pid_t pid = start(command, Buffering::line, streams);
	close(out[1]);
	close(err[1]);
	// With its input unbuffered, the program reads a byte at a time, so
	// once it waits for more than the input holds, it has tried to write
	// the echoes of all but the last card.
	wait_for_read(pid);
	if (scenario.reader == Reader::goes)
		close(out[0]);
	else
		read_all(out[0]);
	close(in[1]); // the end of the input, or its reset
	close(in[0]);
	Result got;
	got.err = read_all(err[0]);
	got.status = wait_for(pid);
	check_ran(got);
	if (scenario.reader == Reader::takes_all)
		close(out[0]);
	close(err[0]);
	if (got.status == "exit 1" && got.err == scenario.expected)
		return true;
	std::printf("FAIL %s\n"
	            "  expected exit 1 and %s\n"
	            "  actual   %s and %s\n",
	            scenario.what, quote(scenario.expected).c_str(),
	            got.status.c_str(), quote(got.err).c_str());
	return false;
}

} // namespace

int
main(int argc, char **argv)
{
	if (argc != 2)
		refuse("usage: stalled_output PROGRAM");
	command = argv + 1;
	const Scenario scenarios[] = {
	    {"a write that fails in a read that goes well", Input::pipe,
	     Reader::takes_all, "10h Jd Qs Kc Ah\n",
	     "hand_reader: cannot write standard output: Resource temporarily "
	     "unavailable\n"},
	    // and the last write, at the end, fails with EPIPE
	    {"a write that fails, then one that fails for another reason",
	     Input::pipe, Reader::goes, "10h Jd Qs Kc Ah\n",
	     "hand_reader: cannot write standard output: Resource temporarily "
	     "unavailable\n"},
	    // the read of the second card writes the first echo, then fails
	    {"a write that fails in a read that fails", Input::reset,
	     Reader::takes_all, "10h Jd",
	     "hand_reader: cannot read standard input: Connection reset by "
	     "peer\nhand_reader: cannot write standard output: Input/output "
	     "error\n"},
	};
	unsigned long passed = 0, failed = 0;
	for (const Scenario &scenario : scenarios)
		(passes(scenario) ? passed : failed)++;
	return summary(passed, failed);
}
