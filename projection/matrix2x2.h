#pragma once

#include <string>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace lurk::projection {

// A 2x2 linear map that turns a pair of vector components. The fields are the images of the two
// unit vectors: (u1, u2) goes to u1 * (nx_x, nx_y) + u2 * (ny_x, ny_y). The field order is part
// of the interface (constructor arguments, ToString).
struct Matrix2x2 {
    float nx_x = 0.0f;  // x component of the image of (1, 0)
    float nx_y = 0.0f;  // y component of the image of (1, 0)
    float ny_x = 0.0f;  // x component of the image of (0, 1)
    float ny_y = 0.0f;  // y component of the image of (0, 1)

    constexpr Matrix2x2() = default;
    constexpr Matrix2x2(float nxX, float nxY, float nyX, float nyY)
        : nx_x(nxX), nx_y(nxY), ny_x(nyX), ny_y(nyY) {}
    // Rotation by `angle`; a positive angle turns clockwise in an x-right, y-up plane, so
    // (1, 0) goes to (cos a, -sin a). [Units: radians]
    explicit Matrix2x2(float angle);

    engine::Vector2 Multiply(engine::Vector2 u) const;
    // Turns the (x, y) pair; z is unchanged.
    engine::Vector3 MultiplyXY(engine::Vector3 u) const;
    // Turns the (z, y) pair, z taking the place of the first component; x is unchanged.
    engine::Vector3 MultiplyZY(engine::Vector3 u) const;
    // Turns the (x, z) pair; y is unchanged.
    engine::Vector3 MultiplyXZ(engine::Vector3 u) const;
    // The two results of MultiplyXZ stored crosswise: x' = x nx_y + z ny_y,
    // z' = x nx_x + z ny_x; y is unchanged.
    engine::Vector3 MultiplyZX(engine::Vector3 u) const;

    float Determinant() const;
    // No check for a singular matrix: a zero determinant gives infinities or NaN.
    Matrix2x2 Inverse() const;

    // "(nx_x, nx_y | ny_x, ny_y)". Each number is in the general form of a float with the
    // shortest digits that read back as the same float (std::to_chars with chars_format::general
    // and no precision): the layout of printf's %g (fixed notation unless the exponent is below
    // -4 or above 5) without its six-digit cut. So 0.5 is "0.5", 1 is "1", 1/3 is "0.33333334",
    // 0.0001 is "0.0001", 100000 is "100000", 1e6 is "1e+06"; "nan", "inf" and "-inf" for the
    // special values. The text does not depend on the locale.
    std::string ToString() const;

    constexpr bool operator==(const Matrix2x2&) const = default;
};

}  // namespace lurk::projection
