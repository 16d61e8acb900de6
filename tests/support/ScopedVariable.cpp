/*
 * Sets an environment variable on construction and puts the earlier state back on destruction.
 */
#include "support/ScopedVariable.h"

#include <cstdlib>

namespace testsupport {

ScopedVariable::ScopedVariable(const std::string& name, const std::string& value) : m_name(name) {
  const char* previous = std::getenv(name.c_str());
  m_wasSet = previous != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv. m_wasSet keeps a variable
  // set to "" apart from an unset one.
  if (m_wasSet) m_previous = previous;
  ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  if (m_wasSet)
    ::setenv(m_name.c_str(), m_previous.c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

}  // namespace testsupport
