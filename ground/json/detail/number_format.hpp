#pragma once
// Floating point numbers as text: the shortest digits that read back to the
// same value, laid out for JSON output or for error messages.

#include <string>

namespace brelto::json::detail {

// JSON output: "1.0", "0.001", "1e21", "1.5e-7"; NaN and infinities as
// "null".
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);

// Messages: plain decimal without exponent, always with a decimal point
// ("5.0", "0.0000001", "1000000000000000000000.0"); "NaN", "inf", "-inf".
std::string display_f64(double value);

}  // namespace brelto::json::detail
