// Dense vectors and matrices of float or double with the products, the element-wise helpers and
// the pseudo-inverse through a singular value decomposition that warping and the multispectral
// classification use. No linear-algebra library: everything is here.
#pragma once

#include <cstddef>
#include <vector>

namespace pixvat {

/// A growable array of T (float or double).
template <class T>
struct PvVector : std::vector<T> {
    using std::vector<T>::vector;
};

/// A growable array of rows. The column count is the size of the first row; every matrix built
/// here has rows of equal length.
template <class T>
struct PvMatrix : std::vector<PvVector<T>> {
    using std::vector<PvVector<T>>::vector;
    /// Columns of the first row (0 for a matrix without rows).
    std::size_t Columns() const { return this->empty() ? 0 : this->front().size(); }
};

/// The r x c matrix filled with value.
template <class T>
PvMatrix<T> MakeMatrix(std::size_t rows, std::size_t columns, T value = T(0));

/// m transposed: c x r with element (j, i) = m(i, j). A matrix whose first row is empty has none.
template <class T>
PvMatrix<T> Transpose(const PvMatrix<T>& m);
/// a x b, sums of products in double; fatal ("Matrix *", "Size unmatched!") when the columns of
/// a differ from the rows of b.
template <class T>
PvMatrix<T> operator*(const PvMatrix<T>& a, const PvMatrix<T>& b);
/// m x v, fatal like the matrix product when the columns of m differ from the size of v.
template <class T>
PvVector<T> operator*(const PvMatrix<T>& m, const PvVector<T>& v);

/// Every element divided by s.
PvMatrix<float> operator/(const PvMatrix<float>& m, float s);
/// Element-wise difference and sum over the size of u.
PvVector<float> operator-(const PvVector<float>& u, const PvVector<float>& v);
PvVector<float> operator+(const PvVector<float>& u, const PvVector<float>& v);
/// Sum of (u_i - v_i)^2 over the size of u, in double.
double SquaredDistance(const PvVector<float>& u, const PvVector<float>& v);
/// The square root of every element, in double.
PvVector<double> SqrtElements(const PvVector<float>& v);

/// Cuts or extends m to rows x columns; new elements are value, the others keep theirs.
void ResizeMatrix(PvMatrix<double>& m, std::size_t rows, std::size_t columns, double value);
/// Copies block into m with block(0, 0) at m(row, column); what falls outside m is dropped.
void SetBlock(PvMatrix<double>& m, const PvMatrix<double>& block, std::size_t row,
              std::size_t column);

/// The pseudo-inverse of m (its inverse when m is square and regular): singular values at or
/// below 1e-20 are dropped. Fatal ("Matrix Inverse") for an empty matrix ("Matrix is empty!")
/// or a decomposition that does not converge ("Not invertable!"). A matrix with fewer rows
/// than columns is inverted through its transpose.
PvMatrix<double> Inverse(const PvMatrix<double>& m);
/// The pseudo-inverse of a (rows >= columns), which is overwritten by U.
PvMatrix<double> InverseSVD(PvMatrix<double>& a);
/// SVDecompose, then singular values below 1e-20 times the largest set to 0. False when the
/// decomposition fails.
bool SVDSolve(PvMatrix<double>& a, PvVector<double>& w, PvMatrix<double>& v);
/// The singular value decomposition a = U diag(w) V^T of an m x n matrix (m >= n): a becomes U,
/// w the n singular values (non-negative, unsorted), v the n x n right singular vectors. False,
/// after "No convergence in 30 SVDCMP iterations" on standard output, when a value does not
/// converge.
bool SVDecompose(PvMatrix<double>& a, PvVector<double>& w, PvMatrix<double>& v);
/// sqrt(a^2 + b^2) without overflow or underflow on the way.
double Pythag(double a, double b);

} // namespace pixvat
