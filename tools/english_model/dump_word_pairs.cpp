// Reads the word pairs of a CMU Sphinx language model (Debian's
// pocketsphinx-en-us) through libsphinxbase and prints them as text, for
// make_english_model's --pairs option:
//   U word log10P      the word's own probability
//   W word log10B      its backoff weight: what a follower not listed after it
//                      scores, less that follower's own probability
//   B first second log10P(second | first)   each listed pair
// Only words of the letters a-z count. The model's files of this version
// cannot be written out as ARPA text (sphinx_lm_convert stops on an
// assertion after the single words), so every pair is asked for: a pair is
// listed when the model's answer comes from a pair, not from backing off.
// Build: g++ -O2 -std=c++20 dump_word_pairs.cpp $(pkg-config --cflags --libs sphinxbase)
// Run:   dump_word_pairs MODEL [WORKERS] > pairs.txt
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Letters(const char* Word) {
  if (*Word == '\0') return false;
  for (; *Word != '\0'; ++Word)
    if (*Word < 'a' || *Word > 'z') return false;
  return true;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 2) {
    std::fprintf(stderr, "usage: dump_word_pairs MODEL [WORKERS]\n");
    return 2;
  }
  const int Workers = Argc > 2 ? std::max(1, std::atoi(Argv[2])) : 8;
  logmath_t* Math = logmath_init(1.0001, 0, 0);
  ngram_model_t* Model = ngram_model_read(nullptr, Argv[1], NGRAM_AUTO, Math);
  if (Model == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", Argv[1]);
    return 1;
  }
  std::vector<std::string> Words;
  std::vector<int32> Ids;
  const auto Size = static_cast<int32>(ngram_model_get_counts(Model)[0]);
  for (int32 Id = 0; Id < Size; ++Id) {
    const char* Word = ngram_word(Model, Id);
    if (Word != nullptr && Letters(Word)) {
      Words.emplace_back(Word);
      Ids.push_back(Id);
    }
  }
  // Each worker writes the pairs of every Workers-th first word to its own
  // file; the files are then printed in order, first words in the model's.
  std::vector<std::string> Parts;
  for (int K = 0; K < Workers; ++K) {
    char Name[] = "/tmp/dump_word_pairs.XXXXXX";
    const int Fd = mkstemp(Name);
    if (Fd < 0) return 1;
    close(Fd);
    Parts.emplace_back(Name);
  }
  const auto Log10 = [&](int32 Score) { return logmath_log_to_log10(Math, Score); };
  std::vector<pid_t> Children;
  for (int K = 0; K < Workers; ++K) {
    const pid_t Child = fork();
    if (Child < 0) return 1;
    if (Child > 0) {
      Children.push_back(Child);
      continue;
    }
    std::FILE* Out = std::fopen(Parts[K].c_str(), "w");
    if (Out == nullptr) _exit(1);
    for (std::size_t A = static_cast<std::size_t>(K); A < Words.size();
         A += static_cast<std::size_t>(Workers)) {
      int32 History = Ids[A];
      int32 Used = 0;
      std::fprintf(Out, "U %s %.5f\n", Words[A].c_str(),
                   Log10(ngram_ng_score(Model, Ids[A], nullptr, 0, &Used)));
      bool Weighed = false;
      for (std::size_t B = 0; B < Words.size(); ++B) {
        const int32 Score = ngram_ng_score(Model, Ids[B], &History, 1, &Used);
        if (Used == 2) {
          std::fprintf(Out, "B %s %s %.5f\n", Words[A].c_str(), Words[B].c_str(), Log10(Score));
        } else if (!Weighed) {
          const int32 Own = ngram_ng_score(Model, Ids[B], nullptr, 0, &Used);
          std::fprintf(Out, "W %s %.5f\n", Words[A].c_str(), Log10(Score) - Log10(Own));
          Weighed = true;
        }
      }
    }
    _exit(std::fclose(Out) == 0 ? 0 : 1);
  }
  bool Failed = false;
  for (const pid_t Child : Children) {
    int Status = 0;
    Failed |= waitpid(Child, &Status, 0) < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0;
  }
  // Interleave the workers' files back into the words' order.
  std::vector<std::FILE*> In;
  for (const std::string& Part : Parts) In.push_back(std::fopen(Part.c_str(), "r"));
  std::vector<std::string> Pending(In.size());
  char Line[256];
  for (std::size_t A = 0; A < Words.size() && !Failed; ++A) {
    std::FILE* From = In[A % In.size()];
    std::string& Held = Pending[A % In.size()];
    // A word's lines run from its U line to the next U line.
    if (Held.empty() && std::fgets(Line, sizeof Line, From) != nullptr) Held = Line;
    std::fputs(Held.c_str(), stdout);
    Held.clear();
    while (std::fgets(Line, sizeof Line, From) != nullptr) {
      if (Line[0] == 'U') {
        Held = Line;
        break;
      }
      std::fputs(Line, stdout);
    }
  }
  for (std::size_t K = 0; K < In.size(); ++K) {
    if (In[K] != nullptr) std::fclose(In[K]);
    std::remove(Parts[K].c_str());
  }
  ngram_model_free(Model);
  logmath_free(Math);
  return Failed || std::fflush(stdout) != 0 ? 1 : 0;
}
