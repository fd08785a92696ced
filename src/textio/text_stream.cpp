#include "textio/text_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "textio/bounded_text.h"
#include "textio/integer_token.h"

namespace voredira {

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr std::size_t kOutputBufferSize = 128 * 1024;
constexpr char kEndOfInputMark = 26;
constexpr int kEnd = -1;  // PeekByte: end of input or code 26

TextStream InStream;
TextStream OutStream;

// A stream bound to a standard stream works on that stream's buffer, so that
// a puzzle read from standard input and the replies share their bytes.
TextStream& Resolve(TextStream& S) {
  if (!S.Standard) return S;
  return S.Mode == StreamMode::Writing ? OutStream : InStream;
}

void WaitFor(int Fd, short Events) {
  pollfd P{Fd, Events, 0};
  while (poll(&P, 1, -1) < 0 && errno == EINTR) {
  }
}

// Writes all bytes out; false on any failure.
bool TryWriteAll(TextStream& Out, const char* Data, std::size_t Size) {
  if (Out.Sink != nullptr) {
    Out.Sink->append(Data, Size);
    return true;
  }
  if (Out.Fd < 0) return false;
  while (Size > 0) {
    const ssize_t N = write(Out.Fd, Data, Size);
    if (N > 0) {
      Data += N;
      Size -= static_cast<std::size_t>(N);
    } else if (N < 0 && errno == EINTR) {
      continue;
    } else if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFor(Out.Fd, POLLOUT);
    } else {
      return false;
    }
  }
  return true;
}

bool TryFlush(TextStream& Out) {
  const bool Ok = TryWriteAll(Out, Out.Buffer.data(), Out.End);
  Out.End = 0;
  return Ok;
}

void Flush(TextStream& Out) {
  if (Out.End > 0 && !TryFlush(Out)) FatalIoError(kErrWriteFailed);
}

void Put(TextStream& Out, const char* Data, std::size_t Size) {
  // A large piece goes out directly rather than through the buffer.
  if (Size >= Out.Buffer.size() / 2) {
    Flush(Out);
    if (!TryWriteAll(Out, Data, Size)) FatalIoError(kErrWriteFailed);
    return;
  }
  if (Out.Buffer.size() - Out.End < Size) Flush(Out);
  std::memcpy(Out.Buffer.data() + Out.End, Data, Size);
  Out.End += Size;
}

void PutBlanks(TextStream& Out, std::int64_t Count) {
  static constexpr char kBlanks[] = "                                ";
  constexpr std::int64_t kChunk = sizeof kBlanks - 1;
  for (; Count > 0; Count -= kChunk) {
    Put(Out, kBlanks, static_cast<std::size_t>(Count < kChunk ? Count : kChunk));
  }
}

// Every write is visible on a console when it returns.
void AfterWrite(TextStream& Out) {
  if (Out.Console) Flush(Out);
}

// A read from standard input first shows everything written so far, so a
// prompt is always out before the program waits for its reply.
void BeforeRead(TextStream& In) {
  if (&In == &InStream) Flush(OutStream);
}

// Refills an empty input buffer; false at the end of input.
bool Fill(TextStream& In) {
  if (In.Fd < 0 || In.Ended) return false;
  if (In.Buffer.size() < kInputBufferSize) In.Buffer.resize(kInputBufferSize);
  In.Start = In.End = 0;
  for (;;) {
    const ssize_t N = read(In.Fd, In.Buffer.data(), In.Buffer.size());
    if (N > 0) {
      In.End = static_cast<std::size_t>(N);
      return true;
    }
    if (N == 0) {
      In.Ended = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFor(In.Fd, POLLIN);
      continue;
    }
    FatalIoError(static_cast<std::uint16_t>(errno));
  }
}

// The next byte without taking it, waiting for input if none is held; kEnd
// at the end of input or at code 26, which no read ever takes.
int PeekByte(TextStream& In) {
  for (;;) {
    if (In.Start == In.End && !Fill(In)) return kEnd;
    const unsigned char C = static_cast<unsigned char>(In.Buffer[In.Start]);
    if (In.PendingLf) {
      In.PendingLf = false;
      if (C == '\n') {
        ++In.Start;
        continue;
      }
    }
    return C == kEndOfInputMark ? kEnd : C;
  }
}

bool IsLineEnd(int C) { return C == '\n' || C == '\r'; }

// Length of the run of held bytes from Start that are part of the line's text.
std::size_t TextRun(const TextStream& In, std::size_t Max) {
  const char* P = In.Buffer.data() + In.Start;
  const std::size_t N = std::min(In.End - In.Start, Max);
  for (std::size_t I = 0; I < N; ++I) {
    if (P[I] == '\n' || P[I] == '\r' || P[I] == kEndOfInputMark) return I;
  }
  return N;
}

// Takes the current line's text into Line, up to Max characters in all.
void TakeLine(TextStream& In, std::string& Line, std::size_t Max) {
  while (Line.size() < Max) {
    const int C = PeekByte(In);
    if (C == kEnd || IsLineEnd(C)) return;
    const std::size_t N = TextRun(In, Max - Line.size());
    Line.append(In.Buffer.data() + In.Start, N);
    In.Start += N;
  }
}

std::uint16_t OpenErrorNumber(int Err, const std::string& Path) {
  switch (Err) {
    case ENOENT: {
      // The platform says ENOENT for a missing file and a missing directory.
      const std::size_t Slash = Path.rfind('/');
      if (Slash == std::string::npos || Slash == 0) return kErrFileNotFound;
      struct stat Info;
      const std::string Dir = Path.substr(0, Slash);
      if (stat(Dir.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) return kErrPathNotFound;
      return kErrFileNotFound;
    }
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
    case EROFS:
      return kErrAccessDenied;
    default:
      return static_cast<std::uint16_t>(Err);
  }
}

std::string PlatformPath(std::string_view Name) {
  std::string Path(Name);
  for (char& C : Path) {
    if (C == '\\') C = '/';
  }
  return Path;
}

void Bind(TextStream& S, std::string_view Name) {
  DiscardStream(S);
  AssignBounded(S.Name, Name);
}

void AppendHex8(std::string& Out, const void* Address) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto Bits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Address));
  for (int Shift = 28; Shift >= 0; Shift -= 4) Out.push_back(kDigits[(Bits >> Shift) & 15]);
}

void ResetStandard(TextStream& S, StreamMode Mode) {
  S = TextStream{};
  S.Mode = Mode;
  S.Standard = true;
}

}  // namespace

TextStream& StdIn() { return InStream; }
TextStream& StdOut() { return OutStream; }

void BindStandardStreams(int InputFd, int OutputFd) {
  ResetStandard(InStream, StreamMode::Reading);
  InStream.Fd = InputFd;
  ResetStandard(OutStream, StreamMode::Writing);
  OutStream.Fd = OutputFd;
  OutStream.Console = isatty(OutputFd) == 1;
  OutStream.Buffer.resize(kOutputBufferSize);
}

void BindStandardStreamsToMemory(std::string_view Input, std::string* Output) {
  ResetStandard(InStream, StreamMode::Reading);
  InStream.Buffer.assign(Input.begin(), Input.end());
  InStream.End = InStream.Buffer.size();
  ResetStandard(OutStream, StreamMode::Writing);
  OutStream.Sink = Output;
  OutStream.Buffer.resize(kOutputBufferSize);
}

std::string ReadLine(TextStream& S, int Bound) {
  TextStream& In = Resolve(S);
  BeforeRead(In);
  std::string Line;
  TakeLine(In, Line, static_cast<std::size_t>(Bound < 0 ? 0 : Bound));
  return Line;
}

std::string ReadLongLine(TextStream& S) {
  TextStream& In = Resolve(S);
  BeforeRead(In);
  std::string Line;
  try {
    TakeLine(In, Line, kLongLineLimit);
  } catch (const std::bad_alloc&) {
    FatalIoError(kErrOutOfMemory);
  }
  if (Line.size() == kLongLineLimit) {
    const int C = PeekByte(In);
    if (C != kEnd && !IsLineEnd(C)) FatalIoError(kErrOutOfMemory);
  }
  // The line was grown by doubling; a long ciphertext keeps no spare half.
  if (Line.capacity() - Line.size() > kInputBufferSize) Line.shrink_to_fit();
  return Line;
}

bool ReadIntegerOrEnd(TextStream& S, std::int32_t& Value) {
  TextStream& In = Resolve(S);
  BeforeRead(In);
  Value = 0;
  int C;
  while ((C = PeekByte(In)) != kEnd && C <= ' ') ++In.Start;
  if (C == kEnd) return true;

  constexpr std::size_t kTokenBound = 255;
  char Token[kTokenBound];
  std::size_t Length = 0;
  while (Length < kTokenBound && (C = PeekByte(In)) != kEnd && C > ' ') {
    Token[Length++] = static_cast<char>(C);
    ++In.Start;
  }
  if (!ParseIntegerToken(std::string_view(Token, Length), Value)) FatalIoError(kErrBadInteger);
  return false;
}

std::int32_t ReadInteger(TextStream& S) {
  std::int32_t Value;
  ReadIntegerOrEnd(S, Value);
  return Value;
}

void SkipRestOfLine(TextStream& S) {
  TextStream& In = Resolve(S);
  BeforeRead(In);
  for (;;) {
    const int C = PeekByte(In);
    if (C == kEnd) return;
    if (IsLineEnd(C)) {
      ++In.Start;
      // The LF of a CR LF pair is dropped by the next read that meets it.
      In.PendingLf = C == '\r';
      return;
    }
    In.Start += TextRun(In, In.End - In.Start);
  }
}

bool AtEndOfInput(TextStream& S) {
  TextStream& In = Resolve(S);
  BeforeRead(In);
  return PeekByte(In) == kEnd;
}

void WriteText(TextStream& S, std::string_view Text, std::int64_t Width) {
  TextStream& Out = Resolve(S);
  PutBlanks(Out, Width - static_cast<std::int64_t>(Text.size()));
  Put(Out, Text.data(), Text.size());
  AfterWrite(Out);
}

void WriteChar(TextStream& S, char C, std::int64_t Width) {
  WriteText(S, std::string_view(&C, 1), Width);
}

void WriteInteger(TextStream& S, std::int64_t Value, std::int64_t Width) {
  char Digits[24];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Value);
  WriteText(S, std::string_view(Digits, static_cast<std::size_t>(Result.ptr - Digits)), Width);
}

void EndLine(TextStream& S) { WriteText(S, "\r\n"); }

void RingBell() { WriteText(OutStream, "\a"); }

std::uint16_t OpenForReading(TextStream& S, std::string_view Name) {
  Bind(S, Name);
  if (Name.empty()) {
    S.Mode = StreamMode::Reading;
    S.Standard = true;
    return 0;
  }
  const std::string Path = PlatformPath(Name);
  if (Path.find('\0') != std::string::npos) return EINVAL;
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (Fd < 0) return OpenErrorNumber(errno, Path);
  struct stat Info;
  if (fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    close(Fd);
    return kErrAccessDenied;
  }
  S.Fd = Fd;
  S.Mode = StreamMode::Reading;
  return 0;
}

void CreateForWriting(TextStream& S, std::string_view Name) {
  Bind(S, Name);
  if (Name.empty()) {
    S.Mode = StreamMode::Writing;
    S.Standard = true;
    return;
  }
  const std::string Path = PlatformPath(Name);
  if (Path.find('\0') != std::string::npos) FatalIoError(EINVAL);
  const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (Fd < 0) FatalIoError(OpenErrorNumber(errno, Path));
  S.Fd = Fd;
  S.Mode = StreamMode::Writing;
  S.Buffer.resize(kInputBufferSize);
}

void CloseFile(TextStream& S) {
  if (S.Standard) {
    if (S.Mode == StreamMode::Writing) Flush(OutStream);
    S.Mode = StreamMode::Closed;
    return;
  }
  if (S.Mode == StreamMode::Writing) {
    Flush(S);
    // A solution that is reported written must be on the disk, not in a cache
    // that a full disk may still refuse.
    struct stat Info;
    if (fstat(S.Fd, &Info) == 0 && S_ISREG(Info.st_mode) && fsync(S.Fd) != 0 && errno != EINVAL) {
      FatalIoError(kErrWriteFailed);
    }
    const int Fd = S.Fd;
    S.Fd = -1;
    S.Mode = StreamMode::Closed;
    if (close(Fd) != 0 && errno != EINTR) FatalIoError(kErrWriteFailed);
    return;
  }
  DiscardStream(S);
}

void DiscardStream(TextStream& S) {
  if (!S.Standard && S.Fd >= 0) close(S.Fd);
  S = TextStream{};
}

void EndProgram(int Status) {
  TryFlush(OutStream);
  throw ProgramEnd{Status};
}

void FatalIoError(std::uint16_t Number) {
  const void* At = __builtin_return_address(0);
  TryFlush(OutStream);
  std::string Report = "Runtime error ";
  char Digits[8];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Number);
  Report.append(Digits, static_cast<std::size_t>(Result.ptr - Digits));
  Report += " at $";
  AppendHex8(Report, At);
  Report += "\r\n  $";
  AppendHex8(Report, reinterpret_cast<const void*>(&FatalIoError));
  Report += "\r\n\r\n";
  TryWriteAll(OutStream, Report.data(), Report.size());
  throw ProgramEnd{Number & 0xFF};
}

}  // namespace voredira
