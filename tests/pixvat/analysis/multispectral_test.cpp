// Multispectral classification: feature rows from channel images of every type, tree splits,
// k-means and labels.
#include "pixvat/analysis/PvMultiSpectral.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <random>

using namespace pixvat;
using namespace pixvat::test;

namespace {

template <class T>
class Channels : public ::testing::Test {};
TYPED_TEST_SUITE(Channels, AllPixelTypes);

// Three clusters in two channels: voxel i belongs to cluster i % 3, centred at (20, 30),
// (60, 90) and (100, 40) with a small spread.
std::vector<double> Cluster(std::size_t voxels, int channel, std::vector<int>& truth) {
    static const double centres[3][2] = {{20, 30}, {60, 90}, {100, 40}};
    std::mt19937 random(11 + unsigned(channel));
    std::uniform_real_distribution<double> spread(-4, 4);
    std::vector<double> values;
    truth.clear();
    for (std::size_t i = 0; i < voxels; ++i) {
        truth.push_back(int(i % 3));
        values.push_back(std::round(centres[i % 3][channel] + spread(random)));
    }
    return values;
}

} // namespace

TYPED_TEST(Channels, ThreeClustersOfTwoChannels) {
    std::vector<int> truth;
    const PvImage<TypeParam> a = MakeImage<TypeParam>(20, 15, Cluster(300, 0, truth));
    const PvImage<TypeParam> b = MakeImage<TypeParam>(20, 15, Cluster(300, 1, truth));
    PvImage<unsigned char> labels;
    MultiSpectralKMean({&a, &b}, labels, 3, false);
    ASSERT_EQ(labels.width, 20u);
    ASSERT_EQ(labels.height, 15u);
    // The labels are a permutation of the clusters: voxel 0, 1 and 2 name them.
    int right = 0;
    for (std::size_t i = 0; i < 300; ++i)
        right += labels.data[i] == labels.data[std::size_t(truth[i])];
    EXPECT_GE(right, 297);
    EXPECT_NE(labels.data[0], labels.data[1]);
    EXPECT_NE(labels.data[1], labels.data[2]);
    EXPECT_NE(labels.data[0], labels.data[2]);
}

TEST(MultiSpectral, ClassLimitsAndBackground) {
    std::vector<int> truth;
    const auto a = MakeImage<unsigned char>(20, 15, Cluster(300, 0, truth));
    const auto b = MakeImage<unsigned char>(20, 15, Cluster(300, 1, truth));
    RecordedReports reports;
    PvImage<unsigned char> labels;
    MultiSpectralKMean({&a, &b}, labels, 12, false);
    EXPECT_EQ(reports.warnings,
              std::vector<std::string>{"TreeKMean|The number of classes should be less than 10!"});
    EXPECT_LE(*std::max_element(labels.data, labels.dataEnd), 9);

    // Voxels where a channel is 0 stay 0 with noback; the others are 1 .. k.
    auto holes = a;
    holes.data[5] = holes.data[77] = 0;
    MultiSpectralKMean({&holes, &b}, labels, 3, true);
    EXPECT_EQ(labels.data[5], 0);
    EXPECT_EQ(labels.data[77], 0);
    EXPECT_GE(*std::min_element(labels.data + 6, labels.data + 77), 1);

    PvImage<unsigned char> wide(10, 12, 1), tall(12, 10, 1);
    MultiSpectralKMean({&a, &b}, labels, 1, false);
    MultiSpectralKMean({&wide, &tall}, labels, 2, false);
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"TreeKMean|The number of classes must be more than 1!",
                                        "Reform|Images have different sizes!"}));
}

TEST(MultiSpectral, KMeanRoundsAndSingleMembers) {
    // Means already at the two groups: nothing changes in the first round.
    PvMatrix<float> features{PvVector<float>{1}, PvVector<float>{1}, PvVector<float>{9},
                             PvVector<float>{9}};
    PvMatrix<float> means{PvVector<float>{1}, PvVector<float>{9}};
    EXPECT_EQ(MultiKMean(features, 2, 100, false, means), 0);
    means = {PvVector<float>{0}, PvVector<float>{2}};
    EXPECT_EQ(MultiKMean(features, 2, 100, false, means), 1);
    EXPECT_EQ(means, (PvMatrix<float>{PvVector<float>{1}, PvVector<float>{9}}));

    // A class of one member is never split: fewer means come back, no failure.
    PvMatrix<float> two{PvVector<float>{1, 1}, PvVector<float>{50, 50}};
    RecordedReports reports;
    PvMatrix<float> result;
    TreeEM(two, 5, false, result);
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(result.size(), 2u);
}
