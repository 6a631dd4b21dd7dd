// hand_reader: read a hand of five playing cards from standard input and
// echo each card as its rank value, ace high, and its suit byte.

#include <cerrno>
#include <cstdio>
#include <cstring>

int r[5];  // rank values of the hand, in the order read
char s[5]; // suit bytes of the hand, in the same order

// Reads the next whitespace-delimited token into tok, and then the
// whitespace after it.  Only the first 15 bytes of a token are kept; the
// rest of a longer one is skipped in the same call, so that every token is
// one card, whatever bytes it holds.  At the end of input tok keeps what it
// held.
static void
read_token(char tok[16])
{
	if (std::scanf("%15s%*[^ \t\n\v\f\r]", tok) == 1)
		static_cast<void>(std::scanf(" "));
}

// The rank value of a card whose token starts with c, ace high.  Any other
// byte is taken as a digit, unchecked.
static int
rank_of(char c)
{
	switch (c) {
	case '1': return 10; // a ten is written 10
	case 'J': return 11;
	case 'Q': return 12;
	case 'K': return 13;
	case 'A': return 14;
	default: return static_cast<signed char>(c) - '0';
	}
}

static void
report(const char *what, int err)
{
	if (err != 0)
		static_cast<void>(std::fprintf(stderr,
		                               "hand_reader: cannot %s: %s\n",
		                               what, std::strerror(err)));
}

int
main()
{
	static char tok[16]; // the token buffer, all zero until a token is read
	int read_err = 0, write_err = 0;

	for (int i = 0; i < 5; i++) {
		errno = 0;
		read_token(tok);
		// A read may first write out what standard output holds, as at
		// a terminal, so either stream's error flag may go up in it.
		// errno then tells why, unless both failed: its reason is the
		// read's, the last call made.
		int err = errno != 0 ? errno : EIO;
		if (read_err == 0 && std::ferror(stdin)) {
			read_err = err;
			err = EIO;
		}
		if (write_err == 0 && std::ferror(stdout))
			write_err = err;

		r[i] = rank_of(tok[0]);
		// the suit follows the rank: one byte, or the two of a ten
		s[i] = tok[tok[0] == '1' ? 2 : 1];
		if (std::printf("%d %c ", r[i], s[i]) < 0 && write_err == 0)
			write_err = errno;
	}
	// Give the rest of a file back to the next reader now: writing the
	// echoes out may end the program, as SIGPIPE does when the reader of
	// standard output has gone, and the file's offset would then stay past
	// all that was read ahead.  On a pipe or a terminal this does nothing.
	static_cast<void>(std::fflush(stdin));
	if (std::fflush(stdout) == EOF && write_err == 0)
		write_err = errno;

	report("read standard input", read_err);
	report("write standard output", write_err);
	return read_err != 0 || write_err != 0 ? 1 : 0;
}
