// The text layer: every byte the program reads or writes passes through here.
// Streams are bound to POSIX file descriptors, or to memory for tests. Input is
// cut into lines at LF, CR or CR LF; code 26 is the end of input. Output is
// buffered and written out before every read from standard input and at every
// end of the program.
#pragma once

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
constexpr std::uint16_t kErrBadInteger = 106;
constexpr std::uint16_t kErrOutOfMemory = 203;

// The longest line ReadLongLine will build; past it the layer treats memory as
// exhausted instead of growing without end (an input such as /dev/zero).
constexpr std::size_t kLongLineLimit = std::size_t{1} << 28;

enum class StreamMode : std::uint8_t { Closed, Reading, Writing };

struct TextStream {
  std::string Name;  // empty for the standard streams
  StreamMode Mode = StreamMode::Closed;
  int Fd = -1;  // -1 for a stream bound to memory
  // Bound to standard input or output: reads and writes go to those streams,
  // and closing leaves them open.
  bool Standard = false;
  // Standard output is a terminal: every write operation is shown at once.
  bool Console = false;
  // A CR ended the last line and the LF that may follow it is not yet seen;
  // kept as a flag so that a line ended by CR never waits for the next byte.
  bool PendingLf = false;
  // The descriptor reported its end once; it is not asked again, so a console
  // whose user typed the end-of-input key stays at its end.
  bool Ended = false;
  // Input not yet taken (reading), or output held back (writing).
  std::vector<char> Buffer;
  std::size_t Start = 0;
  std::size_t End = 0;
  // For a writing stream bound to memory: where flushed bytes go.
  std::string* Sink = nullptr;
};

// Thrown by EndProgram and FatalIoError; caught only at the program entry, so
// the whole dialogue can also run in-process. Unwinding writes out nothing.
struct ProgramEnd {
  int Status;
};

// The standard streams, open from the start to the end of the program.
TextStream& StdIn();
TextStream& StdOut();

// Binds the standard streams to file descriptors (the program) or to memory
// (tests: Input is all there is to read, Output receives what is written).
// Either call resets every bit of stream state.
void BindStandardStreams(int InputFd, int OutputFd);
void BindStandardStreamsToMemory(std::string_view Input, std::string* Output);

// Reading. Each read is followed by SkipRestOfLine on the same stream.
std::string ReadLine(TextStream& S, int Bound);
std::string ReadLongLine(TextStream& S);
std::int32_t ReadInteger(TextStream& S);
// As ReadInteger, but tells whether it reached the end of input before a
// token (Value is then 0).
bool ReadIntegerOrEnd(TextStream& S, std::int32_t& Value);
void SkipRestOfLine(TextStream& S);
// Whether the next read finds the end of input (or code 26); waits for input.
bool AtEndOfInput(TextStream& S);

// Writing: a field width right-aligns a value with blanks; it never cuts.
void WriteText(TextStream& S, std::string_view Text, std::int64_t Width = 0);
void WriteChar(TextStream& S, char C, std::int64_t Width = 0);
void WriteInteger(TextStream& S, std::int64_t Value, std::int64_t Width = 0);
void EndLine(TextStream& S);
void RingBell();

// Files. OpenForReading hands its error number back (0 on success); the rest
// end the program through FatalIoError on failure. An empty name stands for
// the standard stream; both "/" and "\" separate directories.
std::uint16_t OpenForReading(TextStream& S, std::string_view Name);
void CreateForWriting(TextStream& S, std::string_view Name);
void CloseFile(TextStream& S);
// Releases a stream's descriptor without writing out what it holds back; for
// the end of a run, so an in-process run leaks nothing.
void DiscardStream(TextStream& S);

// Ending the program.
[[noreturn]] void EndProgram(int Status);
[[noreturn]] void FatalIoError(std::uint16_t Number);

}  // namespace voredira
