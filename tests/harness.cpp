#include "harness.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// An unlinked temporary file holding bytes, open for reading and writing at
// its start.
int
temp_file(const std::string &bytes)
{
	const char *tmpdir = std::getenv("TMPDIR");
	std::string dir =
	    tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
	std::string name = dir + "/hand_reader_test.XXXXXX";
	int fd = mkostemp(&name[0], O_CLOEXEC);
	if (fd < 0)
		die("cannot create a file in " + dir +
		    " (TMPDIR, else /tmp, must be a directory that you can "
		    "write)");
	unlink(name.c_str());
	write_all(fd, bytes, "a temporary file");
	if (lseek(fd, 0, SEEK_SET) != 0)
		die("cannot rewind a temporary file");
	return fd;
}

// All that a temporary file holds.
std::string
read_back(int fd)
{
	if (lseek(fd, 0, SEEK_SET) != 0)
		die("cannot rewind a temporary file");
	return read_all(fd);
}

// What a small file, as one in /proc, holds; nothing when it cannot be
// opened or read, and errno then says why.
std::optional<std::string>
read_proc(const std::string &path)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return std::nullopt;
	char text[1024]; // a few hundred bytes at most
	ssize_t n = read(fd, text, sizeof text);
	int reason = errno;
	close(fd);
	errno = reason;
	if (n < 0)
		return std::nullopt;
	return std::string(text, static_cast<size_t>(n));
}

// Whether the program waits in a read of its standard input (read, or readv
// as some C libraries read).  A program that has ended, or is ending, waits
// in nothing.
bool
waits_in_read(pid_t pid)
{
	std::optional<std::string> text = read_traced(pid, "syscall");
	if (!text)
		return false;
	// the number of the call, then its arguments in hex: "0 0x0 ..."
	std::string_view call = *text;
	size_t space = call.find(' ');
	unsigned long number;
	return space != std::string_view::npos &&
	       to_number(call.substr(0, space), number) &&
	       (number == SYS_read || number == SYS_readv) &&
	       call.substr(space + 1, 4) == "0x0 ";
}

// How many bytes a pipe or a socket holds that no read has taken.
int
unread(int fd)
{
	int bytes = 0;
	if (ioctl(fd, FIONREAD, &bytes) != 0)
		die("cannot see what the program's input holds unread");
	return bytes;
}

// Whether the program has begun to end, as its flags in /proc/PID/stat say.
// They are the seventh field after the command's name, which is in
// parentheses and may hold a parenthesis itself.  The kernel sets PF_EXITING,
// 0x4 (include/linux/sched.h), as a program begins to end, before it gives
// up anything.
bool
is_exiting(pid_t pid)
{
	const unsigned long exiting = 0x4;
	std::string path = "/proc/" + std::to_string(pid) + "/stat";
	std::optional<std::string> text = read_proc(path);
	if (!text)
		refuse("cannot read " + path + ": " + std::strerror(errno) +
		       "; the tests watch the program through /proc: in a "
		       "chroot or a container, mount it first");
	const std::string &stat = *text;
	size_t space = stat.rfind(')');
	for (int field = 0; field < 7 && space != std::string::npos; field++)
		space = stat.find(' ', space + 1);
	std::string_view flags_field =
	    space == std::string::npos
	        ? ""
	        : std::string_view(stat).substr(
	              space + 1, stat.find(' ', space + 1) - space - 1);
	unsigned long flags;
	if (!to_number(flags_field, flags))
		refuse(path +
		       " gives no flags where Linux puts them (proc(5)): "
		       "the tests need a /proc that Linux gives");
	return (flags & exiting) != 0;
}

void
set_blocking(int fd, bool blocks)
{
	if (fcntl(fd, F_SETFL, blocks ? 0 : O_NONBLOCK) != 0)
		die("cannot set whether a pipe or a socket blocks");
}

void
make_nonblocking(int fd)
{
	set_blocking(fd, false);
}

// A pair of connected sockets, closed on exec, in the order of a pipe's ends,
// where a read of ends[0] that waits for data fails with EINTR when the
// program is stopped and continued, instead of going on.  A write to ends[1]
// never waits: it takes what the socket has room for.
void
make_interruptible_socket(int ends[2])
{
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
		die("cannot make a socket pair");
	// A read that waits with a time limit is never restarted; this one
	// is longer than the program may run.
	const struct timeval limit = {60, 0};
	if (setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &limit,
	               sizeof limit) != 0)
		die("cannot give a socket a time limit");
	make_nonblocking(ends[1]);
}

// Writes to a non-blocking fd as much of bytes as it takes now, and says how
// much that was.
size_t
write_now(int fd, const std::string &bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EAGAIN)
			break;
		if (n < 0)
			die("cannot write to a pipe or a socket");
		done += static_cast<size_t>(n);
	}
	return done;
}

// A pipe or an interrupted input's socket, in the order of a pipe's ends,
// whose writing end does not block.
void
make_channel(Input in, int ends[2])
{
	if (in == Input::interrupted) {
		make_interruptible_socket(ends);
		return;
	}
	make_pipe(ends);
	make_nonblocking(ends[1]);
}

// Makes the read in which the program waits fail, by stopping it and
// continuing it, once it has taken all that input, its socket, holds.
void
interrupt_read(pid_t pid, int input)
{
	wait_for_read(pid, input);
	siginfo_t info{};
	if (kill(pid, SIGSTOP) != 0 ||
	    waitid(P_PID, static_cast<id_t>(pid), &info,
	           WSTOPPED | WEXITED | WNOWAIT) != 0 ||
	    kill(pid, SIGCONT) != 0)
		die("cannot stop and continue the program");
}

// The file descriptor that send_read_filter sent through a Unix socket.
int
receive_fd(int socket)
{
	char byte;
	iovec data = {&byte, 1};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	msghdr message{};
	message.msg_iov = &data;
	message.msg_iovlen = 1;
	message.msg_control = control;
	message.msg_controllen = sizeof control;
	if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) != 1)
		die("cannot receive the filter on the program's reads");
	cmsghdr *header = CMSG_FIRSTHDR(&message);
	if (header == nullptr || header->cmsg_type != SCM_RIGHTS)
		refuse("the filter on the program's reads did not come through "
		       "its socket: report it as a fault of the driver");
	int fd;
	std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
	return fd;
}

// Puts a seccomp filter on this process, and what it runs, that stops each
// read of standard input (read or readv of fd 0) until the filter's listener
// answers it, and sends the listener through socket.  Says whether it could;
// errno then says why not.  The numbers of the calls are those of the
// processor that the tests are built for, as the program must be.
bool
send_read_filter(int socket)
{
	const auto ld = static_cast<unsigned short>(BPF_LD | BPF_W | BPF_ABS);
	const auto jeq = static_cast<unsigned short>(BPF_JMP | BPF_JEQ | BPF_K);
	const auto ret = static_cast<unsigned short>(BPF_RET | BPF_K);
	sock_filter code[] = {
	    {ld, 0, 0, offsetof(seccomp_data, nr)},
	    {jeq, 2, 0, SYS_read},
	    {jeq, 1, 0, SYS_readv},
	    {ret, 0, 0, SECCOMP_RET_ALLOW},
	    // fd 0: both 32-bit halves of the first argument are 0, in
	    // either byte order
	    {ld, 0, 0, offsetof(seccomp_data, args)},
	    {jeq, 0, 2, 0},
	    {ld, 0, 0, offsetof(seccomp_data, args) + 4},
	    {jeq, 1, 0, 0},
	    {ret, 0, 0, SECCOMP_RET_ALLOW},
	    {ret, 0, 0, SECCOMP_RET_USER_NOTIF},
	};
	sock_fprog program = {sizeof code / sizeof code[0], code};
	// Without privilege, a process may filter its calls once no program
	// that it runs can gain privileges.
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		return false;
	auto listener = static_cast<int>(
	    syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
	            SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
	if (listener < 0)
		return false;
	char byte = 0;
	iovec data = {&byte, 1};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof listener)] = {};
	msghdr message{};
	message.msg_iov = &data;
	message.msg_iovlen = 1;
	message.msg_control = control;
	message.msg_controllen = sizeof control;
	cmsghdr *header = CMSG_FIRSTHDR(&message);
	header->cmsg_level = SOL_SOCKET;
	header->cmsg_type = SCM_RIGHTS;
	header->cmsg_len = CMSG_LEN(sizeof listener);
	std::memcpy(CMSG_DATA(header), &listener, sizeof listener);
	return sendmsg(socket, &message, 0) == 1;
}

// Refuses a kernel older than Linux 5.8, whose filter would never tell the
// driver that the program has ended (see fail_second_read).
void
need_linux_5_8()
{
	utsname system{};
	unsigned major = 0, minor = 0;
	bool known = uname(&system) == 0;
	// the release starts "MAJOR.MINOR"
	const char *end = system.release + std::strlen(system.release);
	auto [dot, error] = std::from_chars(system.release, end, major);
	known = known && error == std::errc() && dot < end && *dot == '.' &&
	        std::from_chars(dot + 1, end, minor).ec == std::errc();
	bool new_enough = known && (major > 5 || (major == 5 && minor >= 8));
	if (!new_enough)
		refuse(
		    std::string("a flaky input needs Linux 5.8 or later, "
		                "whose seccomp filter tells when the program "
		                "has ended, and this is Linux ") +
		    system.release + ": run the tests on a newer kernel");
}

// Lets each read that the filter stops go on, but the second, which fails
// with EINTR, until the program has ended.  Says how many reads it saw.
unsigned long
fail_second_read(int listener)
{
	unsigned long reads = 0;
	for (;;) {
		pollfd ready = {listener, POLLIN, 0};
		if (poll(&ready, 1, -1) < 0)
			die("cannot wait for the program's reads");
		// With no POLLIN, POLLHUP, which Linux gives from 5.8 on: the
		// program has ended.
		if ((ready.revents & POLLIN) == 0)
			return reads;
		// ioctl through syscall: glibc takes its request as an unsigned
		// long, and musl as an int, which these do not fit.
		seccomp_notif read{};
		if (syscall(SYS_ioctl, listener, SECCOMP_IOCTL_NOTIF_RECV,
		            &read) != 0) {
			// a signal ended the program in that read
			if (errno == ENOENT)
				continue;
			die("cannot see the program's read");
		}
		seccomp_notif_resp answer{};
		answer.id = read.id;
		if (++reads == 2)
			answer.error = -EINTR;
		else
			answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
		if (syscall(SYS_ioctl, listener, SECCOMP_IOCTL_NOTIF_SEND,
		            &answer) != 0 &&
		    errno != ENOENT)
			die("cannot answer the program's read");
	}
}

// Whether program is an ELF file of this processor's class with no program
// interpreter: one linked statically, which loads no preloaded library.
// Anything else, a script or a program that cannot be read, is not judged.
bool
is_static(const char *program)
{
	using Header =
	    std::conditional_t<sizeof(void *) == 8, Elf64_Ehdr, Elf32_Ehdr>;
	using Segment =
	    std::conditional_t<sizeof(void *) == 8, Elf64_Phdr, Elf32_Phdr>;
	const unsigned char native =
	    sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
	int fd = open(program, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	Header header{};
	bool judged = pread(fd, &header, sizeof header, 0) ==
	                  static_cast<ssize_t>(sizeof header) &&
	              std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
	              header.e_ident[EI_CLASS] == native;
	bool interpreted = false;
	for (unsigned i = 0; judged && i < header.e_phnum; i++) {
		Segment segment{};
		auto at =
		    static_cast<off_t>(header.e_phoff + i * sizeof(Segment));
		judged = pread(fd, &segment, sizeof segment, at) ==
		         static_cast<ssize_t>(sizeof segment);
		interpreted = interpreted || segment.p_type == PT_INTERP;
	}
	close(fd);
	return judged && !interpreted;
}

} // namespace

void
hold_standard_fds()
{
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
			std::exit(2); // nowhere to say it
}

void
die(const std::string &what)
{
	int reason = errno;
	std::string text = what + ": " + std::strerror(reason);
	// What to do when the system is short of files or memory is the same
	// whatever the call.
	switch (reason) {
	case EMFILE:
		text += "; the driver has as many files open as it may: raise "
		        "the limit (ulimit -n)";
		break;
	case ENFILE:
		text += "; the system has as many files open as it may: end "
		        "some programs, or raise fs.file-max (sysctl)";
		break;
	case ENOMEM: text += "; memory is short: end some programs"; break;
	default: break;
	}
	refuse(text);
}

void
refuse(const std::string &what)
{
	std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
	             what.c_str());
	std::exit(2);
}

Library
library_option(int argc, char **argv)
{
	if (argc != 4 || std::strcmp(argv[1], "--libc") != 0)
		refuse(std::string("usage: ") + program_invocation_short_name +
		       " --libc glibc|musl PROGRAM");
	std::string name = argv[2];
	if (name == "glibc")
		return Library::glibc;
	if (name == "musl")
		return Library::musl;
	refuse("the tests know the C libraries glibc and musl, not '" + name +
	       "'");
}

size_t
takes_at_once(Input in, const std::string &bytes)
{
	int ends[2];
	make_channel(in, ends);
	size_t taken = write_now(ends[1], bytes);
	close(ends[0]);
	close(ends[1]);
	return taken;
}

int
summary(unsigned long passed, unsigned long failed)
{
	std::printf("%lu passed, %lu failed\n", passed, failed);
	if (passed + failed == 0)
		refuse("nothing was checked, which this driver should never "
		       "allow: report it as a fault of the driver");
	return failed == 0 ? 0 : 1;
}

bool
to_number(std::string_view digits, unsigned long &n)
{
	const char *first = digits.data();
	const char *last = first + digits.size();
	auto parsed = std::from_chars(first, last, n);
	return parsed.ec == std::errc() && parsed.ptr == last;
}

void
make_pipe(int ends[2])
{
	if (pipe2(ends, O_CLOEXEC) != 0)
		die("cannot make a pipe");
}

void
make_full_pipe(int ends[2])
{
	make_pipe(ends);
	make_nonblocking(ends[0]);
	make_nonblocking(ends[1]);
	// Whole pages first, then single bytes into whatever room is left.
	const std::string page(4096, 'x');
	while (write(ends[1], page.data(), page.size()) > 0)
		;
	while (write(ends[1], "x", 1) == 1)
		;
	if (errno != EAGAIN)
		die("cannot fill a pipe");
}

void
make_reset_socket(int ends[2])
{
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
		die("cannot make a socket pair");
	// A socket closed while it holds unread data resets its peer.
	write_all(ends[0], "x", "a socket");
}

void
write_all(int fd, const std::string &bytes, const char *what)
{
	for (size_t done = 0; done < bytes.size();) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EPIPE)
			return;
		if (n < 0)
			die(std::string("cannot write to ") + what);
		done += static_cast<size_t>(n);
	}
}

std::string
read_all(int fd)
{
	std::string bytes;
	char chunk[4096];
	ssize_t n;
	while ((n = read(fd, chunk, sizeof chunk)) > 0)
		bytes.append(chunk, static_cast<size_t>(n));
	if (n < 0 && errno != EAGAIN)
		die("cannot read back what the program wrote or left");
	return bytes;
}

std::string
quote(const std::string &bytes)
{
	std::string text = "\"";
	for (char c : bytes) {
		size_t escape = escaped_bytes.find(c);
		if (escape != std::string_view::npos) {
			text += '\\';
			text += escape_letters[escape];
		} else if (c >= ' ' && c <= '~') {
			text += c;
		} else {
			char hex[5];
			std::snprintf(hex, sizeof hex, "\\x%02x",
			              static_cast<unsigned char>(c));
			text += hex;
		}
	}
	return text + "\"";
}

pid_t
start(char **command, Buffering buffering, const Streams &streams)
{
	std::vector<const char *> words;
	switch (buffering) {
	case Buffering::standard: break;
	case Buffering::unbuffered: words = {"stdbuf", "-o0"}; break;
	case Buffering::line: words = {"stdbuf", "-i0", "-oL"}; break;
	}
	if (buffering != Buffering::standard && is_static(command[0]))
		refuse(std::string(command[0]) +
		       " is linked statically: stdbuf sets the buffering "
		       "through a library that it preloads, which such a "
		       "program does not load; test a program linked "
		       "dynamically against glibc, as the build makes it");
	for (char **word = command; *word != nullptr; word++)
		words.push_back(*word);
	words.push_back(nullptr);

	// The program may leave its input unread, in a pipe or a socket:
	// writing the rest of it is no error here.
	std::signal(SIGPIPE, SIG_IGN);
	// A child that cannot run the command sends back through this pipe,
	// which a successful exec closes, how far it came and errno.
	struct Failure {
		bool set_up; // the standard streams, and the terminal if asked
		bool filtered; // the filter on its reads, if asked
		int reason;
	};
	int failure[2];
	make_pipe(failure);
	pid_t pid = fork();
	if (pid < 0 && errno == EAGAIN)
		refuse("cannot fork: this user runs as many processes as it "
		       "may: let some end, or raise the limit (ulimit -u)");
	if (pid < 0)
		die("cannot fork");
	if (pid == 0) {
		// the program meets SIGPIPE as a shell starts it, unless asked
		std::signal(SIGPIPE,
		            streams.ignores_sigpipe ? SIG_IGN : SIG_DFL);
		bool set_up = dup2(streams.in, 0) >= 0 &&
		              dup2(streams.out, 1) >= 0 &&
		              dup2(streams.err, 2) >= 0 &&
		              (!streams.terminal ||
		               (setsid() >= 0 && ioctl(0, TIOCSCTTY, 0) == 0));
		// stdbuf names the variables that it sets with toupper in the
		// user's locale (coreutils 9.1 does), which in Turkish keeps
		// i as it is: its library then finds no setting for standard
		// input.  The program reads no locale.
		if (set_up && buffering != Buffering::standard)
			set_up = setenv("LC_ALL", "C", 1) == 0;
		bool filtered = !set_up || streams.read_filter < 0 ||
		                send_read_filter(streams.read_filter);
		if (set_up && filtered) {
			alarm(time_limit);
			execvp(words[0],
			       const_cast<char *const *>(words.data()));
		}
		// Should the reason not get through, status 127 still does.
		const Failure sent_back = {set_up, filtered, errno};
		[[maybe_unused]] ssize_t sent =
		    write(failure[1], &sent_back, sizeof sent_back);
		_exit(127);
	}
	close(failure[1]);
	Failure got{true, true, 0};
	ssize_t n = read(failure[0], &got, sizeof got);
	close(failure[0]);
	if (n != 0) {
		if (n == sizeof got)
			errno = got.reason;
		waitpid(pid, nullptr, 0);
		if (!got.set_up && streams.terminal)
			refuse(
			    std::string("cannot give ") + command[0] +
			    " its standard streams and its terminal: " +
			    std::strerror(errno) +
			    "; the test makes it lead a session of its own "
			    "(setsid), with the pseudo-terminal as its "
			    "controlling terminal (TIOCSCTTY), and the system "
			    "must allow both");
		if (!got.set_up)
			die(std::string("cannot give ") + command[0] +
			    " its standard streams");
		if (!got.filtered)
			refuse(std::string("cannot filter the reads of ") +
			       command[0] + ": " + std::strerror(errno) +
			       "; the test makes a read of a file fail through "
			       "a seccomp filter, which needs Linux 5.8 or "
			       "later, built with CONFIG_SECCOMP_FILTER, and a "
			       "system or container that lets a program filter "
			       "its own calls");
		if (buffering != Buffering::standard)
			refuse(std::string("cannot run stdbuf: ") +
			       std::strerror(errno) +
			       "; it sets the program's buffering, and acts "
			       "on a program built with glibc alone: install "
			       "GNU coreutils (Debian: coreutils); run_cases "
			       "runs without it when --buffering is left out");
		refuse(std::string("cannot run ") + words[0] + ": " +
		       std::strerror(errno) +
		       "; give a program that exists and may run, as "
		       "build/hand_reader once it is built");
	}
	return pid;
}

bool
has_ended(pid_t pid)
{
	siginfo_t info{};
	if (waitid(P_PID, static_cast<id_t>(pid), &info,
	           WEXITED | WNOHANG | WNOWAIT) != 0)
		die("cannot see whether the program has ended");
	return info.si_pid == pid;
}

bool
is_ending(pid_t pid)
{
	int reason = errno; // why the caller could not read, for its message
	bool ending = has_ended(pid) || is_exiting(pid);
	siginfo_t info{};
	if (ending && waitid(P_PID, static_cast<id_t>(pid), &info,
	                     WEXITED | WNOWAIT) != 0)
		die("cannot wait for the program to end");
	errno = reason;
	return ending;
}

std::optional<std::string>
read_traced(pid_t pid, const char *name)
{
	std::string path = "/proc/" + std::to_string(pid) + "/" + name;
	std::optional<std::string> text = read_proc(path);
	if (!text && is_ending(pid))
		return std::nullopt;
	if (!text && (errno == EPERM || errno == EACCES))
		refuse("cannot read " + path + ": " + std::strerror(errno) +
		       "; it needs permission to trace the program: test a "
		       "program that is not setuid or setgid, or run the "
		       "tests with CAP_SYS_PTRACE; for /proc/PID/syscall "
		       "Yama must allow it too, which it does, when "
		       "/proc/sys/kernel/yama/ptrace_scope is 2, only for a "
		       "tracer with CAP_SYS_PTRACE, and when it is 3, for "
		       "none");
	// Each needs a kernel option, which Debian's kernels have.
	if (!text && errno == ENOENT)
		refuse("cannot read " + path +
		       ": the kernel gives no such "
		       "file; run the tests on a kernel built with " +
		       (std::string(name) == "io"
		            ? "CONFIG_TASK_IO_ACCOUNTING, which counts the "
		              "reads of each program"
		            : "CONFIG_HAVE_ARCH_TRACEHOOK, which shows the "
		              "system call that a program waits in"));
	if (!text)
		die("cannot read " + path);
	return text;
}

void
wait_for_read(pid_t pid, int input)
{
	while (!has_ended(pid) &&
	       !(waits_in_read(pid) && (input < 0 || unread(input) == 0)))
		usleep(1000);
}

std::string
signal_name(int signal)
{
	static const std::pair<int, const char *> names[] = {
	    {SIGABRT, "ABRT"}, {SIGALRM, "ALRM"}, {SIGBUS, "BUS"},
	    {SIGFPE, "FPE"},   {SIGHUP, "HUP"},   {SIGILL, "ILL"},
	    {SIGINT, "INT"},   {SIGKILL, "KILL"}, {SIGPIPE, "PIPE"},
	    {SIGQUIT, "QUIT"}, {SIGSEGV, "SEGV"}, {SIGTERM, "TERM"},
	};
	for (const auto &[number, name] : names)
		if (number == signal)
			return name;
	return std::to_string(signal);
}

std::string
wait_for(pid_t pid)
{
	int status;
	if (waitpid(pid, &status, 0) != pid)
		die("cannot wait for the program");
	if (WIFEXITED(status))
		return "exit " + std::to_string(WEXITSTATUS(status));
	return "signal " + signal_name(WTERMSIG(status));
}

std::string
time_limit_note(const std::string &status)
{
	if (status != "signal ALRM")
		return "";
	return " (the program ran past the " + std::to_string(time_limit) +
	       " s that the tests give it)";
}

bool
keeps_rest(Input in)
{
	return in == Input::file || in == Input::interrupted ||
	       in == Input::flaky;
}

bool
keeps_out(Output out)
{
	return out == Output::file;
}

void
check_ran(const Result &result)
{
	if (result.status == "exit 126" || result.status == "exit 127")
		refuse("the program cannot be run: " +
		       (result.err.empty()
		            ? "it ended with " + result.status +
		                  " and said nothing: check that it is a "
		                  "program for this processor and system, and "
		                  "that the loader and the libraries that it "
		                  "needs are there (file and ldd tell)"
		            : result.err.substr(0, result.err.find('\n'))));
}

Result
run(char **command, Buffering buffering, const std::string &input, Input in,
    Output out, const std::string &late)
{
	int stdin_fd = -1;
	int feed = -1;  // the writing end of a pipe or a socket
	size_t fed = 0; // what of the input a pipe took before the start
	int held = -1;  // closed once it has ended
	int filter[2] = {-1, -1}; // what the filter on reads comes through
	int ends[2];
	switch (in) {
	case Input::file: stdin_fd = temp_file(input); break;
	case Input::flaky:
		need_linux_5_8();
		stdin_fd = temp_file(input);
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0,
		               filter) != 0)
			die("cannot make a socket pair");
		break;
	case Input::pipe:
		make_channel(in, ends);
		stdin_fd = ends[0];
		feed = ends[1];
		fed = write_now(feed, input);
		if (fed == input.size()) {
			// all in the pipe, which then keeps the rest
			close(feed);
			feed = -1;
		} else {
			set_blocking(feed, true);
		}
		break;
	case Input::dir:
		stdin_fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (stdin_fd < 0)
			refuse(std::string("cannot open / as a directory: ") +
			       std::strerror(errno) +
			       "; the tests give it to the program as an "
			       "input that cannot be read");
		break;
	case Input::reset:
		make_reset_socket(ends);
		stdin_fd = ends[0];
		feed = ends[1];
		break;
	case Input::interrupted:
		make_channel(in, ends);
		stdin_fd = ends[0];
		feed = ends[1];
		write_now(feed, input);
		break;
	case Input::nonblocking:
		make_pipe(ends);
		make_nonblocking(ends[0]);
		stdin_fd = ends[0];
		held = ends[1]; // while it is open, input goes on
		break;
	}

	int stdout_fd = -1;
	switch (out) {
	case Output::file: stdout_fd = temp_file(""); break;
	case Output::full:
		stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
		if (stdout_fd < 0)
			refuse(std::string("cannot open /dev/full: ") +
			       std::strerror(errno) +
			       "; the tests need it, where every write fails: "
			       "in a chroot, make it (mknod -m 666 /dev/full c "
			       "1 7)");
		break;
	case Output::gone:
		make_pipe(ends);
		close(ends[0]);
		stdout_fd = ends[1];
		break;
	}
	int stderr_fd = temp_file("");

	Streams streams{stdin_fd, stdout_fd, stderr_fd};
	streams.read_filter = filter[1];
	pid_t pid = start(command, buffering, streams);
	if (in == Input::flaky) {
		close(filter[1]);
		int listener = receive_fd(filter[0]);
		close(filter[0]);
		unsigned long reads = fail_second_read(listener);
		close(listener);
		if (reads < 2)
			refuse("a flaky input's second read, which should "
			       "have failed, never came: the program's reads "
			       "of it stopped at " +
			       std::to_string(reads) +
			       "; give a flaky input that the program reads in "
			       "more than one read");
	} else if (in == Input::interrupted) {
		interrupt_read(pid, stdin_fd);
		// The socket holds it, and what the program leaves of it is
		// read back from the program's end.
		write_now(feed, late);
		close(feed);
	} else if (feed >= 0) {
		// What is left of the input, written while the program reads:
		// the rest of one larger than its pipe, or all of a reset
		// socket's, which closing feed then resets.  With the program's
		// end closed here, writing stops once the program has gone,
		// whatever it leaves unread.
		close(stdin_fd);
		stdin_fd = -1;
		write_all(feed, input.substr(fed), "the program's input");
		close(feed);
	}
	Result result;
	result.status = wait_for(pid);
	result.err = read_back(stderr_fd);
	check_ran(result);
	if (keeps_out(out))
		result.out = read_back(stdout_fd);
	// the program shared a file's offset, and left the rest of a pipe
	// that took the whole input, or of an interrupted input's socket
	if (keeps_rest(in) || (in == Input::pipe && stdin_fd >= 0))
		result.rest = read_all(stdin_fd);
	if (stdin_fd >= 0)
		close(stdin_fd);
	close(stdout_fd);
	close(stderr_fd);
	if (held >= 0)
		close(held);
	return result;
}
