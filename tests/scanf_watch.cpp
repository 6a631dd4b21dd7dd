// Preloaded into hand_reader (LD_PRELOAD), with glibc: writes a line on
// standard error for each call of scanf made once standard input has ended or
// a read of it has failed.  glibc since 2.28 answers such a call at once, so
// no output shows it; but an older glibc read a terminal again after Ctrl-D.
// glibc's headers turn a call of scanf into one of __isoc99_scanf, or of
// __isoc23_scanf from 2.38 on, and both are caught.
//
// hand_reader always calls scanf, so a program that ends normally with no
// call seen is one that the watch cannot see into: it says so, and the case
// fails.  A program linked statically takes no preload at all, and then
// nothing is watched or said.  So, when SCANF_WATCH_ANNOUNCE is set, the
// watch says so at the first call that it sees: the test scanf-watch-sees
// and drivers.sh ask it of the program under test.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

bool input_over = false; // some call has met the end, or a failed read
unsigned long calls = 0;

int
watched_vscanf(const char *format, va_list args)
{
	if (calls++ == 0 && std::getenv("SCANF_WATCH_ANNOUNCE") != nullptr)
		std::fputs("scanf_watch: watching\n", stderr);
	if (input_over)
		std::fputs("scanf_watch: scanf called after standard input "
		           "ended or failed\n",
		           stderr);
	int result = std::vscanf(format, args);
	input_over = input_over || std::feof(stdin) || std::ferror(stdin);
	return result;
}

// Runs as the program ends normally.
struct Tally {
	Tally() = default;
	Tally(const Tally &) = delete;
	Tally &operator=(const Tally &) = delete;
	~Tally()
	{
		if (calls == 0)
			std::fputs(
			    "scanf_watch: saw no call of scanf, which "
			    "hand_reader always makes: the program calls "
			    "it by a name that the watch does not stand "
			    "in for; test a program built against glibc, "
			    "whose headers name it __isoc99_scanf or "
			    "__isoc23_scanf\n",
			    stderr);
	}
} tally;

} // namespace

// These stand in for the C library's, and keep their C signature.
// NOLINTBEGIN(cert-dcl50-cpp,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int
__isoc99_scanf(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int result = watched_vscanf(format, args);
	va_end(args);
	return result;
}

// the name that glibc 2.38 and later give scanf
extern "C" int __isoc23_scanf(const char *format, ...)
    __attribute__((alias("__isoc99_scanf")));
// NOLINTEND(cert-dcl50-cpp,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
