// Types a hand into hand_reader at a pseudo-terminal, a line at a time as a
// user does, then Ctrl-D, and checks what the terminal shows at each step,
// from the echo of the step's keys on, so that each check looks at its own
// step alone.
// Once the program has taken a step's keys and waits in a read for more, the
// test writes a mark to the terminal: whatever the program wrote before that
// shows ahead of the mark.  When the cards show depends on the C library
// (see Library in harness.hpp), so each library has its own table of steps.
// With either, the program waits after the fifth card and its line, and ends
// with status 0 at Ctrl-D.
//
// Each check prints "ok   WHAT" or "FAIL WHAT".
//
// usage: terminal --libc glibc|musl PROGRAM

#include "harness.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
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

// Keys typed at once, and what the terminal must have shown from their echo
// on by the time the program waits for more, with the mark, or has ended.
struct Step {
	const char *what;
	const char *keys;
	const char *screen;
};

// The hand typed in two lines, and then Ctrl-D, and what each library's
// program shows (see Library in harness.hpp for why).
constexpr Step glibc_hand[] = {
    {"the first two cards show while the user types on", "10h Jd Qs\n",
     "10h Jd Qs\r\n10 h 11 d <mark>"},
    {"after the fifth card and its line end the program waits, with the "
     "third and fourth cards shown",
     "Kc Ah\n", "Kc Ah\r\n12 s 13 c <mark>"},
    {"Ctrl-D brings the fifth card", "\x04", "14 h "},
};
constexpr Step musl_hand[] = {
    {"no card shows while the user types", "10h Jd Qs\n",
     "10h Jd Qs\r\n<mark>"},
    {"after the fifth card and its line end the program waits, with "
     "nothing shown",
     "Kc Ah\n", "Kc Ah\r\n<mark>"},
    {"Ctrl-D brings all five cards", "\x04", "10 h 11 d 12 s 13 c 14 h "},
};
// Two cards, and Ctrl-D at once, whatever the library.
constexpr Step early_end[] = {
    {"Ctrl-D after two cards repeats the second", "10h Jd\n\x04",
     "10h Jd\r\n10 h 11 d 11 d 11 d 11 d "},
};

// Starts the program at a new terminal, in a session of its own.
Session
open_session()
{
	int master = posix_openpt(O_RDWR | O_NOCTTY);
	bool opened = master >= 0 && grantpt(master) == 0 &&
	              unlockpt(master) == 0 &&
	              fcntl(master, F_SETFD, FD_CLOEXEC) == 0;
	if (!opened && (errno == EMFILE || errno == ENFILE))
		die("cannot open a pseudo-terminal");
	if (!opened && errno == ENOSPC)
		refuse("cannot open a pseudo-terminal: as many are open as the "
		       "system allows: close some, or raise kernel.pty.max "
		       "(sysctl)");
	if (!opened)
		refuse(std::string("cannot open a pseudo-terminal: ") +
		       std::strerror(errno) +
		       "; the test needs /dev/ptmx, and devpts mounted on "
		       "/dev/pts: in a chroot or a container, mount it first");
	const char *name = ptsname(master);
	int terminal =
	    name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (terminal < 0 && (errno == EMFILE || errno == ENFILE))
		die("cannot open the pseudo-terminal's other end");
	if (terminal < 0)
		refuse(std::string("cannot open the pseudo-terminal's other "
		                   "end: ") +
		       std::strerror(errno) +
		       "; the test needs devpts mounted on /dev/pts: in a "
		       "chroot or a container, mount it first");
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

// Whether the terminal holds typed input that no read has taken, once the
// terminal has taken in all that was typed.  When the program has ended, the
// terminal may be gone: it then holds nothing that the program would take.
bool
holds_input(const Session &s)
{
	int terminal =
	    open(s.name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	int unread = 0;
	bool opened = terminal >= 0;
	if (opened && ioctl(terminal, TIOCINQ, &unread) != 0)
		die("cannot see what " + s.name + " holds unread");
	if (opened)
		close(terminal);
	else if (!is_ending(s.pid))
		die("cannot open " + s.name);
	return unread > 0;
}

// How many reads the program has made, counted as each one returns; the
// most there is once the program has ended, or is ending, and takes its
// count with it.
unsigned long
reads_made(const Session &s)
{
	std::optional<std::string> io = read_traced(s.pid, "io");
	if (!io)
		return ULONG_MAX;
	// a line "syscr: N"
	const std::string_view field = "syscr: ";
	size_t at = io->find(field);
	size_t from = at + field.size();
	std::string_view digits = at == std::string::npos
	                              ? ""
	                              : std::string_view(*io).substr(
	                                    from, io->find('\n', from) - from);
	unsigned long count;
	if (!to_number(digits, count))
		refuse(
		    "/proc/" + std::to_string(s.pid) +
		    "/io gives no count of reads (syscr) where Linux puts it "
		    "(proc(5)): the test needs a /proc that Linux gives");
	return count;
}

// Waits until the program has taken all that was typed, in reads made since
// it had made reads_before, and waits in a read for more, or has ended; says
// whether it waits.  The keys typed must have shown first: the terminal has
// taken them in once it echoes them.  The program has then taken a line once
// the terminal holds it no more, and Ctrl-D, which the terminal does not
// count, once a read has returned.
bool
waits_for_more(const Session &s, unsigned long reads_before)
{
	while (!has_ended(s.pid) &&
	       (holds_input(s) || reads_made(s) <= reads_before))
		usleep(1000);
	wait_for_read(s.pid);
	return !has_ended(s.pid);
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

// Reads what the terminal shows next, waiting for it; says whether there was
// more, and not the end of the terminal, gone with the program.  Gives up
// after a while, which no check waits out: a check looks for what shows.
bool
read_screen(Session &s)
{
	const int give_up_ms = 5000;
	struct pollfd p = {s.master, POLLIN, 0};
	char chunk[256];
	ssize_t n = poll(&p, 1, give_up_ms) > 0
	                ? read(s.master, chunk, sizeof chunk)
	                : 0;
	if (n > 0)
		s.screen.append(chunk, static_cast<size_t>(n));
	return n > 0;
}

// Reads what the terminal shows until it shows text, at from or after.
void
shows(Session &s, const std::string &text, size_t from = 0)
{
	while (s.screen.find(text, from) == std::string::npos && read_screen(s))
		;
}

void
expect(bool ok, const Session &s, const char *what,
       const std::string &expected = "", const std::string &shown = "")
{
	checks++;
	if (ok) {
		std::printf("ok   %s\n", what);
		return;
	}
	failures++;
	std::printf("FAIL %s\n", what);
	if (!expected.empty())
		std::printf("  expected %s\n"
		            "  actual   %s\n",
		            quote(expected).c_str(), quote(shown).c_str());
	std::printf("  the terminal shows: %s\n", quote(s.screen).c_str());
}

// Types each step's keys into a new session and checks what the terminal
// then shows, and that the program ends with status 0 after the last.
template <size_t N>
void
play(const char *session, const Step (&steps)[N])
{
	Session s = open_session();
	bool waits = true;
	for (size_t i = 0; i < N && waits; i++) {
		std::string keys = steps[i].keys;
		// the line's echo, which Ctrl-D has none of
		std::string echo = keys.substr(0, keys.find('\x04'));
		if (size_t end = echo.rfind('\n'); end != std::string::npos)
			echo.replace(end, 1, "\r\n");
		unsigned long reads_before = reads_made(s);
		size_t typed = s.screen.size();
		type(s, keys);
		shows(s, echo, typed);
		waits = waits_for_more(s, reads_before);
		if (waits) {
			size_t before_mark = s.screen.size();
			write_mark(s);
			shows(s, mark, before_mark);
		} else {
			while (read_screen(s)) // to its end
				;
		}
		std::string shown = s.screen.substr(typed);
		expect(shown == steps[i].screen, s, steps[i].what,
		       steps[i].screen, shown);
	}
	// one that waits on after the last step has failed it already
	if (waits)
		kill(s.pid, SIGKILL);
	std::string status = wait_for(s.pid);
	close(s.master);
	std::string what =
	    std::string("the program ends with status 0, ") + session;
	expect(status == "exit 0", s, what.c_str(), "exit 0",
	       status + time_limit_note(status));
}

} // namespace

int
main(int argc, char **argv)
{
	hold_standard_fds();
	Library library = library_option(argc, argv);
	command = argv + 3;
	std::printf("with %s\n", argv[2]);

	const char *hand = "after the hand";
	if (library == Library::glibc)
		play(hand, glibc_hand);
	else
		play(hand, musl_hand);
	play("after two cards", early_end);
	return summary(checks - failures, failures);
}
