// The covariance eigen-decomposition of a set of feature vectors (single precision), by cyclic
// Jacobi rotations.
#pragma once

#include "pixvat/analysis/PvMatrix.h"

namespace pixvat {

/// Mean, eigenvectors (column j belongs to values_j) and eigenvalues of the sample covariance
/// of the rows of data. False for fewer than two rows or an empty first row (outputs
/// untouched), or when the rotations do not converge in 50 sweeps.
bool EigenSystem(const PvMatrix<float>& data, PvVector<float>& mean, PvMatrix<float>& vectors,
                 PvVector<float>& values);

/// Diagonalises the symmetric matrix a (its upper triangle is destroyed): values receives the
/// eigenvalues, vectors the eigenvectors as columns. False after 50 sweeps without convergence.
bool JacobiEigen(PvMatrix<float>& a, PvVector<float>& values, PvMatrix<float>& vectors);

} // namespace pixvat
