// The centring rule by which the photo and about windows are placed on the
// frame window.
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <gtest/gtest.h>

#include "platform/main_form.h"

namespace {

TEST(CentredOn, HalvesTowardZeroAndNeverGoesNegative)
{
    struct Case {
        QRect target;
        QSize own;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {{100, 100, 400, 300}, {200, 100}, {200, 200}}, {{0, 0, 101, 101}, {50, 50}, {25, 25}},
        {{5, 7, 100, 100}, {107, 111}, {2, 2}},  // -7/2 = -3 and -11/2 = -5, not -4 and -6
        {{0, 0, 100, 100}, {300, 200}, {0, 0}},         {{-50, -40, 100, 100}, {50, 50}, {0, 0}},
        {{400, 10, 100, 100}, {300, 200}, {300, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CentredOn(c.target, c.own), c.expected)
            << c.target.x() << "," << c.target.y() << " " << c.own.width() << "x" << c.own.height();
}

}  // namespace
