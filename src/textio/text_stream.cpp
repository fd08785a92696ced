#include "textio/text_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "textio/bounded_text.h"
#include "textio/integer_token.h"

namespace voredira {

volatile std::sig_atomic_t PendingSignal = 0;

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr std::size_t kStdOutBufferSize = 128 * 1024;
constexpr std::size_t kFileBufferSize = 64 * 1024;
constexpr char kEndOfInputMark = 26;
constexpr int kEnd = -1;  // PeekByte: end of input or code 26
constexpr int kMaxLinkDepth = 40;

InputStream InStream;
OutputStream OutStream;
OutputStream ErrStream;
std::string DroppedErrors;
bool InterruptsHeld = false;
bool WatchingSignals = false;
sigset_t InterruptSignals;

// Lets a blocked signal that is waiting reach its handler.
void TakeBlockedSignals() {
  sigset_t Waiting;
  if (!WatchingSignals || sigpending(&Waiting) != 0) return;
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    if (sigismember(&InterruptSignals, Signal) == 1 && sigismember(&Waiting, Signal) == 1) {
      sigprocmask(SIG_UNBLOCK, &InterruptSignals, nullptr);
      sigprocmask(SIG_BLOCK, &InterruptSignals, nullptr);
      return;
    }
  }
}

// A signal is acted on at the next read, or when a write fails because of it
// (a terminal that hung up), so that the program never acts inside a handler.
void ThrowIfInterrupted() {
  if (InterruptsHeld) return;
  TakeBlockedSignals();
  if (PendingSignal != 0) throw ProgramInterrupted{PendingSignal};
}

// Waits until Fd has input, with the interrupt signals let through; false
// when a signal came first.
bool WaitForInputOrSignal(int Fd) {
  sigset_t Mask;
  sigprocmask(SIG_SETMASK, nullptr, &Mask);
  if (WatchingSignals) {
    for (int Signal = 1; Signal < NSIG; ++Signal) {
      if (sigismember(&InterruptSignals, Signal) == 1) sigdelset(&Mask, Signal);
    }
  }
  pollfd P{Fd, POLLIN, 0};
  return ppoll(&P, 1, nullptr, &Mask) >= 0 || errno != EINTR;
}

InputStream& Target(InputStream& S) { return S.Standard != nullptr ? *S.Standard : S; }
OutputStream& Target(OutputStream& S) { return S.Standard != nullptr ? *S.Standard : S; }

// A write waits for room however long it takes: a signal is acted on after it.
void WaitForRoom(int Fd) {
  pollfd P{Fd, POLLOUT, 0};
  while (poll(&P, 1, -1) < 0 && errno == EINTR) {
  }
}

// Writes all bytes out; false on any failure. A signal does not cut a write
// short: it is acted on after it.
bool TryWriteAll(OutputStream& Out, const char* Data, std::size_t Size) {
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
      WaitForRoom(Out.Fd);
    } else {
      return false;
    }
  }
  return true;
}

bool TryFlush(OutputStream& Out) {
  const bool Ok = TryWriteAll(Out, Out.Buffer.data(), Out.End);
  Out.End = 0;
  return Ok;
}

void Flush(OutputStream& Out) {
  if (Out.End > 0 && !TryFlush(Out)) FatalIoError(kErrWriteFailed);
}

void Put(OutputStream& Out, const char* Data, std::size_t Size) {
  // A large piece goes out directly rather than through the buffer; a closed
  // stream has no buffer, so its writes fail here.
  if (Size >= Out.Buffer.size() / 2) {
    Flush(Out);
    if (!TryWriteAll(Out, Data, Size)) FatalIoError(kErrWriteFailed);
    return;
  }
  if (Out.Buffer.size() - Out.End < Size) Flush(Out);
  std::memcpy(Out.Buffer.data() + Out.End, Data, Size);
  Out.End += Size;
}

void PutBlanks(OutputStream& Out, std::int64_t Count) {
  static constexpr char kBlanks[] = "                                ";
  constexpr std::int64_t kChunk = sizeof kBlanks - 1;
  for (; Count > 0; Count -= kChunk) {
    Put(Out, kBlanks, static_cast<std::size_t>(Count < kChunk ? Count : kChunk));
  }
}

// A read from standard input first shows everything written so far, so a
// prompt is always out before the program waits for its reply.
void BeforeRead(InputStream& In) {
  if (&In == &InStream) Flush(OutStream);
  ThrowIfInterrupted();
}

// Refills an empty input buffer; false at the end of input.
bool Fill(InputStream& In) {
  if (In.Fd < 0 || In.Ended) return false;
  if (In.Buffer.size() < kInputBufferSize) In.Buffer.resize(kInputBufferSize);
  In.Start = In.End = 0;
  for (;;) {
    ThrowIfInterrupted();
    if (WatchingSignals && !InterruptsHeld) {
      const bool Ready = WaitForInputOrSignal(In.Fd);
      // A signal that came with the input is acted on before the input.
      ThrowIfInterrupted();
      if (!Ready) continue;
    }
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
    // A descriptor that does not block is waited on here; a signal during
    // that wait is acted on like one during a read.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      while (!WaitForInputOrSignal(In.Fd)) ThrowIfInterrupted();
      continue;
    }
    FatalIoError(static_cast<std::uint16_t>(errno));
  }
}

// The next byte without taking it, waiting for input if none is held; kEnd
// at the end of input or at code 26, which no read ever takes.
int PeekByte(InputStream& In) {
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
std::size_t TextRun(const InputStream& In, std::size_t Max) {
  const char* P = In.Buffer.data() + In.Start;
  const std::size_t N = std::min(In.End - In.Start, Max);
  for (std::size_t I = 0; I < N; ++I) {
    if (P[I] == '\n' || P[I] == '\r' || P[I] == kEndOfInputMark) return I;
  }
  return N;
}

// Takes the current line's text into Line, up to Max characters in all.
void TakeLine(InputStream& In, std::string& Line, std::size_t Max) {
  while (Line.size() < Max) {
    const int C = PeekByte(In);
    if (C == kEnd || IsLineEnd(C)) return;
    const std::size_t N = TextRun(In, Max - Line.size());
    Line.append(In.Buffer.data() + In.Start, N);
    In.Start += N;
  }
}

std::string DirectoryOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::uint16_t OpenErrorNumber(int Err, const std::string& Path) {
  switch (Err) {
    case ENOENT: {
      // The platform says ENOENT for a missing file and a missing directory.
      const std::size_t Slash = Path.rfind('/');
      if (Slash == std::string::npos || Slash == 0) return kErrFileNotFound;
      struct stat Info;
      if (stat(DirectoryOf(Path).c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
        return kErrPathNotFound;
      }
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
  std::replace(Path.begin(), Path.end(), '\\', '/');
  return Path;
}

// The file that Path finally names: symbolic links are followed, also to a
// target that does not exist yet.
std::string FollowLinks(std::string Path) {
  for (int Depth = 0; Depth < kMaxLinkDepth; ++Depth) {
    struct stat Info;
    if (lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) return Path;
    char Link[4096];
    const ssize_t N = readlink(Path.c_str(), Link, sizeof Link);
    if (N <= 0 || static_cast<std::size_t>(N) >= sizeof Link) return Path;
    const std::string_view Next(Link, static_cast<std::size_t>(N));
    if (Next.front() == '/') {
      Path = Next;
    } else {
      Path = DirectoryOf(Path).append("/").append(Next);
    }
  }
  return Path;
}

// The permission bits a file created now gets.
mode_t NewFileMode() {
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

void ResetInput(InputStream& S) {
  S.Name.clear();
  S.Open = false;
  S.Fd = -1;
  S.Standard = nullptr;
  S.PendingLf = false;
  S.Ended = false;
  S.Buffer = {};
  S.Start = S.End = 0;
}

void ResetOutput(OutputStream& S) {
  S.Name.clear();
  S.Open = false;
  S.Fd = -1;
  S.Standard = nullptr;
  S.Console = false;
  S.Buffer = {};
  S.End = 0;
  S.Sink = nullptr;
  S.TempPath.clear();
  S.FinalPath.clear();
}

bool IsStandard(const InputStream& S) { return &S == &InStream; }
bool IsStandard(const OutputStream& S) { return &S == &OutStream || &S == &ErrStream; }

}  // namespace

InputStream::~InputStream() {
  if (!IsStandard(*this)) DiscardStream(*this);
}

OutputStream::~OutputStream() {
  if (!IsStandard(*this)) DiscardStream(*this);
}

void HoldInterrupts(bool Hold) { InterruptsHeld = Hold; }

void SetInterruptSignals(const sigset_t& Signals) {
  InterruptSignals = Signals;
  WatchingSignals = true;
  sigprocmask(SIG_BLOCK, &InterruptSignals, nullptr);
}

InputStream& StdIn() { return InStream; }
OutputStream& StdOut() { return OutStream; }
OutputStream& StdErr() { return ErrStream; }

void BindStandardStreams(int InputFd, int OutputFd, int ErrorFd) {
  ResetInput(InStream);
  InStream.Open = true;
  InStream.Fd = InputFd;
  ResetOutput(OutStream);
  OutStream.Open = true;
  OutStream.Fd = OutputFd;
  OutStream.Console = isatty(OutputFd) == 1;
  OutStream.Buffer.resize(kStdOutBufferSize);
  ResetOutput(ErrStream);
  ErrStream.Open = true;
  ErrStream.Fd = ErrorFd;
  ErrStream.Console = true;
  InterruptsHeld = false;
}

void BindStandardStreamsToMemory(std::string_view Input, std::string* Output, std::string* Errors) {
  ResetInput(InStream);
  InStream.Open = true;
  InStream.Buffer.assign(Input.begin(), Input.end());
  InStream.End = InStream.Buffer.size();
  ResetOutput(OutStream);
  OutStream.Open = true;
  OutStream.Sink = Output;
  OutStream.Buffer.resize(kStdOutBufferSize);
  ResetOutput(ErrStream);
  ErrStream.Open = true;
  DroppedErrors.clear();
  ErrStream.Sink = Errors != nullptr ? Errors : &DroppedErrors;
  ErrStream.Console = true;
  InterruptsHeld = false;
}

std::string ReadLine(InputStream& S, int Bound) {
  InputStream& In = Target(S);
  BeforeRead(In);
  std::string Line;
  TakeLine(In, Line, static_cast<std::size_t>(Bound < 0 ? 0 : Bound));
  return Line;
}

std::string ReadLongLine(InputStream& S) {
  InputStream& In = Target(S);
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

IntegerReply ReadInteger(InputStream& S, std::int32_t& Value) {
  InputStream& In = Target(S);
  BeforeRead(In);
  Value = 0;
  int C;
  while ((C = PeekByte(In)) != kEnd && C <= ' ') ++In.Start;
  if (C == kEnd) return IntegerReply::EndOfInput;

  constexpr std::size_t kTokenBound = 255;
  char Token[kTokenBound];
  std::size_t Length = 0;
  while (Length < kTokenBound && (C = PeekByte(In)) != kEnd && C > ' ') {
    Token[Length++] = static_cast<char>(C);
    ++In.Start;
  }
  if (!ParseIntegerToken(std::string_view(Token, Length), Value)) {
    Value = 0;
    return IntegerReply::NotANumber;
  }
  return IntegerReply::Number;
}

void SkipRestOfLine(InputStream& S) {
  InputStream& In = Target(S);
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

bool AtEndOfInput(InputStream& S) {
  InputStream& In = Target(S);
  BeforeRead(In);
  return PeekByte(In) == kEnd;
}

void WriteText(OutputStream& S, std::string_view Text, std::int64_t Width) {
  OutputStream& Out = Target(S);
  PutBlanks(Out, Width - static_cast<std::int64_t>(Text.size()));
  Put(Out, Text.data(), Text.size());
  // Every write is visible on a console when it returns.
  if (Out.Console) Flush(Out);
}

void WriteChar(OutputStream& S, char C, std::int64_t Width) {
  WriteText(S, std::string_view(&C, 1), Width);
}

void WriteInteger(OutputStream& S, std::int64_t Value, std::int64_t Width) {
  char Digits[24];
  WriteText(S, std::string_view(Digits, FormatDecimal(Digits, Value)), Width);
}

std::size_t FormatDecimal(char* Out, std::int64_t Value) {
  return static_cast<std::size_t>(std::to_chars(Out, Out + 20, Value).ptr - Out);
}

void EndLine(OutputStream& S) { WriteText(S, "\r\n"); }

void RingBell() { WriteText(OutStream, "\a"); }

std::uint16_t OpenForReading(InputStream& S, std::string_view Name) {
  DiscardStream(S);
  AssignBounded(S.Name, Name);
  if (Name.empty()) {
    S.Open = true;
    S.Standard = &InStream;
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
  S.Open = true;
  return 0;
}

void CreateForWriting(OutputStream& S, std::string_view Name) {
  DiscardStream(S);
  AssignBounded(S.Name, Name);
  if (Name.empty()) {
    S.Open = true;
    S.Standard = &OutStream;
    return;
  }
  const std::string Path = PlatformPath(Name);
  if (Path.find('\0') != std::string::npos) FatalIoError(EINVAL);
  const std::string Final = FollowLinks(Path);
  struct stat Old;
  const bool Exists = stat(Final.c_str(), &Old) == 0;
  int Fd;
  if (Exists && !S_ISREG(Old.st_mode)) {
    // A device or a FIFO cannot be replaced; it is written as it is.
    Fd = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) FatalIoError(OpenErrorNumber(errno, Path));
  } else {
    // Replacing a file that may not be written would bypass its own rights.
    if (Exists && faccessat(AT_FDCWD, Final.c_str(), W_OK, AT_EACCESS) != 0) {
      FatalIoError(OpenErrorNumber(errno, Final));
    }
    std::string Temp = DirectoryOf(Final) + "/.voredira-XXXXXX";
    Fd = mkstemp(Temp.data());
    if (Fd < 0) FatalIoError(OpenErrorNumber(errno, Final));
    S.TempPath = std::move(Temp);
    S.FinalPath = Final;
    if (Exists) {
      // Best effort: the new file is the old one's in every visible way.
      if (fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
      }
      fchmod(Fd, Old.st_mode & 07777);
    } else {
      fchmod(Fd, NewFileMode());
    }
  }
  S.Fd = Fd;
  S.Open = true;
  S.Buffer.resize(kFileBufferSize);
}

void CloseFile(OutputStream& S) {
  if (S.Standard != nullptr) {
    Flush(*S.Standard);
    ResetOutput(S);
    return;
  }
  if (!S.Open) return;
  Flush(S);
  struct stat Info;
  // A solution that is reported written must be on the disk, not in a cache
  // that a full disk may still refuse.
  if (fstat(S.Fd, &Info) == 0 && S_ISREG(Info.st_mode) && fsync(S.Fd) != 0 && errno != EINVAL) {
    FatalIoError(kErrWriteFailed);
  }
  const int Fd = S.Fd;
  S.Fd = -1;
  if (close(Fd) != 0 && errno != EINTR) FatalIoError(kErrWriteFailed);
  if (!S.TempPath.empty()) {
    if (rename(S.TempPath.c_str(), S.FinalPath.c_str()) != 0) FatalIoError(kErrWriteFailed);
    S.TempPath.clear();
    // The rename itself is on the disk once the directory is synced.
    const int Dir = open(DirectoryOf(S.FinalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir >= 0) {
      fsync(Dir);
      close(Dir);
    }
  }
  ResetOutput(S);
}

void CloseFile(InputStream& S) { DiscardStream(S); }

void DiscardStream(OutputStream& S) {
  if (S.Standard == nullptr && S.Fd >= 0 && !IsStandard(S)) close(S.Fd);
  if (!S.TempPath.empty()) unlink(S.TempPath.c_str());
  ResetOutput(S);
}

void DiscardStream(InputStream& S) {
  if (S.Standard == nullptr && S.Fd >= 0 && !IsStandard(S)) close(S.Fd);
  ResetInput(S);
}

bool IsSameFile(const InputStream& S, std::string_view Name) {
  if (S.Fd < 0 || S.Standard != nullptr) return false;
  const std::string Path = PlatformPath(Name);
  struct stat Read;
  struct stat Named;
  if (Path.find('\0') != std::string::npos || fstat(S.Fd, &Read) != 0 ||
      stat(Path.c_str(), &Named) != 0) {
    return false;
  }
  return Read.st_dev == Named.st_dev && Read.st_ino == Named.st_ino;
}

void WriteOut(OutputStream& S) { Flush(S); }

void EndProgram(int Status) {
  TryFlush(OutStream);
  throw ProgramEnd{Status};
}

void FatalIoError(std::uint16_t Number) {
  // A write that failed because the terminal hung up is the signal's to act on.
  ThrowIfInterrupted();
  const void* At = __builtin_return_address(0);
  TryFlush(OutStream);
  // Formatted in place: this also runs when memory is exhausted.
  char Report[96];
  std::size_t N = 0;
  const auto Append = [&](std::string_view Text) {
    std::memcpy(Report + N, Text.data(), Text.size());
    N += Text.size();
  };
  const auto AppendHex8 = [&](const void* Address) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto Bits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Address));
    for (int Shift = 28; Shift >= 0; Shift -= 4) Report[N++] = kDigits[(Bits >> Shift) & 15];
  };
  Append("Runtime error ");
  N += FormatDecimal(Report + N, Number);
  Append(" at $");
  AppendHex8(At);
  Append("\r\n  $");
  AppendHex8(reinterpret_cast<const void*>(&FatalIoError));
  Append("\r\n\r\n");
  TryWriteAll(OutStream, Report, N);
  throw ProgramEnd{Number & 0xFF};
}

}  // namespace voredira
