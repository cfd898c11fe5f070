// Matrix numerics: products, element-wise helpers, resizing, blocks and the pseudo-inverse by
// the classic Golub-Reinsch singular value decomposition.
#include "pixvat/analysis/PvMatrix.h"

#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pixvat {

// Every row is its own vector of columns entries, all set to value; rows of 0 gives an empty
// matrix whatever columns is.
template <class T>
PvMatrix<T> MakeMatrix(std::size_t rows, std::size_t columns, T value) {
    return PvMatrix<T>(rows, PvVector<T>(columns, value));
}

template <class T>
PvMatrix<T> Transpose(const PvMatrix<T>& m) {
    // The result is Columns() by rows. A row shorter than Columns() leaves its missing places at
    // the fill value, and entries past Columns() are dropped; a 2x3 input gives a 3x2 output with
    // t[j][i] = m[i][j].
    const std::size_t rows = m.size(), columns = m.Columns();
    PvMatrix<T> t = MakeMatrix<T>(columns, rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t n = std::min(columns, m[i].size());
        for (std::size_t j = 0; j < n; ++j)
            t[j][i] = m[i][j];
    }
    return t;
}

template <class T>
PvMatrix<T> operator*(const PvMatrix<T>& a, const PvMatrix<T>& b) {
    // The inner sizes must agree. On a mismatch the report goes through PvError and an empty
    // matrix comes back, so a chained product carries the empty result onward.
    if (a.Columns() != b.size()) {
        PvError("Matrix *", "Size unmatched!");
        return {};
    }
    const std::size_t columns = b.Columns();
    PvMatrix<T> out = MakeMatrix<T>(a.size(), columns);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < columns; ++j) {
            // The sum over k runs in double even for float matrices, so each entry is rounded to T
            // once, after the whole dot product.
            double sum = 0;
            for (std::size_t k = 0; k < b.size(); ++k)
                sum += double(a[i][k]) * double(b[k][j]);
            out[i][j] = T(sum);
        }
    }
    return out;
}

template <class T>
PvVector<T> operator*(const PvMatrix<T>& m, const PvVector<T>& v) {
    // Same size rule as the matrix product: the vector must have Columns() entries, else an empty
    // vector is returned after the report.
    if (m.Columns() != v.size()) {
        PvError("Matrix *", "Size unmatched!");
        return {};
    }
    PvVector<T> out(m.size(), T(0));
    for (std::size_t i = 0; i < m.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < v.size(); ++k)
            sum += double(m[i][k]) * double(v[k]);
        out[i] = T(sum);
    }
    return out;
}

// The templates are defined in this file, so only these float and double instantiations exist for
// other files to link against.
template PvMatrix<float> MakeMatrix(std::size_t, std::size_t, float);
template PvMatrix<double> MakeMatrix(std::size_t, std::size_t, double);
template PvMatrix<float> Transpose(const PvMatrix<float>&);
template PvMatrix<double> Transpose(const PvMatrix<double>&);
template PvMatrix<float> operator*(const PvMatrix<float>&, const PvMatrix<float>&);
template PvMatrix<double> operator*(const PvMatrix<double>&, const PvMatrix<double>&);
template PvVector<float> operator*(const PvMatrix<float>&, const PvVector<float>&);
template PvVector<double> operator*(const PvMatrix<double>&, const PvVector<double>&);

// s is not checked; dividing by 0 follows float rules and gives infinities or NaN.
PvMatrix<float> operator/(const PvMatrix<float>& m, float s) {
    PvMatrix<float> out = m;
    for (auto& row : out)
        for (float& x : row)
            x /= s;
    return out;
}

// The result has u's length. Entries of v past its end count as 0 and extra ones are ignored: u =
// {1,2,3}, v = {1} gives {0,2,3}.
PvVector<float> operator-(const PvVector<float>& u, const PvVector<float>& v) {
    PvVector<float> out(u.size());
    for (std::size_t i = 0; i < u.size(); ++i)
        out[i] = u[i] - (i < v.size() ? v[i] : 0.0f);
    return out;
}

PvVector<float> operator+(const PvVector<float>& u, const PvVector<float>& v) {
    PvVector<float> out(u.size());
    for (std::size_t i = 0; i < u.size(); ++i)
        out[i] = u[i] + (i < v.size() ? v[i] : 0.0f);
    return out;
}

// Same padding rule as the vector difference, summed in double and returned without a root: u =
// {3,4} and an empty v give 25.
double SquaredDistance(const PvVector<float>& u, const PvVector<float>& v) {
    double sum = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double d = double(u[i]) - double(i < v.size() ? v[i] : 0.0f);
        sum += d * d;
    }
    return sum;
}

// A negative element gives NaN, as std::sqrt does.
PvVector<double> SqrtElements(const PvVector<float>& v) {
    PvVector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = std::sqrt(double(v[i]));
    return out;
}

// Kept entries keep their values; only new rows and columns get value, and shrinking drops
// trailing ones.
void ResizeMatrix(PvMatrix<double>& m, std::size_t rows, std::size_t columns, double value) {
    m.resize(rows);
    for (auto& row : m)
        row.resize(columns, value);
}

// The block's top-left lands at (row, column) and is clipped at m's edges: a 2x2 block placed at
// (3,3) of a 4x4 matrix writes only m[3][3].
void SetBlock(PvMatrix<double>& m, const PvMatrix<double>& block, std::size_t row,
              std::size_t column) {
    const std::size_t rowEnd = std::min(row + block.size(), m.size());
    const std::size_t columnEnd = std::min(column + block.Columns(), m.Columns());
    for (std::size_t r = row; r < rowEnd; ++r)
        for (std::size_t c = column; c < columnEnd; ++c)
            m[r][c] = block[r - row][c - column];
}

// sqrt(a*a + b*b) found by dividing by the larger magnitude first, so no square can overflow or
// underflow: a = 3, b = 4 gives r = 0.75 and 4 * sqrt(1.5625) = 5. Both zero gives 0.
double Pythag(double a, double b) {
    const double absA = std::fabs(a), absB = std::fabs(b);
    if (absA > absB) {
        const double r = absB / absA;
        return absA * std::sqrt(1.0 + r * r);
    }
    if (absB != 0) {
        const double r = absA / absB;
        return absB * std::sqrt(1.0 + r * r);
    }
    return 0.0;
}

namespace {

// The magnitude of x with the sign of y; a y of 0 counts as positive.
double Sign(double x, double y) {
    return y >= 0 ? std::fabs(x) : -std::fabs(x);
}

} // namespace

// On true, a holds U (m by n), w the n singular values (made non-negative, not sorted) and v the n
// by n matrix V, with the old a equal to U diag(w) V transposed. False leaves all three partly
// overwritten.
bool SVDecompose(PvMatrix<double>& a, PvVector<double>& w, PvMatrix<double>& v) {
    const int m = int(a.size());
    const int n = int(a.Columns());
    if (m < n || n == 0)
        return false; // only rows >= columns are decomposed (Inverse transposes the others)
    PvVector<double> r(std::size_t(n), 0.0);
    w.assign(std::size_t(n), 0.0);
    ResizeMatrix(v, std::size_t(n), std::size_t(n), 0.0);
    const auto A = [&](int i, int j) -> double& { return a[std::size_t(i)][std::size_t(j)]; };
    const auto V = [&](int i, int j) -> double& { return v[std::size_t(i)][std::size_t(j)]; };
    const auto W = [&](int i) -> double& { return w[std::size_t(i)]; };
    const auto R = [&](int i) -> double& { return r[std::size_t(i)]; };

    // r holds the superdiagonal of the bidiagonal form; anorm, its largest |w_i| + |r_i|, is the
    // yardstick for the negligibility tests below.
    double g = 0, scale = 0, anorm = 0, s = 0, f = 0, h = 0;
    int l = 0;
    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // scale * g is still the previous row transformation's result; for i = 0 both are 0, which
        // makes r_0 zero.
        R(i) = scale * g;
        g = s = scale = 0;
        if (i < m) {
            // Scaling by the column's absolute sum before squaring keeps s from overflowing; a
            // scale of 0 means the column is already zero and the reflection is skipped.
            for (int k = i; k < m; ++k)
                scale += std::fabs(A(k, i));
            if (scale != 0) {
                for (int k = i; k < m; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling.
                g = -Sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                for (int j = l; j < n; ++j) {
                    s = 0;
                    for (int k = i; k < m; ++k)
                        s += A(k, i) * A(k, j);
                    f = s / h;
                    for (int k = i; k < m; ++k)
                        A(k, j) += f * A(k, i);
                }
                for (int k = i; k < m; ++k)
                    A(k, i) *= scale;
            }
        }
        W(i) = scale * g;
        g = s = scale = 0;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k)
                scale += std::fabs(A(i, k));
            if (scale != 0) {
                for (int k = l; k < n; ++k) {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                f = A(i, l);
                g = -Sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, l) = f - g;
                for (int k = l; k < n; ++k)
                    R(k) = A(i, k) / h;
                for (int j = l; j < m; ++j) {
                    s = 0;
                    for (int k = l; k < n; ++k)
                        s += A(j, k) * A(i, k);
                    for (int k = l; k < n; ++k)
                        A(j, k) += s * R(k);
                }
                for (int k = l; k < n; ++k)
                    A(i, k) *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(W(i)) + std::fabs(R(i)));
    }
    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        // l and g carry over from the previous pass of this loop; the last column only gets its
        // unit diagonal.
        if (i < n - 1) {
            if (g != 0) {
                for (int j = l; j < n; ++j)
                    V(j, i) = (A(i, j) / A(i, l)) / g;
                for (int j = l; j < n; ++j) {
                    s = 0;
                    for (int k = l; k < n; ++k)
                        s += A(i, k) * V(k, j);
                    for (int k = l; k < n; ++k)
                        V(k, j) += s * V(k, i);
                }
            }
            for (int j = l; j < n; ++j)
                V(i, j) = V(j, i) = 0;
        }
        V(i, i) = 1;
        g = R(i);
        l = i;
    }
    // Accumulation of the left-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        l = i + 1;
        g = W(i);
        if (i < n - 1)
            for (int j = l; j < n; ++j)
                A(i, j) = 0;
        // A singular value of 0 zeroes column i of U below the diagonal, and the later += 1 leaves
        // a unit vector there.
        if (g != 0) {
            g = 1 / g;
            for (int j = l; j < n; ++j) {
                s = 0;
                for (int k = l; k < m; ++k)
                    s += A(k, i) * A(k, j);
                f = (s / A(i, i)) * g;
                for (int k = i; k < m; ++k)
                    A(k, j) += f * A(k, i);
            }
            for (int j = i; j < m; ++j)
                A(j, i) *= g;
        } else {
            for (int j = i; j < m; ++j)
                A(j, i) = 0;
        }
        A(i, i) += 1;
    }
    // Diagonalisation of the bidiagonal form.
    for (int k = n - 1; k >= 0; --k) {
        for (int iteration = 1;; ++iteration) {
            bool cancel = true;
            int nm = 0;
            // r_0 is always 0, so the search ends at l = 0 at the latest (also when the
            // values are not finite).
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // A value is negligible when adding it to anorm leaves anorm unchanged in double
                // precision.
                if (l == 0 || std::fabs(R(l)) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(W(nm)) + anorm == anorm)
                    break;
            }
            // cancel stays true when w at l - 1 is negligible; Givens rotations on U columns nm
            // and i then zero r from l to k.
            if (cancel) {
                double c = 0;
                s = 1;
                for (int i = l; i <= k; ++i) {
                    f = s * R(i);
                    R(i) = c * R(i);
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = W(i);
                    h = Pythag(f, g);
                    W(i) = h;
                    c = g / h;
                    s = -f / h;
                    for (int j = 0; j < m; ++j) {
                        const double y = A(j, nm), z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            double z = W(k);
            // When l reaches k, r_k is negligible and w_k has converged; a negative w_k is flipped
            // together with V's column k.
            if (l == k) {
                if (z < 0) {
                    W(k) = -z;
                    for (int j = 0; j < n; ++j)
                        V(j, k) = -V(j, k);
                }
                break;
            }
            // Each singular value gets at most 30 sweeps before the whole decomposition fails.
            if (iteration >= 30) {
                std::printf("No convergence in 30 SVDCMP iterations\n");
                std::fflush(stdout);
                return false;
            }
            double x = W(l), y = W(k - 1);
            g = R(k - 1);
            h = R(k);
            // The shift comes from the trailing 2x2 block of the bidiagonal; f and g open an
            // implicit QR sweep.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
            g = Pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
            double c = 1;
            s = 1;
            // Each step chases the bulge one place down, rotating V columns j and i from the right
            // and U columns j and i from the left.
            for (int j = l; j <= k - 1; ++j) {
                const int i = j + 1;
                g = R(i);
                y = W(i);
                h = s * g;
                g = c * g;
                z = Pythag(f, h);
                R(j) = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int t = 0; t < n; ++t) {
                    const double vx = V(t, j), vz = V(t, i);
                    V(t, j) = vx * c + vz * s;
                    V(t, i) = vz * c - vx * s;
                }
                z = Pythag(f, h);
                W(j) = z;
                // A zero z keeps the c and s of the previous rotation.
                if (z != 0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int t = 0; t < m; ++t) {
                    const double ay = A(t, j), az = A(t, i);
                    A(t, j) = ay * c + az * s;
                    A(t, i) = az * c - ay * s;
                }
            }
            R(l) = 0;
            R(k) = f;
            W(k) = x;
        }
    }
    return true;
}

// After decomposing, singular values below 1e-20 times the largest magnitude become exactly 0:
// with a largest value of 1e5, anything under 1e-15 is zeroed.
bool SVDSolve(PvMatrix<double>& a, PvVector<double>& w, PvMatrix<double>& v) {
    const std::size_t n = a.Columns();
    ResizeMatrix(v, n, n, 0.0);
    w.resize(n, 0.0);
    if (!SVDecompose(a, w, v))
        return false;
    double wmax = 0;
    for (const double x : w)
        wmax = std::max(wmax, std::fabs(x));
    for (double& x : w)
        if (std::fabs(x) < 1e-20 * wmax)
            x = 0.0;
    return true;
}

// a is overwritten with U, and the n by m result V diag(1/w) U transposed is built from it; zeroed
// or tiny singular values stay 0 in wPlus instead of being inverted. Failure reports and returns
// an empty matrix.
PvMatrix<double> InverseSVD(PvMatrix<double>& a) {
    PvMatrix<double> v;
    PvVector<double> w;
    if (!SVDSolve(a, w, v)) {
        PvError("Matrix Inverse", "Not invertable!");
        return {};
    }
    const std::size_t n = w.size();
    PvMatrix<double> wPlus = MakeMatrix<double>(n, n);
    for (std::size_t i = 0; i < n; ++i)
        if (w[i] > 1e-20)
            wPlus[i][i] = 1 / w[i];
    return (v * wPlus) * Transpose(a);
}

PvMatrix<double> Inverse(const PvMatrix<double>& m) {
    // A matrix with no rows, or whose Columns() is 0, is reported and gives an empty result.
    if (m.size() * m.Columns() == 0) {
        PvError("Matrix Inverse", "Matrix is empty!");
        return {};
    }
    // The decomposition needs at least as many rows as columns; the pseudo-inverse of a wide
    // matrix is the transpose of its transpose's.
    if (m.size() < m.Columns()) {
        // For a 2x3 matrix: its 3x2 transpose decomposes, its pseudo-inverse is 2x3, and
        // transposing that gives the 3x2 pseudo-inverse of m.
        PvMatrix<double> t = Transpose(m);
        return Transpose(InverseSVD(t));
    }
    // The copy takes the overwrite, so the caller's matrix is left as it was.
    PvMatrix<double> copy = m;
    return InverseSVD(copy);
}

} // namespace pixvat
