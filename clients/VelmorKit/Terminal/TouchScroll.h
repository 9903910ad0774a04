#pragma once

namespace velmor::TouchScroll {

/// The finger travel that moves the terminal by one line.
inline constexpr double pointsPerLine = 20.0;

/// Lines for a drag of `drag` points; 0 unless both values are finite and the line height is
/// positive.
double lines(double drag, double lineHeight);

/// One fling: the velocity decays exponentially, keeping 0.998 of itself per millisecond, until it
/// falls below 5 points a second or 8 seconds have passed.
class Deceleration {
public:
    static constexpr double maximumVelocity = 12'000.0;
    static constexpr double minimumVelocity = 5.0;
    static constexpr double maximumDuration = 8.0;
    /// A longer step means the display stalled; the fling ends rather than jump.
    static constexpr double maximumStep = 1.0 / 15.0;

    /// A fling at `velocity` points a second; inactive below the minimum or when not finite.
    explicit Deceleration(double velocity);

    /// The distance travelled during the next `step` seconds, with the sign of the velocity.
    double advance(double step);
    void stop() { isActive_ = false; }

    double initialVelocity() const { return initialVelocity_; }
    double elapsed() const { return elapsed_; }
    bool isActive() const { return isActive_; }

private:
    double initialVelocity_ = 0;
    double elapsed_ = 0;
    bool isActive_ = false;
};

} // namespace velmor::TouchScroll
