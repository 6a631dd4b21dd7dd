// hand_reader: read a hand of five playing cards from standard input and
// echo each card as its rank value, ace high, and its suit byte.

#include <cerrno>
#include <cstdio>

int r[5];  // rank values of the hand, in the order read
char s[5]; // suit bytes of the hand, in the same order

// Reads the next whitespace-delimited token into tok, keeping at most its
// first 15 bytes, and then the whitespace after it.  The rest of a longer
// token is dropped, so that every token is one card.  At the end of input
// tok keeps what it held.  Returns 0, or the errno of a failed read.
static int
read_token(char *tok)
{
	int end = 0, next = 0; // input offsets after the token and its whitespace

	errno = 0;
	// glibc restores errno after the whitespace it skips before a %n; the
	// final space reads on and so keeps the errno of a read that failed.
	if (std::scanf("%15s%n %n ", tok, &end, &next) == 1 && next == end)
		static_cast<void>(std::scanf("%*[^ \t\n\v\f\r] ")); // cut short
	if (!std::ferror(stdin))
		return 0;
	return errno != 0 ? errno : EIO;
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
	if (err != 0) {
		errno = err;
		std::perror(what);
	}
}

int
main()
{
	char tok[16] = {}; // all zero until a token is read
	int read_errno = 0;

	for (int i = 0; i < 5; i++) {
		int err = read_token(tok);
		if (read_errno == 0)
			read_errno = err;
		r[i] = rank_of(tok[0]);
		s[i] = tok[tok[0] == '1' ? 2 : 1]; // after the rank: 1 byte, or a ten's 2
		std::printf("%d %c ", r[i], s[i]);
	}

	int write_errno = std::fflush(nullptr) == 0 ? 0 : errno;
	report("hand_reader: cannot read standard input", read_errno);
	report("hand_reader: cannot write standard output", write_errno);
	return read_errno != 0 || write_errno != 0 ? 1 : 0;
}
