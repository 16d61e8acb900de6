#include "procedures/ReceivedHashes.h"

#include <cstdio>
#include <vector>

#include "base/StdioFile.h"
#include "platform/RegularFile.h"

namespace ondravel::procedures {

namespace {
constexpr size_t kPiece = size_t{256} * 1024;

releaseindex::Measure measure(int64_t size, const signature::Sha256& digest) {
  signature::Sha256 finished = digest;
  return releaseindex::Measure{static_cast<uint64_t>(size), finished.finish()};
}
}  // namespace

void ReceivedHashes::add(PackageState& state, const char* bytes, size_t count) const {
  state.size += static_cast<int64_t>(count);
  if (m_digests) state.digest.update(bytes, count);
  if (m_signature) state.hash.update(bytes, count);
}

void ReceivedHashes::startFrom(const std::string& packagePath) {
  StdioFile file(platform::openRegularFileForReading(packagePath));
  m_usable = static_cast<bool>(file);
  if (!m_usable) return;
  std::vector<char> piece(kPiece);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) add(m_package, piece.data(), n);
  m_usable = !std::ferror(file.get());
}

void ReceivedHashes::beginPart() {
  m_partStart = m_package;
  m_partSize = 0;
  m_partDigest = signature::Sha256();
}

void ReceivedHashes::observe(const char* bytes, size_t count) {
  m_partSize += static_cast<int64_t>(count);
  if (m_digests) m_partDigest.update(bytes, count);
  add(m_package, bytes, count);
}

void ReceivedHashes::restart() {
  m_package = m_partStart;
  m_partSize = 0;
  m_partDigest = signature::Sha256();
}

releaseindex::Measure ReceivedHashes::part() const { return measure(m_partSize, m_partDigest); }

releaseindex::Measure ReceivedHashes::package() const { return measure(m_package.size, m_package.digest); }

signature::Blake2bDigest ReceivedHashes::packageHash() const {
  signature::Blake2b finished = m_package.hash;
  return finished.finish();
}

}  // namespace ondravel::procedures
