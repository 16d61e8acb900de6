#pragma once
// Scrambled proxy passwords and the derived application password.
#include <string>

class CPassword {
 public:
  // The digits of both passwords, in the order of their values. A server derives the application
  // password with them.
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

  // key: one base-36 digit, shared with the tool that writes scrambled passwords.
  explicit CPassword(std::string key);
  virtual ~CPassword() = default;

  // Appends the clear text of a scrambled password to the destination.
  void decodePassword(const std::string& scrambled, std::string& destination) const;
  // The inverse of decodePassword.
  std::string encodePassword(const std::string& clear) const;
  // One upper-case base-36 digit per character when capacity exceeds the text's length, else empty.
  static std::string makePassword(const std::string& text, size_t capacity);

 private:
  int keyValue() const;
  std::string m_key;
};
