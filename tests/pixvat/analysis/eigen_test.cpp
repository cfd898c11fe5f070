// The covariance eigen-system: Jacobi rotations and the sample covariance of feature rows.
#include "pixvat/analysis/PvEigen.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace pixvat;

// The symmetric matrix ((2, 1), (1, 2)) has eigenvalues 1 and 3, so one rotation by a quarter
// turn's half clears its off-diagonal; the checks below want the values in ascending order and
// each eigenvector stored as a column of vectors.
TEST(PvEigen, OneRotationOfTheTwoByTwoExample) {
    PvMatrix<float> a{PvVector<float>{2, 1}, PvVector<float>{1, 2}};
    PvVector<float> values;
    PvMatrix<float> vectors;
    ASSERT_TRUE(JacobiEigen(a, values, vectors));
    EXPECT_FLOAT_EQ(values[0], 1);
    EXPECT_FLOAT_EQ(values[1], 3);
    // r is 1/sqrt(2). Column 0 must be (r, -r) for value 1 and column 1 must be (r, r) for value
    // 3, so the signs JacobiEigen picks are pinned as well as the directions.
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(vectors[0][0], r, 1e-6);
    EXPECT_NEAR(vectors[1][0], -r, 1e-6);
    EXPECT_NEAR(vectors[0][1], r, 1e-6);
    EXPECT_NEAR(vectors[1][1], r, 1e-6);
}

TEST(PvEigen, SampleCovarianceOfData) {
    // Rows around the mean (1, 2).
    const PvMatrix<float> data{PvVector<float>{3, 4}, PvVector<float>{-1, 0}, PvVector<float>{1, 0},
                               PvVector<float>{1, 4}};
    PvVector<float> mean, values;
    PvMatrix<float> vectors;
    // The four rows minus the mean (1, 2) are (2, 2), (-2, -2), (0, -2) and (0, 2). Their products
    // summed give 8, 8 and 16, divided by n - 1 = 3.
    ASSERT_TRUE(EigenSystem(data, mean, vectors, values));
    EXPECT_EQ(mean, (PvVector<float>{1, 2}));
    ASSERT_EQ(values.size(), 2u);
    // Their covariance is ((8/3, 8/3), (8/3, 16/3)): values and vectors satisfy C v = l v.
    const float c[2][2] = {{8.0f / 3, 8.0f / 3}, {8.0f / 3, 16.0f / 3}};
    for (std::size_t j = 0; j < 2; ++j) {
        for (std::size_t i = 0; i < 2; ++i) {
            // cv is row i of C times column j of vectors, so every column has to be an eigenvector
            // of its value whatever order or sign EigenSystem gives them.
            const float cv = c[i][0] * vectors[0][j] + c[i][1] * vectors[1][j];
            EXPECT_NEAR(cv, values[j] * vectors[i][j], 1e-5);
        }
    }
    // One feature: the sample variance and the vector (1), no sweep.
    const PvMatrix<float> one{PvVector<float>{1}, PvVector<float>{3}, PvVector<float>{5}};
    // Mean 3 and deviations -2, 0 and 2 give 8 / (3 - 1) = 4, the same n - 1 divisor as above.
    ASSERT_TRUE(EigenSystem(one, mean, vectors, values));
    EXPECT_EQ(values, PvVector<float>{4});
    EXPECT_EQ(vectors, (PvMatrix<float>{PvVector<float>{1}}));
}

TEST(PvEigen, TooLittleDataLeavesTheOutputs) {
    PvVector<float> mean{9}, values{9};
    PvMatrix<float> vectors{PvVector<float>{9}};
    for (const PvMatrix<float>& data : {PvMatrix<float>{}, PvMatrix<float>{PvVector<float>{}},
                                        PvMatrix<float>{PvVector<float>{1, 2}}}) {
        // These inputs are refused: no rows, a row with no feature, and a single row, where n - 1
        // would be 0. The 9s show that a refusal writes neither mean nor values.
        EXPECT_FALSE(EigenSystem(data, mean, vectors, values));
        EXPECT_EQ(mean, PvVector<float>{9});
        EXPECT_EQ(values, PvVector<float>{9});
    }
}
