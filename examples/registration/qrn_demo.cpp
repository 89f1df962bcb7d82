// Demo of the registration bridge: two generated 16-bit vtkImageData volumes,
// the model under a known rotation and translation, registered by one call of
// performRegistration (its steps appear on standard error); prints the
// returned and the true transform and how far apart they place the box corners.
#include <chrono>
#include <cmath>
#include <cstdio>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "ZorvaneQRNRegistration.h"
#include "phantom.h"

namespace {

vtkSmartPointer<vtkImageData> volume(int n, const WbMat4<double>& placement) {
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(n, n, n);
    image->AllocateScalars(VTK_SHORT, 1);
    auto* voxels = static_cast<short*>(image->GetScalarPointer());
    const WbVec3d extent(n - 1, n - 1, n - 1);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                WbVec3d q;
                placement.multVecMatrix(WbVec3d(x, y, z), q);
                *voxels++ = static_cast<short>(std::lround(phantomValue(q, extent)));
            }
    return image;
}

void print(const char* title, const float m[4][4]) {
    std::printf("%s\n", title);
    for (int r = 0; r < 4; ++r) std::printf("  %10.5f %10.5f %10.5f %10.5f\n", m[r][0], m[r][1], m[r][2], m[r][3]);
}

}  // namespace

int main() {
    const int n = 64;
    const float box[6] = {0, n - 1.0f, 0, n - 1.0f, 0, n - 1.0f};
    const double c = 0.5 * (n - 1);
    const WbMat4<double> truth = placementAbout(WbVec3d(c, c, c), WbVec3d(4.0, -3.0, 7.0), WbVec3d(3.0, -2.0, 4.0));
    auto reference = volume(n, WbMat4<double>());
    auto model = volume(n, truth);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float noStep[2] = {0, 0};
    const int noCoarsest[3] = {0, 0, 0};

    std::printf("registering a %d^3 16-bit model placed by a known rotation and translation\n", n);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    float** result = nullptr;
    const int code = performRegistration(reference, box, 1, model, box, 1, identity, &result, noStep, noCoarsest);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("performRegistration returned %d after %.1f s\n", code, seconds);
    if (code != 0) return 1;

    float found[4][4], expected[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            found[r][k] = result[r][k];
            expected[r][k] = static_cast<float>(truth[r][k]);
        }
        delete[] result[r];
    }
    delete[] result;
    print("returned transform:", found);
    print("true transform:", expected);
    const WbBox3f wbBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    const double error = largestDisplacement(wbBox, WbVec3d(1, 1, 1), WbMat4<double>(WbMat4<float>(found)), truth);
    std::printf("largest corner displacement from the truth: %.3f mm\n", error);
    return error < 0.5 ? 0 : 1;
}
