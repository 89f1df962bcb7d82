// performRegistration end to end on generated volumes whose true transform
// is known, the refusals, and its standard-error lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "ZorvaneQRNRegistration.h"
#include "phantom.h"  // the registration engine's analytic test volume

namespace {

using Matrix = std::array<float, 16>;  // row order, row-vector convention

constexpr int kN = 64;                // voxels per axis
constexpr float kExtent = kN - 1.0f;  // 1 mm voxels: the box spans 0..63 mm
constexpr float kBox[6] = {0, kExtent, 0, kExtent, 0, kExtent};

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The point p (mm) under m: p x m.
std::array<double, 3> apply(const Matrix& m, double x, double y, double z) {
  std::array<double, 3> q{};
  for (int c = 0; c < 3; ++c) q[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
  return q;
}

// Rotation by az about z, then ax about x, about the volume's centre, then the
// translation t; as a row-vector matrix.
Matrix rigid(double azDegrees, double axDegrees, double tx, double ty, double tz) {
  const double a = azDegrees * M_PI / 180, b = axDegrees * M_PI / 180;
  const double rz[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(b), std::sin(b)}, {0, -std::sin(b), std::cos(b)}};
  double r[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += rz[i][k] * rx[k][j];
  const double c = kExtent / 2, t[3] = {tx, ty, tz};
  Matrix m = identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[4 * i + j] = static_cast<float>(r[i][j]);
  for (int j = 0; j < 3; ++j) {
    double shift = c + t[j];
    for (int i = 0; i < 3; ++i) shift -= c * r[i][j];
    m[12 + j] = static_cast<float>(shift);
  }
  return m;
}

// An image of n^3 voxels whose voxel at p holds the phantom at p x m.
vtkSmartPointer<vtkImageData> makeVolume(int vtkType, const Matrix& m, int n = kN) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  image->AllocateScalars(vtkType, 1);
  // The phantom spans about 100 to 1400.
  const double scale = vtkType == VTK_UNSIGNED_CHAR ? 0.18 : 1.0;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const auto q = apply(m, x, y, z);
        const double value = phantomValue(WbVec3d(q[0], q[1], q[2]), WbVec3d(kExtent, kExtent, kExtent));
        image->SetScalarComponentFromDouble(x, y, z, 0, std::round(scale * value));
      }
  return image;
}

// The largest distance between the box corners under two transforms.
double cornerError(const Matrix& found, const Matrix& truth) {
  double worst = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const double x = corner & 1 ? kExtent : 0, y = corner & 2 ? kExtent : 0, z = corner & 4 ? kExtent : 0;
    const auto a = apply(found, x, y, z), b = apply(truth, x, y, z);
    worst = std::max(worst, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
  }
  return worst;
}

// The two matrices side by side, one row per line.
std::string rows(const Matrix& found, const Matrix& truth) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(4);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) text << std::setw(10) << found[4 * r + c];
    text << "   |";
    for (int c = 0; c < 4; ++c) text << std::setw(10) << truth[4 * r + c];
    text << "\n";
  }
  return text.str();
}

struct Outcome {
  int code;
  Matrix result;
  std::string log;
};

Outcome run(vtkImageData* reference, vtkImageData* model, const Matrix& initial, const float* step = nullptr,
            const int* coarsest = nullptr, int referenceFactor = 1, int modelFactor = 1, const float* box = kBox) {
  float** rows = nullptr;
  testing::internal::CaptureStderr();
  const int code = performRegistration(reference, box, referenceFactor, model, box, modelFactor, initial.data(), &rows,
                                       step, coarsest);
  Outcome r{code, {}, testing::internal::GetCapturedStderr()};
  if (code == 0 && rows) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) r.result[4 * i + j] = rows[i][j];
      delete[] rows[i];
    }
    delete[] rows;
  }
  return r;
}

struct Case {
  const char* name;
  int vtkType;
  Matrix truth;
};

class KnownTransform : public testing::TestWithParam<Case> {};

TEST_P(KnownTransform, IsRecoveredAndKept) {
  const Case& c = GetParam();
  vtkSmartPointer<vtkImageData> reference = makeVolume(c.vtkType, identity());
  vtkSmartPointer<vtkImageData> model = makeVolume(c.vtkType, c.truth);
  ASSERT_GT(cornerError(identity(), c.truth), 4.0) << "the fixture must start far from the truth";

  const Outcome found = run(reference, model, identity());
  ASSERT_EQ(zv::qrn::kSuccess, found.code) << found.log;
  EXPECT_LT(cornerError(found.result, c.truth), 0.5) << found.log;
  std::cout << c.name << ": recovered and true transform (rows)\n" << rows(found.result, c.truth);
  RecordProperty("found_error_mm", std::to_string(cornerError(found.result, c.truth)));

  const Outcome kept = run(reference, model, c.truth);
  ASSERT_EQ(zv::qrn::kSuccess, kept.code) << kept.log;
  EXPECT_LT(cornerError(kept.result, c.truth), 0.5) << kept.log;
  RecordProperty("kept_error_mm", std::to_string(cornerError(kept.result, c.truth)));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, KnownTransform,
    testing::Values(Case{"uint8_translation", VTK_UNSIGNED_CHAR, rigid(0, 0, 3.0, -2.0, 4.0)},
                    Case{"uint8_rotation_translation", VTK_UNSIGNED_CHAR, rigid(-6, 4, 2.0, 2.5, -3.0)},
                    Case{"int16_translation", VTK_SHORT, rigid(0, 0, -4.0, 3.0, 2.0)},
                    Case{"int16_rotation_translation", VTK_SHORT, rigid(8, -5, -2.5, 1.5, 3.0)},
                    Case{"float_rotation_translation", VTK_FLOAT, rigid(5, -3, 2.5, -1.5, 3.0)},
                    Case{"double_rotation_translation", VTK_DOUBLE, rigid(-4, 6, -3.0, 2.0, -2.5)}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Refused inputs give 2 (reference) or 3 (model) with a message, and leave
// the result alone.
TEST(Refusals, BadImagesAndArguments) {
  constexpr int small = 16;
  auto good = makeVolume(VTK_UNSIGNED_CHAR, identity(), small);
  auto blank = [](int nz, int vtkType, int components) {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(small, small, nz);
    image->AllocateScalars(vtkType, components);
    return image;
  };
  auto oneSlice = blank(1, VTK_UNSIGNED_CHAR, 1);
  auto rgb = blank(small, VTK_UNSIGNED_CHAR, 3);
  auto unsignedInt = blank(small, VTK_UNSIGNED_INT, 1);
  auto signedChar = blank(small, VTK_SIGNED_CHAR, 1);
  auto noScalars = vtkSmartPointer<vtkImageData>::New();
  noScalars->SetDimensions(small, small, small);
  auto grown = makeVolume(VTK_UNSIGNED_CHAR, identity(), small);
  grown->SetDimensions(small * 2, small, small);

  const Matrix initial = identity();
  const struct {
    const char* what;
    vtkImageData* reference;
    vtkImageData* model;
    const float* referenceBox;
    const float* matrix;
    int code;
    const char* message;
  } cases[] = {
      {"one-slice reference", oneSlice, good, kBox, initial.data(), 2, ""},
      {"one-slice model", good, oneSlice, kBox, initial.data(), 3, ""},
      {"no reference", nullptr, good, kBox, initial.data(), 2, "reference image: none given"},
      {"no model", good, nullptr, kBox, initial.data(), 3, "model image: none given"},
      {"RGB reference", rgb, good, kBox, initial.data(), 2, "3 components per voxel"},
      {"unsigned int model", good, unsignedInt, kBox, initial.data(), 3,
       "voxel type unsigned int cannot be registered"},
      {"signed char reference", signedChar, good, kBox, initial.data(), 2, ""},
      {"reference without scalars", noScalars, good, kBox, initial.data(), 2, "no scalars"},
      {"model with fewer scalars than voxels", good, grown, kBox, initial.data(), 3, "4096 scalars for 8192 voxels"},
      {"no reference box", good, good, nullptr, initial.data(), 2, "no bounding box"},
      {"no initial matrix", good, good, kBox, nullptr, 4, "no initial matrix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float** sentinel = reinterpret_cast<float**>(0x1234);
    float** rows = sentinel;
    testing::internal::CaptureStderr();
    const int code =
        performRegistration(c.reference, c.referenceBox, 1, c.model, kBox, 1, c.matrix, &rows, nullptr, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.code, code) << log;
    EXPECT_EQ(sentinel, rows);
    EXPECT_NE(std::string::npos, log.find(c.message)) << log;
    EXPECT_FALSE(log.empty());
    if (c.code == 2) {
      EXPECT_EQ(std::string::npos, log.find("Model :")) << log;
    }
    if (c.code == 3) {
      EXPECT_NE(std::string::npos, log.find("Reference : Dims : [")) << log;
    }
  }
}

// Initial matrices that place no model anywhere (zero or vanishing linear
// part, an element that is not a number) are refused, and a registration
// whose volumes never meet is a failure, not a result: 4 with a message, the
// result left alone. The engine is not run on a degenerate start, so none of
// its "singular matrix" lines appear.
TEST(Refusals, DegenerateTransforms) {
  constexpr int small = 16;
  auto reference = makeVolume(VTK_UNSIGNED_CHAR, identity(), small);
  auto model = makeVolume(VTK_UNSIGNED_CHAR, identity(), small);
  auto scaled = [](float s) {
    Matrix m = identity();
    for (int i = 0; i < 3; ++i) m[5 * i] = s;
    return m;
  };
  auto withElement = [](int index, float value) {
    Matrix m = identity();
    m[index] = value;
    return m;
  };
  Matrix zero{};
  Matrix flat = identity();  // the z row a copy of the x row: rank 2
  for (int c = 0; c < 3; ++c) flat[8 + c] = flat[c];
  const struct {
    const char* what;
    Matrix initial;
    const char* message;
  } cases[] = {
      {"zero matrix", zero, "initial matrix is singular"},
      {"scale 1e-20", scaled(1e-20f), "initial matrix is singular"},
      {"rank 2", flat, "initial matrix is singular"},
      {"NaN element", withElement(5, std::nanf("")), "not a finite number"},
      {"infinite translation", withElement(13, INFINITY), "not a finite number"},
      {"translation 1e30", withElement(12, 1e30f), "the volumes do not overlap"},
      {"translation past the reference", withElement(14, 200.0f), "the volumes do not overlap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float** sentinel = reinterpret_cast<float**>(0x1234);
    float** rows = sentinel;
    const int coarsest[3] = {1, 1, 1};
    testing::internal::CaptureStderr();
    const int code =
        performRegistration(reference, kBox, 1, model, kBox, 1, c.initial.data(), &rows, nullptr, coarsest);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zv::qrn::kRegistrationFailed, code) << log;
    EXPECT_EQ(sentinel, rows);
    EXPECT_NE(std::string::npos, log.find(c.message)) << log;
    EXPECT_EQ(std::string::npos, log.find("singular matrix")) << log;
  }
}

// The standard-error lines: the volumes, a factor other than 1, 2, 4, 8
// logged as 4, the overrides with the computed values they replace, and the
// matrices.
TEST(Log, LinesOfARunWithOverrides) {
  auto reference = makeVolume(VTK_SHORT, identity());
  auto model = makeVolume(VTK_SHORT, rigid(0, 0, 2, 0, 0));
  const float step[2] = {2, 0.1f};
  const int coarsest[3] = {2, 2, 2};
  const Outcome r = run(reference, model, identity(), step, coarsest, 3, 2);
  ASSERT_EQ(0, r.code) << r.log;
  const std::string lines[] = {
      "Reference : Dims : [64 , 64,64]\n",
      "Reference : ROI : X=[0 : 63] Y=[0 : 63] Z=[0 : 63]\n",
      "Reference : Bounding Box (in mm [min : max]) : X=[0 : 63] Y=[0 : 63] Z=[0 : 63]\n",
      "Reference : Downsampling factor : 4\n",
      "Model : Dims : [64 , 64,64]\n",
      "Model : Downsampling factor : 2\n",
      "\n Align centers matrix result : \n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n",
      "\n Apply the original transformation : \n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n",
      "Use ZV OptimizerStep instead of computed (12.8, 0.166667)\n",
      "Use ZV CoarsestResampling instead of computed (2, 2, 2)\n",
      "OptimizerStep : 2 - 0.1\n",
      "CoarsestResampling: 2, 2, 2\n",
      "\n After registration: \n",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = r.log.find(line, at);
    EXPECT_NE(std::string::npos, found) << "missing or out of order: " << line << "\nin:\n" << r.log;
    if (found != std::string::npos) at = found + line.size();
  }
}

}  // namespace
