// The text layer: every byte the program reads or writes passes through here.
// A stream has one direction: an InputStream is read, an OutputStream is
// written, each bound to a POSIX file descriptor or, for tests, to memory.
// Input is cut into lines at LF, CR or CR LF; code 26 is the end of input.
// Output is buffered and written out before every read from standard input
// and at every end of the program. Neighbours: bounded_text.h (texts of at
// most 255 characters), integer_token.h (the syntax of integer replies).
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voredira {

// Error numbers reported by the layer; any other platform failure passes on
// its own errno.
constexpr std::uint16_t kErrFileNotFound = 2;
constexpr std::uint16_t kErrPathNotFound = 3;
constexpr std::uint16_t kErrAccessDenied = 5;
constexpr std::uint16_t kErrWriteFailed = 101;
constexpr std::uint16_t kErrOutOfMemory = 203;

// The longest line ReadLongLine will build; past it the layer treats memory as
// exhausted instead of growing without end (an input such as /dev/zero).
constexpr std::size_t kLongLineLimit = std::size_t{1} << 28;
// Lengths and positions are 32-bit signed throughout the program.
static_assert(kLongLineLimit <= 0x7FFFFFFF);

// A stream that is read. Bound to a file, to standard input (an empty name:
// it then works on standard input's own buffer, so a puzzle typed there and
// the replies share their bytes) or to memory.
struct InputStream {
  InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  ~InputStream();

  std::string Name;  // empty for the standard stream
  bool Open = false;
  int Fd = -1;  // -1 for a stream bound to memory
  // Set while bound by an empty name: every read goes to standard input.
  InputStream* Standard = nullptr;
  // A CR ended the last line and the LF that may follow it is not yet seen;
  // kept as a flag so that a line ended by CR never waits for the next byte.
  bool PendingLf = false;
  // The descriptor reported its end once; it is not asked again, so a console
  // whose user typed the end-of-input key stays at its end.
  bool Ended = false;
  std::vector<char> Buffer;  // input not yet taken is Buffer[Start, End)
  std::size_t Start = 0;
  std::size_t End = 0;
};

// A stream that is written. Bound to a file, to standard output (an empty
// name) or to memory.
struct OutputStream {
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();

  std::string Name;  // empty for the standard stream
  bool Open = false;
  int Fd = -1;
  // Set while bound by an empty name: every write goes to standard output.
  OutputStream* Standard = nullptr;
  // Standard output is a terminal: every write operation is shown at once.
  bool Console = false;
  std::vector<char> Buffer;  // output held back is Buffer[0, End)
  std::size_t End = 0;
  // For a stream bound to memory: where written-out bytes go.
  std::string* Sink = nullptr;
  // A file is written under a temporary name beside its own and renamed over
  // it only once complete, so a failed save leaves the old file as it was.
  std::string TempPath;
  std::string FinalPath;
};

// Thrown by EndProgram and FatalIoError; caught only at the program entry, so
// the whole dialogue can also run in-process. Unwinding writes out nothing.
struct ProgramEnd {
  int Status;
};

// Thrown by a read (or a failed write) once a signal has been recorded, so
// the program acts on it in its normal flow, never inside the handler.
struct ProgramInterrupted {
  int Signal;
};

// The signal that a handler recorded and nobody has acted on yet, or 0.
extern volatile std::sig_atomic_t PendingSignal;
// While set, reads and failed writes do not throw ProgramInterrupted: the
// program is already acting on a signal.
void HoldInterrupts(bool Hold);
// The signals whose handlers set PendingSignal. They are blocked from now on
// and let through only while a read waits for input, so that none can arrive
// between the check of PendingSignal and the wait.
void SetInterruptSignals(const sigset_t& Signals);

// The standard streams, open from the start to the end of the program.
// Standard error takes messages for the user outside the dialogue; every
// write to it is written out at once.
InputStream& StdIn();
OutputStream& StdOut();
OutputStream& StdErr();

// Binds the standard streams to file descriptors (the program) or to memory
// (tests: Input is all there is to read, Output and Errors receive what is
// written; without Errors, standard error's bytes are dropped). Either call
// resets every bit of stream state.
void BindStandardStreams(int InputFd, int OutputFd, int ErrorFd = 2);
void BindStandardStreamsToMemory(std::string_view Input, std::string* Output,
                                 std::string* Errors = nullptr);

// Reading. Each read is followed by SkipRestOfLine on the same stream.
std::string ReadLine(InputStream& S, int Bound);
std::string ReadLongLine(InputStream& S);
// An integer reply: blanks and line ends before the token are skipped, the
// token is at most 255 characters (integer_token.h gives its syntax).
enum class IntegerReply : std::uint8_t { Number, EndOfInput, NotANumber };
IntegerReply ReadInteger(InputStream& S, std::int32_t& Value);
void SkipRestOfLine(InputStream& S);
// Whether the next read finds the end of input (or code 26); waits for input.
bool AtEndOfInput(InputStream& S);

// Writing: a field width right-aligns a value with blanks; it never cuts.
void WriteText(OutputStream& S, std::string_view Text, std::int64_t Width = 0);
void WriteChar(OutputStream& S, char C, std::int64_t Width = 0);
void WriteInteger(OutputStream& S, std::int64_t Value, std::int64_t Width = 0);
void EndLine(OutputStream& S);
void RingBell();
// Writes Value's decimal digits, as WriteInteger shows them, into Out (room
// for 20 characters); returns how many.
std::size_t FormatDecimal(char* Out, std::int64_t Value);

// Files. OpenForReading hands its error number back (0 on success); the rest
// end the program through FatalIoError on failure. An empty name stands for
// the standard stream; both "/" and "\" separate directories.
std::uint16_t OpenForReading(InputStream& S, std::string_view Name);
// A regular file (or a new one) is written under a temporary name in its
// directory and replaces the old one at CloseFile, keeping its permission
// bits; a symbolic link's target is replaced and the link stays. Any other
// existing file (a device, a FIFO) is written in place.
void CreateForWriting(OutputStream& S, std::string_view Name);
// Writes out what is held back, syncs a regular file to the disk and puts it
// in place; afterwards the stream is closed and bound to nothing.
void CloseFile(OutputStream& S);
void CloseFile(InputStream& S);
// Releases a stream without writing out what it holds back (a temporary file
// is removed); for the end of a run, so an in-process run leaks nothing.
void DiscardStream(OutputStream& S);
void DiscardStream(InputStream& S);
// Whether Name leads to the file that S reads (same device and inode).
bool IsSameFile(const InputStream& S, std::string_view Name);

// Writes out what S holds back now; a failure is the fatal stop 101. For a
// command whose output is its result: at EndProgram a failure to write out
// the rest is ignored and the status stays.
void WriteOut(OutputStream& S);

// Ending the program.
[[noreturn]] void EndProgram(int Status);
[[noreturn]] void FatalIoError(std::uint16_t Number);

}  // namespace voredira
