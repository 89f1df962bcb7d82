#include <gtest/gtest.h>

#include <stdexcept>

#include "core/picture.h"

namespace zv::multires {
namespace {

Picture<float> numbered(int rows, int columns) {
    Picture<float> p(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) p(r, c) = float(r * 100 + c);
    return p;
}

TEST(Picture, ViewsShareTheParentsBuffer) {
    Picture<float> parent = numbered(10, 20);
    Picture<float> view = parent.subPicture(2, 3, 4, 5);
    EXPECT_TRUE(view.isView());
    EXPECT_EQ(view.height(), 4);
    EXPECT_EQ(view.width(), 5);
    EXPECT_EQ(view.rowGap(), 15);
    EXPECT_EQ(view.rowOffset(), 2);
    EXPECT_EQ(view.columnOffset(), 3);
    EXPECT_EQ(view(1, 2), 305.0f);
    view(3, 4) = -1.0f;
    EXPECT_EQ(parent(5, 7), -1.0f);

    Picture<float> wide = numbered(6, 10);
    EXPECT_EQ(wide.rowView(1, 4, -1).width(), 6);
    EXPECT_EQ(wide.columnView(1, 4, -1).height(), 2);
    EXPECT_EQ(wide.columnView(1, 4, -1)(1), 501.0f);
    EXPECT_EQ(wide.rowView(2, 3, 4)(3), 206.0f);
}

TEST(Picture, CopiesOfViewsShareCopiesOfOwnersDoNot) {
    Picture<float> parent = numbered(4, 4);
    {
        Picture<float> view = parent.subPicture(1, 1, 2, 2);
        Picture<float> viewCopy = view;
        viewCopy(0, 0) = 7.0f;
        Picture<float> owned = parent;
        owned(0, 0) = 9.0f;
        EXPECT_FALSE(owned.isView());
        EXPECT_EQ(owned(1, 1), 7.0f);
    }  // destroying the view and its copy leaves the parent's buffer alone
    EXPECT_EQ(parent(1, 1), 7.0f);
    EXPECT_EQ(parent(0, 0), 0.0f);
    EXPECT_EQ(parent(3, 3), 303.0f);
}

TEST(Picture, VectorAccessNeedsOneRowOrOneColumn) {
    Picture<float> single = numbered(1, 1);
    EXPECT_EQ(&single(0), &single(0, 0));  // a 1 x 1 picture counts as a column
    Picture<float> square = numbered(2, 2);
    EXPECT_THROW(square(1), std::logic_error);
    square.resizePicture(3, 1);
    EXPECT_FALSE(square.isView());
    EXPECT_EQ(square.height(), 3);
    EXPECT_EQ(&square(2), &square(2, 0));
}

}  // namespace
}  // namespace zv::multires
