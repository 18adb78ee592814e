// Small numeric helpers shared by the camera planner's sources.
#pragma once

namespace morvel::camera::detail {

// Degrees and radians by the same factors everywhere, so that an angle turned
// there and back gives the same bits in every part of the planner.
inline constexpr double PI = 3.141592653589793;
inline constexpr double DEG_TO_RAD = PI / 180.0;
inline constexpr double RAD_TO_DEG = 180.0 / PI;
inline double radians(double deg) { return deg * DEG_TO_RAD; }
inline double degrees(double rad) { return rad * RAD_TO_DEG; }

// The larger / smaller of two values where the first wins unless the second
// is strictly greater / smaller: the planner's best-so-far rule, also for a
// NaN in the first place.
inline double pmax(double a, double b) { return b > a ? b : a; }
inline double pmin(double a, double b) { return b < a ? b : a; }

}  // namespace morvel::camera::detail
