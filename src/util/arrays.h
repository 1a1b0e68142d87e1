// Vectors, matrices and cubes over one contiguous, zero-filled block.
// A matrix row m[i] is a plain pointer into the block (row i starts at i * ncol), so a matrix can
// also be walked as one vector through data(); a cube c[k] is a matrix view of plane k.
// Allocation failure ends the program through maerror() with the step's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "util/errors.h"

namespace zandel {

using uli = std::uint32_t;

namespace detail {
template <class T>
std::vector<T> zeroblock(std::size_t n, const char* what) {
    try {
        return std::vector<T>(n, T{});
    } catch (const std::bad_alloc&) {
        maerror(what);
    } catch (const std::length_error&) {
        maerror(what);
    }
}
}  // namespace detail

template <class T>
class Vector {
public:
    Vector() = default;
    explicit Vector(std::size_t n, const char* what = "step 1 in new_vector")
        : block_(detail::zeroblock<T>(n, what)) {}

    T& operator[](std::size_t i) { return block_[i]; }
    const T& operator[](std::size_t i) const { return block_[i]; }
    T* data() { return block_.data(); }
    const T* data() const { return block_.data(); }
    std::size_t size() const { return block_.size(); }
    bool empty() const { return block_.empty(); }
    T* begin() { return block_.data(); }
    T* end() { return block_.data() + block_.size(); }
    const T* begin() const { return block_.data(); }
    const T* end() const { return block_.data() + block_.size(); }

private:
    std::vector<T> block_;
};

template <class T>
class Matrix {
public:
    Matrix() = default;
    Matrix(std::size_t nrow, std::size_t ncol, const char* what = "step 2 in in new_matrix")
        : nrow_(nrow), ncol_(ncol), block_(detail::zeroblock<T>(nrow * ncol, what)) {}

    T* operator[](std::size_t i) { return block_.data() + i * ncol_; }
    const T* operator[](std::size_t i) const { return block_.data() + i * ncol_; }
    T* data() { return block_.data(); }
    const T* data() const { return block_.data(); }
    std::size_t rows() const { return nrow_; }
    std::size_t cols() const { return ncol_; }
    std::size_t size() const { return block_.size(); }
    bool empty() const { return block_.empty(); }

private:
    std::size_t nrow_ = 0, ncol_ = 0;
    std::vector<T> block_;
};

// A non-owning view of one plane of a cube, indexable like a matrix.
template <class T>
class PlaneView {
public:
    PlaneView(T* base, std::size_t ncol) : base_(base), ncol_(ncol) {}
    T* operator[](std::size_t j) const { return base_ + j * ncol_; }
    T* data() const { return base_; }

private:
    T* base_;
    std::size_t ncol_;
};

template <class T>
class Cube {
public:
    Cube() = default;
    Cube(std::size_t ntri, std::size_t nrow, std::size_t ncol, const char* what = "step 3 in in new_cube")
        : ntri_(ntri), nrow_(nrow), ncol_(ncol), block_(detail::zeroblock<T>(ntri * nrow * ncol, what)) {}

    PlaneView<T> operator[](std::size_t k) { return PlaneView<T>(block_.data() + k * nrow_ * ncol_, ncol_); }
    PlaneView<const T> operator[](std::size_t k) const {
        return PlaneView<const T>(block_.data() + k * nrow_ * ncol_, ncol_);
    }
    T* data() { return block_.data(); }
    const T* data() const { return block_.data(); }
    std::size_t planes() const { return ntri_; }
    std::size_t rows() const { return nrow_; }
    std::size_t cols() const { return ncol_; }
    std::size_t size() const { return block_.size(); }
    bool empty() const { return block_.empty(); }

private:
    std::size_t ntri_ = 0, nrow_ = 0, ncol_ = 0;
    std::vector<T> block_;
};

using dvector = Vector<double>;
using cvector = Vector<char>;
using ivector = Vector<int>;
using ulivector = Vector<uli>;
using dmatrix = Matrix<double>;
using cmatrix = Matrix<char>;
using imatrix = Matrix<int>;
using ulimatrix = Matrix<uli>;
using dcube = Cube<double>;
using ccube = Cube<char>;
using icube = Cube<int>;
using ulicube = Cube<uli>;

// The program's allocation helpers, with the failure messages the report names.
inline dvector new_dvector(std::size_t n) { return dvector(n, "step 1 in new_dvector"); }
inline dmatrix new_dmatrix(std::size_t r, std::size_t c) { return dmatrix(r, c, "step 2 in in new_dmatrix"); }
inline dcube new_dcube(std::size_t t, std::size_t r, std::size_t c) { return dcube(t, r, c, "step 3 in in new_dcube"); }
inline cvector new_cvector(std::size_t n) { return cvector(n, "step1 in new_cvector"); }
inline cmatrix new_cmatrix(std::size_t r, std::size_t c) { return cmatrix(r, c, "step 2 in new_cmatrix"); }
inline ccube new_ccube(std::size_t t, std::size_t r, std::size_t c) { return ccube(t, r, c, "step 3 in new_ccube"); }
inline ivector new_ivector(std::size_t n) { return ivector(n, "step 1 in new_ivector"); }
inline imatrix new_imatrix(std::size_t r, std::size_t c) { return imatrix(r, c, "step 2 in new_imatrix"); }
inline icube new_icube(std::size_t t, std::size_t r, std::size_t c) { return icube(t, r, c, "step 3 in new_icube"); }
inline ulivector new_ulivector(std::size_t n) { return ulivector(n, "step 1 in new_ulivector"); }
inline ulimatrix new_ulimatrix(std::size_t r, std::size_t c) { return ulimatrix(r, c, "step 2 in new_ulimatrix"); }
inline ulicube new_ulicube(std::size_t t, std::size_t r, std::size_t c) { return ulicube(t, r, c, "step 3 in new_ulicube"); }

// Gives v n elements (m rows x cols) unless it has them already: then its contents stay, else it
// gets a new zero-filled block. what is the memory-error text, so a call site that replaces
// new_dvector(n) and the like can keep that helper's text.
template <class T>
void ensuresize(Vector<T>& v, std::size_t n, const char* what = "step 1 in new_vector") {
    if (v.size() != n) v = Vector<T>(n, what);
}
template <class T>
void ensuresize(Matrix<T>& m, std::size_t rows, std::size_t cols, const char* what = "step 2 in in new_matrix") {
    if (m.rows() != rows || m.cols() != cols) m = Matrix<T>(rows, cols, what);
}

// Releasing is dropping the block; these keep the program's call sites readable.
template <class A>
void free_array(A& a) { a = A(); }

}  // namespace zandel
