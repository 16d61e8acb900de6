#pragma once
// The forms of fields that the release index and the serial record share, read the same way by
// the component and by a host that shows them (ondravel info).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondravel::hostkit {

// The fields of a line, its keyword first, each after exactly one space; false when one is empty
// (a space at either end of the line, or two in a row) or the line holds another byte than a
// printable ASCII character or a space.
bool splitFields(const std::string& line, std::vector<std::string>& fields);
// Decimal digits without sign or leading zero, at most maxDigits of them ("0" is one).
bool readNumber(const std::string& field, size_t maxDigits, uint64_t& value);
// A serial: 1 to 999999999999999999.
bool readSerial(const std::string& field, uint64_t& serial);
// An application's name: letters, digits, '.', '_' and '-', 1 to 255 characters.
bool isApplicationName(const std::string& name);
// A path as one field (the index's `remove` lines, the staged tree's record): every byte outside
// '!' to '~', and '%' itself, as '%' and two uppercase hexadecimal digits ("a b/%" gives
// "a%20b/%25").
std::string encodePathField(const std::string& path);
// The path a field encodes; false for a '%' without two uppercase hexadecimal digits after it.
bool decodePathField(const std::string& field, std::string& path);
// Whether a decoded path may name an entry inside a tree: not empty, no NUL byte, no leading
// separator ('/' or '\\', both separators to the component), and no element that is empty, "."
// or "..".
bool isTreePath(const std::string& path);

}  // namespace ondravel::hostkit
