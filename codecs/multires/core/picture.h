// Picture: the codec's two-dimensional array, stored row after row, owning
// its buffer or viewing a rectangle of another picture's buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace zv::multires {

// Picture storage: large buffers are placed on 2 MiB boundaries and offered
// to the kernel as huge pages, so that a call's fresh pictures take a few
// hundred page faults instead of tens of thousands. Throws std::bad_alloc.
void* allocatePictureBuffer(std::size_t bytes);
void freePictureBuffer(void* buffer) noexcept;

// The byte picture (the colour table) checks the coordinates of every
// two-index access and can only be sized while it holds nothing and views
// nothing; the float and int pictures do neither. An access out of range
// throws std::out_of_range with the picture's size and the coordinates.
enum class Checking { Unchecked, Checked };

template <typename T, Checking Check = Checking::Unchecked>
class Picture {
public:
    Picture() = default;

    // An owning picture of rows x columns elements; the buffer is not initialised.
    Picture(int rows, int columns) { allocate(rows, columns); }

    // A view: element (0, 0) at data, rows separated by width + rowGap elements.
    Picture(int rows, int columns, int rowOffset, int columnOffset, T* data, int rowGap)
        : width_(columns),
          height_(rows),
          rowGap_(rowGap),
          view_(true),
          data_(data),
          rowOffset_(rowOffset),
          columnOffset_(columnOffset) {}

    // The copy of a view views the same buffer; the copy of an owning picture
    // owns a new buffer holding the same rows.
    Picture(const Picture& other)
        : width_(other.width_),
          height_(other.height_),
          rowGap_(other.rowGap_),
          view_(other.view_),
          data_(other.data_),
          rowOffset_(other.rowOffset_),
          columnOffset_(other.columnOffset_) {
        if (!view_) {
            data_ = nullptr;
            allocate(other.height_, other.width_);
            for (int r = 0; r < height_; ++r) std::copy_n(other.row(r), width_, row(r));
        }
    }
    Picture(Picture&& other) noexcept { swap(other); }
    Picture& operator=(Picture other) noexcept {
        swap(other);
        return *this;
    }
    ~Picture() { release(); }

    void swap(Picture& other) noexcept {
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(rowGap_, other.rowGap_);
        std::swap(view_, other.view_);
        std::swap(data_, other.data_);
        std::swap(rowOffset_, other.rowOffset_);
        std::swap(columnOffset_, other.columnOffset_);
    }

    // Releases an owned buffer and allocates a new uninitialised one; the
    // picture owns its buffer afterwards. A checked picture that already
    // holds elements, or is a view, is left as it is.
    void resizePicture(int rows, int columns) {
        if constexpr (Check == Checking::Checked) {
            if (size() != 0 || view_) return;
        }
        release();
        allocate(rows, columns);
    }

    Picture subPicture(int row0, int column0, int rows, int columns) const {
        return Picture(rows, columns, row0, column0, const_cast<T*>(&(*this)(row0, column0)),
                       width_ + rowGap_ - columns);
    }
    // count -1: to the end of the row.
    Picture rowView(int row, int firstColumn, int count) const {
        return subPicture(row, firstColumn, 1, count < 0 ? width_ - firstColumn : count);
    }
    // count -1: to the bottom of the column.
    Picture columnView(int column, int firstRow, int count) const {
        return subPicture(firstRow, column, count < 0 ? height_ - firstRow : count, 1);
    }
    // count elements from start: columns of a one-row picture, rows of a
    // one-column picture.
    Picture segmentView(int start, int count) const {
        if (height_ == 1) return rowView(0, start, count);
        if (width_ == 1) return columnView(0, start, count);
        throw std::logic_error("segmentView(): picture neither column nor line");
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int rowGap() const { return rowGap_; }
    int stride() const { return width_ + rowGap_; }
    bool isView() const { return view_; }
    int rowOffset() const { return rowOffset_; }
    int columnOffset() const { return columnOffset_; }
    std::size_t size() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }

    T* row(int r) { return data_ + static_cast<std::ptrdiff_t>(r) * stride(); }
    const T* row(int r) const { return data_ + static_cast<std::ptrdiff_t>(r) * stride(); }
    T& operator()(int r, int c) { return const_cast<T&>(std::as_const(*this)(r, c)); }
    const T& operator()(int r, int c) const {
        if constexpr (Check == Checking::Checked) {
            if (r < 0 || r >= height_ || c < 0 || c >= width_)
                throw std::out_of_range("\noperator() -- out of range\nPicture size : " + std::to_string(height_) +
                                        "x" + std::to_string(width_) + " pel coordinate(" + std::to_string(r) + "," +
                                        std::to_string(c) + ")\n");
        }
        return row(r)[c];
    }

    // Vector access: on a one-column picture element (index, 0), otherwise on
    // a one-row picture element (0, index).
    T& operator()(int index) { return const_cast<T&>(std::as_const(*this)(index)); }
    const T& operator()(int index) const {
        if (width_ == 1) return (*this)(index, 0);
        if (height_ == 1) return (*this)(0, index);
        throw std::logic_error("\noperator() -- out of range\nPicture neither column nor line " +
                               std::to_string(index) + "\n");
    }
    // Element (0, column) of any picture, through the two-index access.
    T& rowZero(int column) { return (*this)(0, column); }
    const T& rowZero(int column) const { return (*this)(0, column); }

    // Sets every element of an owning picture (or of each row of a view).
    void fill(T value) {
        for (int r = 0; r < height_; ++r) std::fill_n(row(r), width_, value);
    }

private:
    void allocate(int rows, int columns) {
        if (rows < 0 || columns < 0) throw std::logic_error("Picture: negative size");
        const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
        data_ = n ? static_cast<T*>(allocatePictureBuffer(n * sizeof(T))) : nullptr;
        width_ = columns;
        height_ = rows;
        rowGap_ = 0;
        view_ = false;
        rowOffset_ = columnOffset_ = 0;
    }
    void release() {
        if (!view_) freePictureBuffer(data_);
        data_ = nullptr;
    }

    int width_ = 0;
    int height_ = 0;
    int rowGap_ = 0;
    bool view_ = false;
    T* data_ = nullptr;
    int rowOffset_ = 0;
    int columnOffset_ = 0;
};

// The byte picture of the colour table.
using BytePicture = Picture<uint8_t, Checking::Checked>;

}  // namespace zv::multires
