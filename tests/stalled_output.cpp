// Tests that a write which fails while hand_reader reads is reported, even
// when the last write succeeds.  Standard output is a full non-blocking pipe,
// so that writes fail with EAGAIN.  Once the program has taken all of its
// input, and before that input ends or fails, the pipe's reader empties it
// or goes away.  A case file cannot say this: it cannot act while the
// program runs.
//
// Whether the program writes while it reads depends on its C library (see
// Library in harness.hpp).  A glibc program runs under stdbuf -i0 -oL, as at
// a terminal; a musl program runs with the buffering that musl chooses.  Each
// scenario gives, for each library, the exit status and the lines on
// standard error.  A line gives the reason of the first write that failed,
// even when a later write fails for another.  When the read of the same card
// then fails too, the write's reason is lost, and the line says that the
// reason is not known.
//
// Each check prints "ok   CHECK, WHAT" or "FAIL CHECK, WHAT", where CHECK is
// status or err; a FAIL line is followed by both values.
//
// usage: stalled_output --libc glibc|musl PROGRAM

#include "harness.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

char **command; // the program

unsigned long passed = 0, failed = 0; // checks

// What the reader of standard output does once the program has read all
// that its input holds.
enum class Reader {
	takes_all, // empties the pipe once, which leaves room for all the
	           // echoes, and reads no more
	goes,      // goes away, where the program ignores SIGPIPE
};

// How the program ends, and what it says on standard error.
struct Outcome {
	const char *status;
	std::string err;
};

struct Scenario {
	const char *what;
	Input source; // a pipe, closed once read, or a socket, reset once read
	Reader reader;
	const char *input;
	Outcome glibc, musl; // what each library's program does
};

// Runs the program on a scenario's input, and checks that it ended and
// reported as the scenario expects.
void
play(const Scenario &scenario, Library library)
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
	pid_t pid = start(command,
	                  library == Library::glibc ? Buffering::line
	                                            : Buffering::standard,
	                  streams);
	close(out[1]);
	close(err[1]);
	// Once it waits for more than the input holds, the program has read
	// all the cards, and a glibc program, whose unbuffered input it reads
	// a byte at a time, has tried to write the echoes of all but the last.
	wait_for_read(pid, in[0]);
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
	const Outcome &expected =
	    library == Library::glibc ? scenario.glibc : scenario.musl;
	struct Check {
		const char *name;
		std::string expected, actual;
	};
	const Check checks[] = {
	    {"status", expected.status, got.status},
	    {"err", quote(expected.err), quote(got.err)},
	};
	for (const Check &check : checks) {
		if (check.expected == check.actual) {
			passed++;
			std::printf("ok   %s, %s\n", check.name, scenario.what);
			continue;
		}
		failed++;
		std::printf("FAIL %s, %s\n"
		            "  expected %s\n"
		            "  actual   %s%s\n",
		            check.name, scenario.what, check.expected.c_str(),
		            check.actual.c_str(),
		            time_limit_note(check.actual).c_str());
	}
}

} // namespace

int
main(int argc, char **argv)
{
	hold_standard_fds();
	Library library = library_option(argc, argv);
	command = argv + 3;
	if (library == Library::glibc)
		std::printf("with glibc, under stdbuf -i0 -oL\n");
	else
		std::printf("with musl, buffered as it chooses\n");
	const char *eagain = "hand_reader: cannot write standard output: "
	                     "Resource temporarily unavailable\n";
	const char *reset = "hand_reader: cannot read standard input: "
	                    "Connection reset by peer\n";
	const Scenario scenarios[] = {
	    {"a full output, emptied before the input ends",
	     Input::pipe,
	     Reader::takes_all,
	     "10h Jd Qs Kc Ah\n",
	     {"exit 1", eagain},
	     {"exit 0", ""}},
	    // and with glibc, the last write, at the end, fails with EPIPE
	    {"a full output, whose reader goes before the input ends",
	     Input::pipe,
	     Reader::goes,
	     "10h Jd Qs Kc Ah\n",
	     {"exit 1", eagain},
	     {"exit 1",
	      "hand_reader: cannot write standard output: Broken pipe\n"}},
	    // with glibc, the read of the second card writes the first echo,
	    // then fails
	    {"a full output, emptied before the input is reset",
	     Input::reset,
	     Reader::takes_all,
	     "10h Jd",
	     {"exit 1", std::string(reset) +
	                    "hand_reader: cannot write standard output: "
	                    "the reason is not known\n"},
	     {"exit 1", reset}},
	};
	for (const Scenario &scenario : scenarios)
		play(scenario, library);
	return summary(passed, failed);
}
