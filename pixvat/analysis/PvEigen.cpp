// Sample covariance and its cyclic Jacobi diagonalisation with threshold sweeps.
#include "pixvat/analysis/PvEigen.h"

#include <cmath>

namespace pixvat {

bool JacobiEigen(PvMatrix<float>& a, PvVector<float>& values, PvMatrix<float>& vectors) {
    const std::size_t d = a.size();
    // values starts as the diagonal. b holds the diagonal as it was at the start of each sweep,
    // and z sums that sweep's shifts, which are added to b after the sweep.
    values.assign(d, 0.0f);
    vectors = MakeMatrix<float>(d, d);
    PvVector<float> b(d), z(d, 0.0f);
    for (std::size_t i = 0; i < d; ++i) {
        values[i] = b[i] = a[i][i];
        vectors[i][i] = 1.0f;
    }
    // A 1x1 matrix is already diagonal. With d = 0 the sum below is 0, so the first sweep returns
    // true.
    if (d == 1)
        return true;
    // x' = x - s (y + x tau), y' = y + s (x - y tau)
    const auto rotate = [](float& x, float& y, float s, float tau) {
        const float g = x, h = y;
        x = g - s * (h + g * tau);
        y = h + s * (g - h * tau);
    };
    const float dd = float(d) * float(d);
    for (int sweep = 1; sweep <= 50; ++sweep) {
        // Convergence is measured on the upper triangle only, the only off-diagonal part the
        // rotations read or write.
        float sm = 0;
        for (std::size_t p = 0; p + 1 < d; ++p)
            for (std::size_t q = p + 1; q < d; ++q)
                sm += std::fabs(a[p][q]);
        if (sm == 0)
            return true;
        // The first three sweeps skip elements at or below 0.2 sm / d^2; later sweeps rotate every
        // element above 0.
        const float threshold = sweep < 4 ? 0.2f * sm / dd : 0.0f;
        for (std::size_t p = 0; p + 1 < d; ++p) {
            for (std::size_t q = p + 1; q < d; ++q) {
                const float apq = a[p][q];
                const float g = 100.0f * std::fabs(apq);
                // From the fifth sweep on, an element whose hundredfold magnitude is below 1e-10
                // is set to 0 without a rotation.
                if (sweep >= 5 && g < 1e-10f) {
                    a[p][q] = 0;
                    continue;
                }
                if (!(std::fabs(apq) > threshold))
                    continue;
                float h = values[q] - values[p];
                float t = 0;
                // When g is below 1e-10, t stays 0, so c = 1 and s = 0: the element is zeroed and
                // nothing else moves.
                if (!(g < 1e-10f)) {
                    // t is the smaller root of t^2 + 2 theta t - 1 = 0. For [[2,1],[1,2]]: sm = 1,
                    // h = 0, theta = 0, t = 1 and c = s = 1/sqrt 2; the shift t apq = 1 makes the
                    // values 1 and 3, and the next sweep finds sm = 0.
                    const float theta = std::fabs(h) < 1e-10f ? 0.0f : 0.5f * h / apq;
                    t = 1.0f / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
                    if (theta < 0)
                        t = -t;
                }
                const float c = 1.0f / std::sqrt(t * t + 1.0f);
                const float s = t * c;
                const float tau = s / (1.0f + c);
                h = t * apq;
                z[p] -= h;
                z[q] += h;
                values[p] -= h;
                values[q] += h;
                a[p][q] = 0;
                // The three loops are split by index so that every element rotated lies in the
                // upper triangle.
                for (std::size_t j = 0; j < p; ++j)
                    rotate(a[j][p], a[j][q], s, tau);
                for (std::size_t j = p + 1; j < q; ++j)
                    rotate(a[p][j], a[j][q], s, tau);
                for (std::size_t j = q + 1; j < d; ++j)
                    rotate(a[p][j], a[q][j], s, tau);
                // Columns p and q of vectors take the same rotation, so the eigenvectors build up
                // as columns.
                for (std::size_t j = 0; j < d; ++j)
                    rotate(vectors[j][p], vectors[j][q], s, tau);
            }
        }
        for (std::size_t i = 0; i < d; ++i) {
            b[i] += z[i];
            values[i] = b[i];
            z[i] = 0;
        }
    }
    return false;
}

bool EigenSystem(const PvMatrix<float>& data, PvVector<float>& mean, PvMatrix<float>& vectors,
                 PvVector<float>& values) {
    // One row has no sample covariance (its divisor n - 1 would be 0).
    if (data.size() < 2 || data.front().empty())
        return false;
    const std::size_t n = data.size(), d = data.front().size();
    // A row shorter than the first leaves 0s in B and adds nothing to the mean; the extra entries
    // of longer rows are ignored.
    PvMatrix<float> B = MakeMatrix<float>(n, d);
    mean.assign(d, 0.0f);
    vectors.clear();
    values.clear();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < d && j < data[i].size(); ++j) {
            B[i][j] = data[i][j];
            mean[j] += data[i][j];
        }
    }
    const float reciprocal = 1.0f / float(n);
    for (float& m : mean)
        m *= reciprocal;
    for (auto& row : B)
        for (std::size_t j = 0; j < d; ++j)
            row[j] -= mean[j];
    // Dividing by n - 1 gives the sample covariance: rows [0] and [2] have mean 1, B = [-1],[1]
    // and covariance 2. The covariance is local, so JacobiEigen may destroy its upper triangle.
    PvMatrix<float> covariance = (Transpose(B) * B) / float(n - 1);
    return JacobiEigen(covariance, values, vectors);
}

} // namespace pixvat
