// hand_reader: read a hand of five playing cards from standard input and
// echo each card as its rank value, ace high, and its suit byte.

#include <cerrno>
#include <cstdio>
#include <cstring>

int r[5];  // rank values of the hand, in the order read
char s[5]; // suit bytes of the hand, in the same order

// How a standard stream has failed: whether it has, and the reason, as an
// errno value, of its first failure that came with one.
struct failures {
	bool seen;
	int reason;
};
static failures input, output;

// Notes a failure of a stream, whose reason is 0 when it is not known.
static void
failed(failures *stream, int reason)
{
	stream->seen = true;
	if (stream->reason == 0)
		stream->reason = reason;
}

// Reads the next whitespace-delimited token into tok, and then the
// whitespace after it.  Only the first 15 bytes of a token are kept; the
// rest of a longer one is skipped in the same call, so that every token is
// one card, whatever bytes it holds.  At the end of input tok keeps what it
// held.
static void
read_token(char tok[16])
{
	// The whitespace takes a call of its own: after a token of 15 bytes
	// or fewer the skip matches nothing, which ends a scanf, so a space
	// at the end of the same format would never be reached.
	if (std::scanf("%15s%*[^ \t\n\v\f\r]", tok) == 1)
		static_cast<void>(std::scanf(" "));
}

// Reads the next card's token into tok, noting how either stream failed.
static void
read_card(char tok[16])
{
	errno = 0;
	read_token(tok);
	int reason = errno;
	// A read may first write out what standard output holds, as at a
	// terminal, and that write may fail.  errno then holds its reason,
	// unless the read failed too (now, or before and again now, since a
	// read that has failed is tried again), or the C library has put
	// back the errno it found, 0, as it may after skipping whitespace.
	if (!output.seen && std::ferror(stdout))
		failed(&output, std::ferror(stdin) ? 0 : reason);
	if (!input.seen && std::ferror(stdin))
		failed(&input, reason);
	// Give what was read ahead back to a file before the echo: writing
	// it may end the program, as SIGPIPE does when the reader of
	// standard output has gone, and the next reader should then start at
	// the next token.  On a pipe or a terminal this does nothing.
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

static void
report(const char *what, const failures &stream)
{
	if (stream.seen)
		static_cast<void>(std::fprintf(
		    stderr, "hand_reader: cannot %s: %s\n", what,
		    std::strerror(stream.reason != 0 ? stream.reason : EIO)));
}

int
main()
{
	static char tok[16]; // the token buffer, all zero until a token is read

	for (int i = 0; i < 5; i++) {
		read_card(tok);
		decode(tok, &r[i], &s[i]);
		if (std::printf("%d %c ", r[i], s[i]) < 0)
			failed(&output, errno);
	}
	if (std::fflush(stdout) == EOF)
		failed(&output, errno);

	report("read standard input", input);
	report("write standard output", output);
	return input.seen || output.seen ? 1 : 0;
}
