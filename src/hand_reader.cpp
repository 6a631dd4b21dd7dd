// hand_reader: read a hand of five playing cards from standard input and
// echo each card as its rank value, ace high, and its suit byte.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int r[5];  // rank values of the hand, in the order read
char s[5]; // suit bytes of the hand, in the same order

// Why each standard stream failed, as an errno value; 0 while no reason is
// known.  Whether a stream has failed at all is its own error indicator,
// ferror.  Standard input's reason is set once, when a read fails, since
// nothing is read after that; standard output keeps the first one known.
static int input_reason, output_reason;

// Gives standard output reason for its failure, unless it has one already.
// A reason of 0 is none: a later call may still give one.
static void
output_failed(int reason)
{
	if (output_reason == 0)
		output_reason = reason;
}

// Reads the next whitespace-delimited token into tok, and then the
// whitespace after it.  Only the first 15 bytes of a token are kept; the
// rest of a longer one is skipped, so that every token is one card, whatever
// bytes it holds.  When the input ends or a read fails before a token, tok
// stays as it was, byte for byte; a token cut short by either is taken as it
// stands.  Nothing is read after a read that fails.
static void
read_token(char tok[16])
{
	// The whitespace before the token is skipped in a call of its own:
	// when a read fails in the skip that %s makes, a C library may read
	// again for the token, as musl does.
	static_cast<void>(std::scanf(" "));
	if (std::ferror(stdin))
		return;
	// The rest of a token is skipped only when the token filled all 15
	// bytes, which puts its NUL in the last one: its own bytes cannot tell
	// its length, since it may hold a NUL.  Such a token was read whole,
	// with no failed read, so the skip never reads after one; a token that
	// a failed read cut short is taken as it stands.  The last byte gets
	// back what it held when no token comes, which may be the NUL of a
	// 15-byte token.
	char last = tok[15];
	tok[15] = 1;
	if (std::scanf("%15s", tok) != 1) {
		tok[15] = last;
		return;
	}
	if (tok[15] == '\0')
		static_cast<void>(std::scanf("%*[^ \t\n\v\f\r]"));
	if (!std::ferror(stdin))
		static_cast<void>(std::scanf(" "));
}

// Reads the next card's token into tok, noting how either stream failed, and
// gives what was read ahead back to a seekable input.
static void
read_card(char tok[16], bool seekable)
{
	errno = 0;
	read_token(tok);
	int reason = errno;
	// A read may first write out what standard output holds, as at a
	// terminal, and that write may fail.  errno then holds its reason,
	// unless a later read of this card failed, or the C library has put
	// back the errno that it found, which may be 0, as glibc does around
	// the whitespace that it skips before a conversion.
	if (std::ferror(stdin))
		input_reason = reason;
	else if (std::ferror(stdout))
		output_failed(reason);
	// What was read ahead goes back before the echo: writing it may end
	// the program, as SIGPIPE does when the reader of standard output
	// has gone, and the next reader should then start at the next token.
	// Only an input that can seek takes it back: on a pipe a C library
	// may throw away what it has read ahead.
	if (seekable)
		static_cast<void>(std::fflush(stdin));
}

// Decodes a card's token into its rank value, ace high, and its suit byte,
// which follows the rank.  Any rank byte but the five below is taken as a
// digit, unchecked.
static void
decode(const char tok[16], int *rank, char *suit)
{
	int rank_bytes = 1;
	switch (tok[0]) {
	case '1': // a ten, written 10
		*rank = 10;
		rank_bytes = 2;
		break;
	case 'J': *rank = 11; break;
	case 'Q': *rank = 12; break;
	case 'K': *rank = 13; break;
	case 'A': *rank = 14; break;
	default: *rank = static_cast<signed char>(tok[0]) - '0'; break;
	}
	*suit = tok[rank_bytes];
}

// Says on standard error that a stream failed, and why, if that is known.
static void
report(const char *what, FILE *stream, int reason)
{
	if (!std::ferror(stream))
		return;
	if (reason != 0)
		static_cast<void>(std::fprintf(stderr,
		                               "hand_reader: cannot %s: %s\n",
		                               what, std::strerror(reason)));
	else
		static_cast<void>(std::fprintf(
		    stderr, "hand_reader: cannot %s: the reason is not known\n",
		    what));
}

int
main()
{
	// the token buffer, all zero until a token is read
	static char tok[16];
	bool seekable = lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;

	for (int i = 0; i < 5; i++) {
		// A failed read ends the input, as its end does: reading on
		// would take the rest of a token that it cut as a card.
		if (!std::ferror(stdin))
			read_card(tok, seekable);
		decode(tok, &r[i], &s[i]);
		if (std::printf("%d %c ", r[i], s[i]) < 0)
			output_failed(errno);
	}
	if (std::fflush(stdout) == EOF)
		output_failed(errno);

	report("read standard input", stdin, input_reason);
	report("write standard output", stdout, output_reason);
	return std::ferror(stdin) || std::ferror(stdout) ? 1 : 0;
}
