#include "volmerge/RunSettings.h"

#include <initializer_list>

namespace {

std::uint32_t maskOf(std::initializer_list<int> indices) {
  std::uint32_t mask = 0;
  for (int i : indices) mask |= 1u << i;
  return mask;
}

}  // namespace

std::uint32_t fixedParameters(int dimension, bool preRegistration) {
  static const std::uint32_t byDimension[5] = {maskOf({0, 4, 5, 6, 9, 10}), maskOf({1, 3, 5, 7, 9, 11}),
                                               maskOf({2, 3, 4, 8, 10, 11}), 0u, maskOf({3, 4, 8, 10, 11})};
  std::uint32_t mask = dimension >= 0 && dimension <= 4 ? byDimension[dimension] : 0u;
  if (preRegistration) mask |= byDimension[4];
  return mask;
}

RunSettings makeRunSettings(RegistrationMetric metric, RunKind kind, int volumeDimension) {
  RunSettings s;
  s.metric = metric;
  if (volumeDimension < 0)
    s.dimension = -1;
  else
    s.dimension = kind == RunKind::InPlanePreRegistration ? 2 : 3;
  s.fixedParameters = fixedParameters(s.dimension, kind != RunKind::Registration);
  return s;
}
