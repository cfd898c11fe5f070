// Matrix numerics: products, blocks, the singular value decomposition and the pseudo-inverse.
#include "pixvat/analysis/PvMatrix.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <random>

using namespace pixvat;
using pixvat::test::RecordedReports;

namespace {

// Builds a matrix with one row per inner list, in the order given.
PvMatrix<double> M(std::initializer_list<std::initializer_list<double>> rows) {
    PvMatrix<double> m;
    for (const auto& row : rows)
        m.push_back(PvVector<double>(row));
    return m;
}

} // namespace

// Inverse returns the pseudo-inverse: an m x n input gives n x m, and singular values under the
// threshold give 0 instead of 1/w. For the 2 x 2 case, det = 4 * 6 - 7 * 2 = 10, so the inverse is
// (6, -7; -2, 4) / 10.
TEST(PvMatrix, PseudoInverseEdgeCases) {
    const struct {
        const char* name;
        PvMatrix<double> in, want;
    } cases[] = {
        {"below the singular threshold", M({{1e-21}}), M({{0}})},
        {"one small singular value dropped", M({{1, 0}, {0, 1e-25}}), M({{1, 0}, {0, 0}})},
        {"zero 2 x 3 gives zero 3 x 2", M({{0, 0, 0}, {0, 0, 0}}), M({{0, 0}, {0, 0}, {0, 0}})},
        {"1 x 1", M({{4}}), M({{0.25}})},
        {"2 x 2", M({{4, 7}, {2, 6}}), M({{0.6, -0.7}, {-0.2, 0.4}})},
        {"wide full rank", M({{1, 0, 0}, {0, 2, 0}}), M({{1, 0}, {0, 0.5}, {0, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PvMatrix<double> got = Inverse(c.in);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.want[i].size());
            for (std::size_t j = 0; j < got[i].size(); ++j)
                EXPECT_NEAR(got[i][j], c.want[i][j], 1e-12);
        }
    }
}

TEST(PvMatrix, RandomSquareMatrixInverts) {
    // A fixed seed gives the same 8 x 8 matrix on every run, so the 1e-9 tolerance is checked
    // against one known input.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-10, 10);
    PvMatrix<double> m = MakeMatrix<double>(8, 8);
    for (auto& row : m)
        for (double& x : row)
            x = value(random);
    const PvMatrix<double> product = m * Inverse(m);
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 8; ++j)
            EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-9);
}

TEST(PvMatrix, DecompositionOfOneValue) {
    PvMatrix<double> a = M({{5}}), v;
    PvVector<double> w;
    // SVDecompose overwrites a with U. For the single value 5 it gives w = 5 and both U and V =
    // -1, so the sign it chooses is pinned too.
    ASSERT_TRUE(SVDecompose(a, w, v));
    EXPECT_EQ(w, PvVector<double>{5});
    EXPECT_EQ(a, M({{-1}}));
    EXPECT_EQ(v, M({{-1}}));
    EXPECT_DOUBLE_EQ(Pythag(3, 4), 5);
    // Pythag(0, 0) gives 0, with no 0 / 0 along the way.
    EXPECT_EQ(Pythag(0, 0), 0);
}

TEST(PvMatrix, BlocksTransposeAndSizes) {
    PvMatrix<double> m = MakeMatrix<double>(3, 3);
    // A block placed at (2, 2) of a 3 x 3 matrix is clipped at the edges instead of growing the
    // matrix.
    SetBlock(m, M({{1, 2}, {3, 4}}), 2, 2); // only (0, 0) of the block fits
    EXPECT_EQ(m, M({{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}));
    // A 1 x 0 matrix transposes to one with no rows.
    EXPECT_TRUE(Transpose(PvMatrix<double>{PvVector<double>{}}).empty());
    // Keeps the first 2 rows and their values, and widens each row to 4 with the fill value 7.
    ResizeMatrix(m, 2, 4, 7);
    EXPECT_EQ(m, M({{0, 0, 0, 7}, {0, 0, 0, 7}}));

    // The 2 x 3 by 2 x 2 product has inner sizes 3 and 2. Both failures are recorded as reports,
    // in the order they happen.
    RecordedReports reports;
    (void)(M({{1, 2, 3}, {4, 5, 6}}) * M({{1, 0}, {0, 1}}));
    (void)Inverse(PvMatrix<double>{});
    EXPECT_EQ(reports.errors, (std::vector<std::string>{"Matrix *|Size unmatched!",
                                                        "Matrix Inverse|Matrix is empty!"}));
}
