// Runs hand_reader on inputs drawn from a seed, each from a regular file, and
// checks what holds for every input: whatever its bytes, each token is one
// card.  So the program writes five cards, says nothing, exits with 0, and
// leaves unread exactly the input from the sixth token on.
//
// usage: drawn_hands [--seed N] [--count N] PROGRAM [ARG...]
//
// The seed is 20261215 unless --seed gives another, and it is printed.  Each
// input holds 6 to 9 tokens of 1 to 40 bytes.  A token's bytes are any but
// the six whitespace ones, NUL and bytes from 0x80 included.  Runs of
// whitespace separate the tokens, and at times come before and after them.
// Each check that fails on an input prints "FAIL CHECK, input N of seed S",
// where CHECK is out, rest, err or status, with what it got and what it
// wants, and then the input.  Only the first five failing inputs are shown.
//
// Each input is a run of the program.  The default count, 300, took from half
// a second to 6 seconds where it was tried, alone and beside CI's other
// tests; a slower machine takes longer.  --count asks for more, or fewer.

#include "harness.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view whitespace = " \t\n\v\f\r";
constexpr unsigned long default_seed = 20261215;
constexpr unsigned long default_count = 300;

struct Drawn {
	std::string bytes;
	size_t sixth = 0; // where the sixth token starts
};

class Draw {
      public:
	explicit Draw(std::uint32_t seed) : random(seed)
	{
	}

	Drawn
	input()
	{
		Drawn drawn;
		std::string &bytes = drawn.bytes;
		if (chance())
			bytes += spaces();
		unsigned tokens = 6 + number(4);
		for (unsigned i = 0; i < tokens; i++) {
			if (i > 0)
				bytes += spaces();
			if (i == 5)
				drawn.sixth = bytes.size();
			bytes += token();
		}
		if (chance())
			bytes += spaces();
		return drawn;
	}

      private:
	// std::mt19937's numbers are the same everywhere; the library's
	// distributions are not, and a seed must give the same inputs.
	std::mt19937 random;

	unsigned
	number(unsigned below)
	{
		return static_cast<unsigned>(random() % below);
	}

	bool
	chance()
	{
		return number(2) == 0;
	}

	std::string
	spaces()
	{
		std::string blanks(1 + number(3), ' ');
		std::generate(blanks.begin(), blanks.end(), [this] {
			return whitespace[number(whitespace.size())];
		});
		return blanks;
	}

	std::string
	token()
	{
		std::string bytes(1 + number(40), ' ');
		for (char &c : bytes)
			do
				c = static_cast<char>(number(256));
			while (whitespace.find(c) != std::string_view::npos);
		return bytes;
	}
};

// Whether out is five cards: each a decimal number, possibly negative, a
// space, one byte and a space, with nothing after the fifth.
bool
five_cards(const std::string &out)
{
	size_t i = 0;
	for (int card = 0; card < 5; card++) {
		if (i < out.size() && out[i] == '-')
			i++;
		size_t digits = i;
		while (i < out.size() && out[i] >= '0' && out[i] <= '9')
			i++;
		if (i == digits || i + 3 > out.size() || out[i] != ' ' ||
		    out[i + 2] != ' ')
			return false;
		i += 3;
	}
	return i == out.size();
}

[[noreturn]] void
usage(const std::string &wrong = "")
{
	refuse((wrong.empty() ? "" : wrong + "; ") +
	       "usage: drawn_hands [--seed N] [--count N] PROGRAM [ARG...]");
}

} // namespace

int
main(int argc, char **argv)
{
	hold_standard_fds();
	unsigned long seed = default_seed, count = default_count;
	for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0;
	     argc -= 2, argv += 2) {
		bool is_seed = std::strcmp(argv[1], "--seed") == 0;
		if (!is_seed && std::strcmp(argv[1], "--count") != 0)
			usage(std::string("no option ") + argv[1]);
		if (argc < 3)
			usage(std::string(argv[1]) + " takes a number");
		// The generator keeps 32 bits of a seed: a larger one would
		// repeat a smaller one's inputs.  A count of 0 would draw no
		// input, and check nothing.
		unsigned long &value = is_seed ? seed : count;
		unsigned long least = is_seed ? 0 : 1;
		unsigned long most = is_seed ? UINT32_MAX : ULONG_MAX;
		bool number = to_number(argv[2], value);
		if (!number || value < least || value > most)
			refuse(std::string(argv[1]) + " " + argv[2] +
			       " is not a number from " +
			       std::to_string(least) + " to " +
			       std::to_string(most) +
			       (is_seed  ? ", the 32 bits that a seed holds"
			        : number ? ": 0 would draw no input, and check "
			                   "nothing"
			                 : ""));
	}
	if (argc < 2)
		usage();
	std::printf("seed %lu, %lu inputs\n", seed, count);
	Draw draw(static_cast<std::uint32_t>(seed));
	unsigned long failed = 0;
	for (unsigned long i = 0; i < count; i++) {
		Drawn in = draw.input();
		Result got = run(argv + 1, Buffering::standard, in.bytes,
		                 Input::file, Output::file);
		std::string out = got.out.value_or("");
		std::string rest = in.bytes.substr(in.sixth);
		struct Check {
			const char *name;
			bool holds;
			std::string actual, wanted;
		};
		const Check checks[] = {
		    {"out", five_cards(out), quote(out), "five cards"},
		    {"rest", got.rest == rest, quote(got.rest.value_or("")),
		     quote(rest)},
		    {"err", got.err.empty(), quote(got.err), "nothing"},
		    {"status", got.status == "exit 0",
		     got.status + time_limit_note(got.status), "exit 0"},
		};
		bool shown = failed < 5, fails = false;
		for (const Check &check : checks) {
			if (check.holds)
				continue;
			fails = true;
			if (!shown)
				continue;
			// --count i + 1 draws the same inputs, up to this one
			std::printf(
			    "FAIL %s, input %lu of seed %lu (--seed %lu "
			    "--count %lu)\n"
			    "  actual %s\n"
			    "  wanted %s\n",
			    check.name, i, seed, seed, i + 1,
			    check.actual.c_str(), check.wanted.c_str());
		}
		if (fails && shown)
			std::printf("  input  %s\n", quote(in.bytes).c_str());
		if (fails)
			failed++;
	}
	return summary(count - failed, failed);
}
