// The client view keeps its window record where the view lies in its window: origin and
// size in the window's content, measured from the window's bottom, and the clip at that place.
#include "framework/clientkit/qz_client_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/ui_window.h"

namespace {

TEST(QZClientViewTest, TheWindowRecordFollowsThePlaceOfTheViewInItsWindow)
{
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {400, 300}});
    auto holder = std::make_shared<UIView>(CGRect{{5, 5}, {300, 200}});
    auto view = std::make_shared<QZClientView>(CGRect{{10, 20}, {200, 100}});
    // Outside a window the record stays as it was.
    holder->addSubview(view);
    view->updateSiteWindow();
    EXPECT_EQ(view->siteWindow()->width, 0u);

    window->addSubview(holder);
    view->drawRect(CGRect{{0, 0}, {200, 100}});
    const SQZClientWindow& record = *view->siteWindow();
    EXPECT_EQ(record.x, 15u);
    EXPECT_EQ(record.y, 300u - (25u + 100u));
    EXPECT_EQ(record.width, 200u);
    EXPECT_EQ(record.height, 100u);
    EXPECT_EQ(record.clipRect.left, 15);
    EXPECT_EQ(record.clipRect.top, 175);
    EXPECT_EQ(record.clipRect.right, 215);
    EXPECT_EQ(record.clipRect.bottom, 275);

    // Moved and grown, the next redraw takes the new place.
    view->setFrame(CGRect{{0, 0}, {300, 200}});
    view->drawRect(CGRect{{0, 0}, {300, 200}});
    EXPECT_EQ(record.x, 5u);
    EXPECT_EQ(record.y, 95u);
    EXPECT_EQ(record.width, 300u);
    EXPECT_EQ(record.height, 200u);
}

}  // namespace
