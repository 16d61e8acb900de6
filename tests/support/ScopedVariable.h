#pragma once
// An environment variable set for a scope and given back its previous value (or unset) after it.
#include <string>

namespace testsupport {

class ScopedVariable {
 public:
  ScopedVariable(const std::string& name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string m_name, m_previous;
  bool m_wasSet = false;
};

}  // namespace testsupport
