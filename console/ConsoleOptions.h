#pragma once
// The options beside the documented command line forms ("--quiet", "--map FILE", ...), and
// the console that carries out --quiet.
#include <string>

#include "console/ConsoleIO.h"
#include "imaging/DiskImager.h"
#include "imaging/FluxConversion.h"

namespace Tarvelin {

enum class ErrorAnswer { Ask, Retry, Ignore, Abort };

struct ConsoleOptions {
    int retries = -1;  // --retries N: retries before the question; -1 as documented
    ErrorAnswer onError = ErrorAnswer::Ask;
    bool quiet = false;
    std::wstring mapFile;      // --map: a picture of the sector map, .png or .svg
    std::wstring reportFile;   // --report: the read's report, JSON
    std::wstring mergeFile;    // --merge: an earlier read of the same disk ...
    std::wstring mergeReport;  // ... and its report (--merge-report, else the image's name with .json)
    DensityChoice density = DensityChoice::FromImage;  // --dd, --hd: conversions
    bool info = false;         // --info: the files of the image, and which of them are damaged
    bool badSectorFiller = false;  // --bad-sector-filler: sectors never found get the filler, not zeros
    std::wstring batchFolder;  // --batch: one disk after another into this folder
    bool batchScp = false;     // --scp: ... as SCP flux images
    bool batchAdf = false;     // --adf: ... as ADF images too (the default without --scp)
    bool batchAdz = false;     // --adz: ... the ADF images gzip-compressed, as .adz files
    std::wstring summaryFile;  // --summary: the batch's table, .csv or .json
    bool fluxFallback = false;  // --flux-fallback: a given-up track of an ADF read decoded from its flux
    bool clean = false;  // --clean: an SCP write encodes the tracks whose sectors all decode afresh
    bool extract = false;        // --extract: save the image's files ...
    std::wstring extractFolder;  // ... into this folder (a batch takes none: each disk's beside its image)
    bool undelete = false;       // --undelete: deleted files too

    bool any() const;
};

// The verify question after a write series comes after this many attempts.
inline constexpr int WriteAttemptsPerSeries = 5;

// The answer --on-error gives a question: Retry, Skip (for ignore) or Abort; Continue for Ask,
// when the user answers.
WriteResponse scriptedResponse(ErrorAnswer answer);

// The console every job talks through: under --quiet it holds back progress lines, mode
// banners, advice and the questions the options answered.
class OptionsConsole : public ConsoleIO {
public:
    OptionsConsole(ConsoleIO& inner, const ConsoleOptions& options) : inner_(inner), options_(options) {}

    void print(const std::string& text) override { inner_.print(text); }
    void show(TextKind kind, const std::string& text) override;
    int readKey() override { return inner_.readKey(); }
    void beginJob() override { inner_.beginJob(); }
    void endJob() override { inner_.endJob(); }
    bool stopRequested() override { return inner_.stopRequested(); }
    void setConnecting(bool connecting) override { inner_.setConnecting(connecting); }

private:
    ConsoleIO& inner_;
    const ConsoleOptions& options_;
};

}  // namespace Tarvelin
