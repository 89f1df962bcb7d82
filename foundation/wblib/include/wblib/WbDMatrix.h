#ifndef WBLIB_WBDMATRIX_H
#define WBLIB_WBDMATRIX_H

#include <limits>
#include <stdexcept>

#include "wblib/WbDArray.h"
#include "wblib/WbExport.h"

// A dense matrix: rows x columns values in row-major order, element (r, c)
// at r * columns + c. A new or resized matrix is all zeros.
template <class T>
class WBLIB_EXPORT WbDMatrix {
 public:
  // Results of eigenSystem.
  static constexpr int EigenOk = 0;
  static constexpr int EigenBadArgument = 1;
  static constexpr int EigenNoConvergence = 2;

  WbDMatrix() = default;
  WbDMatrix(int rows, int columns) { resize(rows, columns); }

  // Sizes the matrix and sets every element to 0. Negative sizes are
  // refused with std::length_error.
  void resize(int rows, int columns) {
    if (rows < 0 || columns < 0) throw std::length_error("WbDMatrix::resize(): negative size");
    long long n = static_cast<long long>(rows) * columns;
    if (n > std::numeric_limits<int>::max()) throw std::length_error("WbDMatrix::resize(): too large");
    values_.resize(0);
    values_.resize(static_cast<int>(n));
    rows_ = rows;
    columns_ = columns;
  }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  T& operator()(int r, int c) { return values_[r * columns_ + c]; }
  const T& operator()(int r, int c) const { return values_[r * columns_ + c]; }
  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }

  // All eigenvalues and eigenvectors of a real symmetric matrix (only the
  // values are read; symmetry is assumed). Householder reduction to
  // tridiagonal form, then the QL algorithm with implicit shifts. `vectors`
  // is made n x n and receives the eigenvectors as columns, column i
  // belonging to values[i]; the eigenvalues are not sorted.
  // Returns EigenOk; EigenBadArgument for a matrix that is not square, a
  // null `values` or no memory (nothing written; a message on stderr);
  // EigenNoConvergence when an eigenvalue needed more than 30 iterations
  // (a message on stdout; what was computed so far stays in the outputs).
  // Defined for double only.
  int eigenSystem(WbDMatrix<T>& vectors, T* values) const;

 private:
  int rows_ = 0;
  int columns_ = 0;
  WbDVector<T> values_;
};

#endif
