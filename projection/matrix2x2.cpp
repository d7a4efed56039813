/*
 * Treats a pair of vector components as a row and multiplies it by the matrix with rows (nx_x,
 * nx_y) and (ny_x, ny_y). The Multiply variants differ in which components they read and where
 * they store the two results. Nothing here changes the matrix; Inverse returns a new one.
 */
#include "projection/matrix2x2.h"

#include <array>
#include <charconv>
#include <cmath>

namespace lurk::projection {

namespace {

void appendFloat(std::string& out, float value) {
    // The longest text is 15 characters ("-1.17549435e-38").
    std::array<char, 32> buffer{};
    // to_chars writes no terminating zero, so the text ends at result.ptr. The buffer exceeds the
    // longest text, so the error code is not checked.
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::general);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

Matrix2x2::Matrix2x2(float angle)
    : nx_x(std::cos(angle)), nx_y(-std::sin(angle)), ny_x(std::sin(angle)), ny_y(std::cos(angle)) {}

engine::Vector2 Matrix2x2::Multiply(engine::Vector2 u) const {
    return {u.x * nx_x + u.y * ny_x, u.x * nx_y + u.y * ny_y};
}

engine::Vector3 Matrix2x2::MultiplyXY(engine::Vector3 u) const {
    return {u.x * nx_x + u.y * ny_x, u.x * nx_y + u.y * ny_y, u.z};
}

engine::Vector3 Matrix2x2::MultiplyZY(engine::Vector3 u) const {
    return {u.x, u.z * nx_y + u.y * ny_y, u.z * nx_x + u.y * ny_x};
}

engine::Vector3 Matrix2x2::MultiplyXZ(engine::Vector3 u) const {
    return {u.x * nx_x + u.z * ny_x, u.y, u.x * nx_y + u.z * ny_y};
}

engine::Vector3 Matrix2x2::MultiplyZX(engine::Vector3 u) const {
    return {u.x * nx_y + u.z * ny_y, u.y, u.x * nx_x + u.z * ny_x};
}

float Matrix2x2::Determinant() const {
    return nx_x * ny_y - nx_y * ny_x;
}

Matrix2x2 Matrix2x2::Inverse() const {
    float r = 1.0f / (nx_x * ny_y - nx_y * ny_x);
    return {ny_y * r, -nx_y * r, -ny_x * r, nx_x * r};
}

std::string Matrix2x2::ToString() const {
    std::string text;
    // Four numbers of at most 15 characters and 9 characters of punctuation make 69, which fits
    // without a reallocation.
    text.reserve(72);
    text += '(';
    appendFloat(text, nx_x);
    text += ", ";
    appendFloat(text, nx_y);
    text += " | ";
    appendFloat(text, ny_x);
    text += ", ";
    appendFloat(text, ny_y);
    text += ')';
    return text;
}

}  // namespace lurk::projection
