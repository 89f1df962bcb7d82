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

template <typename T>
class Picture {
public:
    Picture() = default;

    // An owning picture of rows x columns elements; the buffer is not initialised.
    Picture(int rows, int columns) { allocate(rows, columns); }

    // A view: element (0, 0) at data, rows separated by width + rowGap elements.
    Picture(int rows, int columns, int rowOffset, int columnOffset, T* data, int rowGap)
        : width_(columns), height_(rows), rowGap_(rowGap), view_(true), data_(data),
          rowOffset_(rowOffset), columnOffset_(columnOffset) {}

    // The copy of a view views the same buffer; the copy of an owning picture
    // owns a new buffer holding the same rows.
    Picture(const Picture& other)
        : width_(other.width_), height_(other.height_), rowGap_(other.rowGap_), view_(other.view_),
          data_(other.data_), rowOffset_(other.rowOffset_), columnOffset_(other.columnOffset_) {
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
    // picture owns its buffer afterwards.
    void resizePicture(int rows, int columns) {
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
    T& operator()(int r, int c) { return row(r)[c]; }
    const T& operator()(int r, int c) const { return row(r)[c]; }

    // Vector access: on a one-column picture element (index, 0), otherwise on
    // a one-row picture element (0, index).
    T& operator()(int index) { return const_cast<T&>(std::as_const(*this)(index)); }
    const T& operator()(int index) const {
        if (width_ == 1) return (*this)(index, 0);
        if (height_ == 1) return (*this)(0, index);
        throw std::logic_error("\noperator() -- out of range\nPicture neither column nor line " +
                               std::to_string(index) + "\n");
    }

    // Sets every element of an owning picture (or of each row of a view).
    void fill(T value) {
        for (int r = 0; r < height_; ++r) std::fill_n(row(r), width_, value);
    }

private:
    void allocate(int rows, int columns) {
        if (rows < 0 || columns < 0) throw std::logic_error("Picture: negative size");
        const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
        data_ = n ? new T[n] : nullptr;
        width_ = columns;
        height_ = rows;
        rowGap_ = 0;
        view_ = false;
        rowOffset_ = columnOffset_ = 0;
    }
    void release() {
        if (!view_) delete[] data_;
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

}  // namespace zv::multires
