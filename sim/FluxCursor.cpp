/*
 * Plays a track's stored intervals as an endless run of steps in real time. The constructor turns
 * the intervals into cumulative positions and finds the first one ahead of the head; next() then
 * walks them, wrapping at the index. The scale from track time to real time is drawn once per
 * revolution, so speed changes only at the index.
 */
#include "sim/FluxCursor.h"

#include <algorithm>
#include <cmath>

namespace sim {

FluxCursor::FluxCursor(const Track& track, double startNs, double rpm, double jitter, uint32_t seed)
    : track_(track), rpm_(rpm > 1 ? rpm : 300.0), jitter_(jitter), rng_(seed) {
    double L = track.lengthNs ? double(track.lengthNs) : double(NominalRevolutionNs);
    position_ = std::fmod(std::max(0.0, startNs), L);
    uint64_t p = 0;
    positions_.reserve(track.flux.size());
    for (uint32_t v : track.flux) positions_.push_back(p += v);
    // A transition exactly at the start position counts as already passed.
    nextIndex_ = size_t(std::upper_bound(positions_.begin(), positions_.end(), uint64_t(position_)) -
                        positions_.begin());
    drawScale();
}

void FluxCursor::drawScale() {
    double rpm = rpm_;
    if (jitter_ > 0) rpm += std::uniform_real_distribution<double>(-jitter_, jitter_)(rng_);
    // The track was recorded at 300 RPM: a faster spindle shortens every interval.
    double L = track_.lengthNs ? double(track_.lengthNs) : double(NominalRevolutionNs);
    scale_ = (60e9 / rpm) / L;
}

FluxCursor::Step FluxCursor::next() {
    double L = track_.lengthNs ? double(track_.lengthNs) : double(NominalRevolutionNs);
    Step s{0, true, false};
    double dt;
    if (positions_.empty()) {
        dt = L - position_;
        position_ = 0;
        s.transition = false;
        s.index = true;
    } else if (nextIndex_ < positions_.size()) {
        dt = double(positions_[nextIndex_]) - position_;
        position_ = double(positions_[nextIndex_++]);
    } else {
        // The wrapping interval spans two revolutions: the part before the index uses the old
        // scale, the part after it the new one, so drawScale() must run between them.
        double before = (L - position_) * scale_;
        drawScale();
        s.index = true;
        s.ns = before + double(positions_[0]) * scale_;
        position_ = double(positions_[0]);
        nextIndex_ = 1;
        elapsed_ += s.ns;
        return s;
    }
    s.ns = dt * scale_;
    if (s.index) drawScale();
    elapsed_ += s.ns;
    return s;
}

}  // namespace sim
