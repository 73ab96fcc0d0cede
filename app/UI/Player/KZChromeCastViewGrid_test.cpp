#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/UI/Player/KZChromeCastView.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "tests/support/ui_test_environment.h"

// The content grid as the cast button's delegate: told as the button's hide and show animations
// begin, it hands the flag to its tab's layout hook.
namespace grid_cast_test {

class RecordingGrid : public KZMediaItemsContentCollectionViewController {
public:
    void updateUIForChomeCastViewHidden(bool hidden) override { told.push_back(hidden); }
    std::vector<bool> told;
};

TEST(GridCastButtonTest, TheGridIsToldAsTheButtonHidesAndShows) {
    UITestEnvironment environment("grid-cast-button");
    auto grid = std::make_shared<RecordingGrid>();
    auto cast = KZChromeCastView::create(CGRectMake(0, 0, 44, 44));
    ASSERT_TRUE(cast);
    grid->setChromeCastView(cast);
    cast->setDelegate(std::weak_ptr<KZChromeCastViewDelegate>(grid));
    cast->setHidden(false, false);
    EXPECT_TRUE(grid->told.empty()) << "nothing animates without animation";

    cast->setHidden(true, true);
    ASSERT_EQ(grid->told, std::vector<bool>{true}) << "told as the hide animation begins";
    EXPECT_TRUE(cast->isHidden()) << "hiding counts as hidden";
    UITestEnvironment::advance(0.4);
    EXPECT_TRUE(cast->isHidden());
    cast->setHidden(false, true);
    EXPECT_EQ(grid->told, (std::vector<bool>{true, false}));
    UITestEnvironment::advance(0.4);
    EXPECT_FALSE(cast->isHidden());
}

}  // namespace grid_cast_test
