// A hand_reader wrong in one way, which drivers.sh plants under scanf_watch:
// it reads all of its input, then calls scanf once more.  Given "10h Jd\n",
// it writes what hand_reader writes.

#include <cstdio>

int
main()
{
	while (std::scanf("%*c") != EOF)
		;
	[[maybe_unused]] int after_end = std::scanf(" ");
	std::fputs("10 h 11 d 11 d 11 d 11 d ", stdout);
	return 0;
}
