#ifndef VOLMERGE_RUNSETTINGS_H
#define VOLMERGE_RUNSETTINGS_H

#include <cstdint>

// The metric a run registers with. The two mutual-information choices build
// the same metric; they stay apart because callers name them apart.
enum class RegistrationMetric { NormMutualInformation, CorrelationRatio, NormMutualInformationAlt };

// What a run's functionals and optimizers need to know of the run, fixed
// when they are made: the metric, the affine parameters (AffineTransform's
// numbering) held fixed, and the registration dimension (0, 1 or 2: the
// axis an in-plane run leaves out; 3: full 3-D; negative: no usable
// dimension).
struct RunSettings {
  RegistrationMetric metric = RegistrationMetric::CorrelationRatio;
  std::uint32_t fixedParameters = 0;  // bit i set: parameter i is held fixed
  int dimension = 3;

  bool isFixed(int index) const { return index >= 0 && index < 32 && ((fixedParameters >> index) & 1u) != 0; }
};

// The kinds of run the engine is asked for.
enum class RunKind {
  Registration,           // 3-D, every stage's parameters free
  PreRegistration,        // 3-D, rigid, turning about z only
  InPlanePreRegistration  // in the x-y plane, turning about z only
};

// The parameters a run holds fixed. An in-plane run (dimension 0, 1 or 2)
// holds those that leave its plane: 0 fixes 0, 4, 5, 6, 9, 10; 1 fixes 1,
// 3, 5, 7, 9, 11; 2 fixes 2, 3, 4, 8, 10, 11. Dimension 4 and a
// pre-registration both fix 3, 4, 8, 10, 11 (the turns about x and y, the z
// scale and the shears that mix z in), leaving the turn about z. Dimension
// 3 and any other value fix nothing of their own.
std::uint32_t fixedParameters(int dimension, bool preRegistration);

// The settings of one run of `kind`, given the dimension the volumes allow
// (3, the one flat axis, or negative when they disagree). A 3-D run takes
// dimension 3; an in-plane pre-registration registers in the x-y plane
// (dimension 2) whatever axis is thinnest, so that its fixed parameters,
// the turn it keeps and the shift it drops all belong to z. A negative
// dimension stays negative: such a run cannot be made.
RunSettings makeRunSettings(RegistrationMetric metric, RunKind kind, int volumeDimension);

#endif
