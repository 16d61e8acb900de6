#pragma once
// The versions whose packages the store (MajListe) of the working directory keeps, so that a run
// stages them again without a download.
#include <string>
#include <vector>

namespace ondravel::manager {

// The versions of the store below extract, in the order the directory lists them: a package
// kPackagePrefix + file name + "." + mode names the version whose file name (versionFileName) it
// is; any other file, of another mode (compared exactly) included, names none.
std::vector<std::string> savedVersions(const std::string& extract, const std::string& mode);

}  // namespace ondravel::manager
