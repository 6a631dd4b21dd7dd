// hand_reader: read a hand of five playing cards from standard input and
// echo each card as its rank value, ace high, and its suit byte.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int r[5];  // rank values of the hand, in the order read
char s[5]; // suit bytes of the hand, in the same order

// Why each standard stream failed, as an errno value, or 0 while no reason
// is known.  Whether it failed at all is its error indicator (ferror), or
// for standard output a failed fclose too.
static int input_reason, output_reason;

// Keeps the first reason known for a failed write.
static void
output_failed(int reason)
{
	if (output_reason == 0)
		output_reason = reason;
}

// Whether standard input has ended or failed.  Nothing is read after that:
// the rest of a token that a failed read cut must not make a card, and a
// read after the end may wait for more, as glibc before 2.28 did at a
// terminal after Ctrl-D.
static bool
input_over()
{
	return std::feof(stdin) || std::ferror(stdin);
}

// Reads the next token into tok, and the whitespace after it.  A token
// longer than 15 bytes keeps its first 15 and drops the rest, so that every
// token is one card.  When no token comes, the first three bytes of tok, all
// that decode reads, stay as the last token left them.
static void
read_token(char tok[16], bool first)
{
	// The token is read with %[, which skips no whitespace, and not with
	// %s.  When a read fails in the skip that %s makes, musl reads again
	// (its vfscanf.c shows it), and would make a token of what follows
	// the failure.  With an input that can seek, that skip would make the
	// first read of each token, since fflush gives back what was read
	// ahead.  Only the first token can have whitespace before it, since
	// each read takes the whitespace after its token.
	if (first) {
		static_cast<void>(std::scanf(" "));
		if (input_over())
			return;
	}
	// A token may hold NUL bytes, so strlen cannot tell whether it
	// filled tok; the last byte can, since it then holds the NUL.
	tok[15] = 1;
	static_cast<void>(std::scanf("%15[^ \t\n\v\f\r]", tok));
	// A token that fills tok ends the read at its width: glibc and musl
	// then look at no further byte, so that read cannot have met the end
	// of the input, and the rest of the token is read here.
	if (tok[15] == '\0')
		static_cast<void>(std::scanf("%*[^ \t\n\v\f\r]"));
	if (!input_over())
		static_cast<void>(std::scanf(" "));
}

// Reads the next card's token into tok, and keeps the reason when a stream
// fails.  Says whether the input is over.
static bool
read_card(char tok[16], bool first, bool seekable)
{
	errno = 0;
	read_token(tok, first);
	int reason = errno;
	bool failed = std::ferror(stdin);
	bool over = failed || std::feof(stdin);
	// A read may first write out what standard output holds, as glibc
	// does at a terminal, and that write may fail.  errno then gives the
	// write's reason, since the reads that follow it leave errno alone
	// when they succeed (as traced with glibc 2.36).  If one fails, its
	// reason replaces the write's, which is lost.
	if (failed)
		input_reason = reason;
	else if (std::ferror(stdout))
		output_failed(reason);
	// What was read past the token goes back before the echo is written.
	// The write may end the program (SIGPIPE, when the reader has gone),
	// and the next reader of a file should start at the next token.
	// glibc gives back nothing at exit when standard input is unbuffered
	// (stdbuf -i0), so at a normal end too this is what gives it back.
	// A pipe cannot take it back, and a C library may then drop it.
	if (seekable)
		static_cast<void>(std::fflush(stdin));
	return over;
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
	// C++17 leaves a byte above 127 made signed to the compiler: g++
	// and clang++ wrap it, as C++20 requires.
	default: *rank = static_cast<signed char>(tok[0]) - '0'; break;
	}
	*suit = tok[rank_bytes];
}

// Says on standard error that a stream failed, and why, if that is known.
static void
report(const char *what, bool failed, int reason)
{
	if (!failed)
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
	bool over = false;

	for (int i = 0; i < 5; i++) {
		// Once the input is over, the last token stands for each card
		// that is left.
		if (!over)
			over = read_card(tok, i == 0, seekable);
		decode(tok, &r[i], &s[i]);
		// fprintf, as the messages use, so that the loader has one
		// output function to bind at start-up, not two.
		if (std::fprintf(stdout, "%d %c ", r[i], s[i]) < 0)
			output_failed(errno);
	}
	// Closing standard output writes out what it holds, and tells of a
	// write error that some file systems, as NFS, report only at close.
	bool input_bad = std::ferror(stdin) != 0;
	bool output_bad = std::ferror(stdout) != 0;
	if (std::fclose(stdout) == EOF) {
		output_bad = true;
		output_failed(errno);
	}

	report("read standard input", input_bad, input_reason);
	report("write standard output", output_bad, output_reason);
	return input_bad || output_bad ? 1 : 0;
}
