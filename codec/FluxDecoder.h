#pragma once
// From flux intervals back to MFM bits, for flux images read without a board.
//
//   flux        |<-- 4 us -->|<---- 6 us ---->|<-- 4 us -->|        DD, 2 us cells
//   cells       |  0     1   |  0    0     1  |  0     1   |
//   MFM bits     0 1 0 0 1 0 1 ...                            bit 7 of each byte first
//
// Each interval is a whole number of cells ending in the cell that holds the transition. The
// cell length is not trusted: drives spin a few percent off and wobble, so a clock follows
// the flux. It measures every interval against its current cell, corrects its phase by part
// of the error and its frequency by a smaller part, within +-25% of the nominal cell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tarvelin {

inline constexpr uint32_t DdCellNs = 2000;
inline constexpr uint32_t HdCellNs = 1000;

// Replaces mfm with the bits of intervals (ns), packed bit 7 first; a last partial byte is
// filled with 0s. Returns the number of bits decoded.
size_t fluxToMfm(std::span<const uint32_t> intervalsNs, uint32_t cellNs, std::vector<uint8_t>& mfm);

// The quick way for flux that keeps to its cells, as most images do: every interval rounded to
// whole cells of one length, the average of the track. No clock follows the flux, so a drive
// that wobbles or jitters much comes out with wrong bits; the caller goes on to fluxToMfm for
// a track that does not decode cleanly this way.
size_t steadyFluxToMfm(std::span<const uint32_t> intervalsNs, uint32_t cellNs, std::vector<uint8_t>& mfm);

// The cells of every interval as one of the decoders above sees them (at least 1, at most
// MaxRunCells), for callers that need to know which bit each interval ends at. runs is
// overwritten. centreNs is the cell the decoder starts from, which may be a measured one.
inline constexpr unsigned MaxRunCells = 64;
void steadyFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, std::vector<uint8_t>& runs);
void followFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, std::vector<uint8_t>& runs);

// A phase-locked loop as flux readers commonly build it: the interval is cut into cells of the
// current clock (the last cell, holding the transition, is the one that has less than half a
// clock left over); the clock then moves by frequencyGain x the time left over, and that time,
// shrunk by phaseGain, is carried into the next interval. A run longer than MFM allows pulls the
// clock towards the centre instead. The clock stays within +-clamp of the centre.
struct PllSettings {
    double frequencyGain;
    double phaseGain;
    double clamp;
};
inline constexpr PllSettings BriskPll{0.05, 0.60, 0.10};  // follows a fast wobble
inline constexpr PllSettings CalmPll{0.01, 0.10, 0.10};
inline constexpr PllSettings StillPll{0.001, 0.10, 0.10};  // jitter around a steady speed
void pllFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, const PllSettings& settings,
                   std::vector<uint8_t>& runs);

// For jitter, which moves each transition on its own: the still PLL's clock only measures the
// cell, and every transition's place in cells is taken against the grid that the transitions
// around it (SmoothWindow each side) agree on, which no single late or early one can pull.
// The cells are then chosen for the whole list at once, each transition among the three
// nearest grid points, so that the runs MFM allows (2 to 4 cells) cost the least squared
// distance from the grid. A slip of the clock does not move the grid, so it is not repeated.
inline constexpr size_t SmoothWindow = 32;
struct SmoothScratch {  // the caller's, reused from track to track
    std::vector<double> places, cosines, sines;
    std::vector<int64_t> nearest;
    std::vector<std::array<uint8_t, 3>> from;
};
void smoothFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, SmoothScratch& scratch,
                      std::vector<uint8_t>& runs);

// Packs runs into MFM bytes (each run: n - 1 zeros, then a 1), bit 7 first. Returns the bits.
size_t runsToMfm(std::span<const uint8_t> runs, std::vector<uint8_t>& mfm);

// For a caller that decodes track after track into one buffer: mfm grows as needed and never
// shrinks, so it is not filled again each time; the bits decoded are its first (bits + 7) / 8
// bytes, a last partial byte filled with 0s, and what lies beyond is left as it was.
size_t runsIntoMfm(std::span<const uint8_t> runs, std::vector<uint8_t>& mfm);
// The steady way over intervals given in pieces, one after the other (a revolution, then its
// start again after the join), straight into MFM bytes as runsIntoMfm leaves them: the bits of
// steadyFluxToRuns and runsToMfm over the pieces in a row, without the runs. bitsAfter[i] (one
// entry a piece) is the number of bits up to the end of piece i.
size_t steadyPiecesIntoMfm(std::span<const std::span<const uint32_t>> pieces, double centreNs,
                           std::vector<uint8_t>& mfm, std::span<size_t> bitsAfter);

// True when the intervals look like a high-density recording (1 us cells): HD flux has a
// share of 2-cell intervals near 2 us, where DD flux, even 10% fast, has none.
bool looksHighDensity(std::span<const uint32_t> intervalsNs);
// False when that share says little either way: HD data gives far more, DD data none, but
// unformatted surface on a DD track (the end of a track written part way) gives some.
bool densityIsPlain(std::span<const uint32_t> intervalsNs);

}  // namespace Tarvelin
