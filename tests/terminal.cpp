// Runs hand_reader at a terminal (a pseudo-terminal) and types a hand into it
// a line at a time, as a user does: each echo must show while the user types
// on, the program must wait in a read after the fifth card, showing nothing
// more, and Ctrl-D must end it.
//
// usage: terminal PROGRAM

#include "harness.hpp"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

char **command; // the program
unsigned long checks = 0, failures = 0;

struct Session {
	int master;
	std::string name; // of the program's end, the terminal's device
	pid_t pid;
	std::string screen; // all the terminal has shown so far
};

// What the test writes to the terminal where the program would write: once
// it shows, all that the program wrote before it has shown.
constexpr char mark[] = "<mark>";

// Starts the program at a new terminal, in a session of its own.
Session
open_session()
{
	int master = posix_openpt(O_RDWR | O_NOCTTY);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
	    fcntl(master, F_SETFD, FD_CLOEXEC) != 0)
		die("cannot open a pseudo-terminal");
	const char *name = ptsname(master);
	int terminal =
	    name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (terminal < 0)
		die("cannot open the pseudo-terminal's other end");
	Streams streams{terminal, terminal, terminal};
	streams.terminal = true;
	pid_t pid = start(command, Buffering::standard, streams);
	// Once the program has gone, the terminal goes with it.
	close(terminal);
	return {master, name, pid, ""};
}

void
type(Session &s, const std::string &keys)
{
	if (write(s.master, keys.data(), keys.size()) !=
	    static_cast<ssize_t>(keys.size()))
		die("cannot type");
}

void
write_mark(const Session &s)
{
	int terminal = open(s.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
	if (terminal < 0 || write(terminal, mark, sizeof mark - 1) !=
	                        static_cast<ssize_t>(sizeof mark - 1))
		die("cannot write to " + s.name);
	close(terminal);
}

// Reads what the terminal shows until it shows text, or for up to ms
// milliseconds; says whether it did.
bool
shows(Session &s, const std::string &text, int ms)
{
	struct pollfd p = {s.master, POLLIN, 0};
	while (s.screen.find(text) == std::string::npos) {
		if (poll(&p, 1, ms) <= 0)
			return false;
		char chunk[256];
		ssize_t n = read(s.master, chunk, sizeof chunk);
		if (n <= 0) // the program is gone, and the terminal with it
			return false;
		s.screen.append(chunk, static_cast<size_t>(n));
	}
	return true;
}

void
expect(bool ok, const Session &s, const char *what)
{
	checks++;
	if (ok)
		return;
	failures++;
	std::printf("FAIL %s\n  the terminal shows: %s\n", what,
	            quote(s.screen).c_str());
}

// Waits for the program to end and says whether it ended with status 0.
bool
ends_well(Session &s)
{
	bool ok = wait_for(s.pid) == "exit 0";
	close(s.master);
	return ok;
}

} // namespace

int
main(int argc, char **argv)
{
	if (argc != 2)
		refuse("usage: terminal PROGRAM");
	command = argv + 1;
	const int wait_ms = 5000;

	Session hand = open_session();
	type(hand, "10h Jd Qs\n");
	expect(shows(hand, "Qs\r\n10 h 11 d ", wait_ms), hand,
	       "the first two cards show while the user types on");
	type(hand, "Kc Ah\n");
	expect(shows(hand, "Ah\r\n12 s 13 c ", wait_ms), hand,
	       "the next two cards show at the next line");
	// Once the program waits in a read for more input, what it wrote
	// before shows ahead of a mark written now: the fourth card, and not
	// the fifth, which waits for what follows it.
	wait_for_read(hand.pid);
	bool waits = !has_ended(hand.pid);
	if (waits)
		write_mark(hand);
	expect(waits && shows(hand, mark, wait_ms) &&
	           hand.screen.find(std::string("12 s 13 c ") + mark) !=
	               std::string::npos,
	       hand, "after the fifth card and its line end the program waits");
	type(hand, "\x04");
	expect(shows(hand, mark + std::string("14 h "), wait_ms), hand,
	       "Ctrl-D brings the fifth card");
	expect(ends_well(hand), hand, "Ctrl-D ends the program with status 0");

	Session early = open_session();
	type(early, "10h Jd\n\x04");
	expect(shows(early, "10 h 11 d 11 d 11 d 11 d ", wait_ms), early,
	       "Ctrl-D after two cards repeats the second");
	expect(ends_well(early), early,
	       "Ctrl-D after two cards ends the program with status 0");

	return summary(checks - failures, failures);
}
