/*
 * Computes running hashes of a package on a background thread while its bytes arrive. The calling
 * thread gathers bytes into blocks and queues them, with markers where a part begins or restarts,
 * and the hashing thread applies this work in queue order. The result methods flush the last block
 * and wait until nothing is pending before they read the hashing thread's state. beginPart() has
 * to come before a part's bytes, since it takes the snapshot that restart() goes back to.
 */
#include "procedures/ReceivedHashes.h"

#include <cstdio>
#include <utility>

#include "base/StdioFile.h"
#include "platform/RegularFile.h"

namespace ondravel::procedures {

namespace {
releaseindex::Measure measure(int64_t size, const signature::Sha256& digest) {
  // Finishing works on a copy, so the running digest can still take the bytes that follow.
  signature::Sha256 finished = digest;
  return releaseindex::Measure{static_cast<uint64_t>(size), finished.finish()};
}
}  // namespace

ReceivedHashes::ReceivedHashes(bool digests, bool signature)
    : m_digests(digests), m_signature(signature), m_usable(digests || signature) {
  if (m_usable) m_thread = std::thread(&ReceivedHashes::hashInTurn, this);
}

ReceivedHashes::~ReceivedHashes() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_closing = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ReceivedHashes::hashInTurn() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
    if (m_closing) return;
    const Work work = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    apply(work);
    lock.lock();
    // Counted down only after apply(), under the mutex: the queue may be empty while its last item
    // is still being hashed, so drain() waits on this count instead.
    --m_pending;
    m_changed.notify_all();
  }
}

void ReceivedHashes::apply(const Work& work) {
  switch (work.kind) {
    case Work::Kind::Bytes:
      m_partHashed += static_cast<int64_t>(work.bytes.size());
      if (m_digests) m_partDigest.update(work.bytes.data(), work.bytes.size());
      add(m_package, work.bytes.data(), work.bytes.size());
      return;
    // With 100 bytes joined and 30 of the new part hashed, the size is 130; Restart brings it back
    // to 100, digests included.
    case Work::Kind::BeginPart: m_partStart = m_package; break;
    case Work::Kind::Restart: m_package = m_partStart; break;
  }
  m_partHashed = 0;
  m_partDigest = signature::Sha256();
}

void ReceivedHashes::add(PackageState& state, const char* bytes, size_t count) const {
  state.size += static_cast<int64_t>(count);
  if (m_digests) state.digest.update(bytes, count);
  if (m_signature) state.hash.update(bytes, count);
}

void ReceivedHashes::handOver(Work work) {
  // Without a hashing thread nothing is computed: nothing is kept either.
  if (!m_thread.joinable()) return;
  std::unique_lock<std::mutex> lock(m_mutex);
  // The item being hashed counts too: with kQueued at 4, a fifth waits until one is done.
  m_changed.wait(lock, [this] { return m_pending < kQueued; });
  m_queue.push_back(std::move(work));
  ++m_pending;
  lock.unlock();
  m_changed.notify_all();
}

void ReceivedHashes::handOverBlock() {
  if (m_block.empty()) return;
  handOver(Work{Work::Kind::Bytes, std::move(m_block)});
  m_block = std::vector<char>();
  m_block.reserve(kBlock);
}

void ReceivedHashes::drain() {
  handOverBlock();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_pending == 0; });
}

void ReceivedHashes::startFrom(const std::string& packagePath) {
  StdioFile file(platform::openRegularFileForReading(packagePath));
  m_usable = m_usable && static_cast<bool>(file);
  if (!m_usable) return;
  std::vector<char> piece(kBlock);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;)
    handOver(Work{Work::Kind::Bytes, std::vector<char>(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n))});
  // fread() returns 0 at the end of the file and on an error alike; ferror() tells them apart.
  m_usable = !std::ferror(file.get());
}

void ReceivedHashes::beginPart() {
  // The previous part's last bytes must be queued first, or the snapshot would lack them.
  handOverBlock();
  handOver(Work{Work::Kind::BeginPart, {}});
  m_partSize = 0;
}

void ReceivedHashes::observe(const char* bytes, size_t count) {
  m_partSize += static_cast<int64_t>(count);
  m_block.insert(m_block.end(), bytes, bytes + count);
  // A block may exceed kBlock: 200 KiB held plus 100 KiB observed goes over as one block of 300
  // KiB.
  if (m_block.size() >= kBlock) handOverBlock();
}

void ReceivedHashes::restart() {
  // The bytes not yet handed over belong to the part that starts again: they go with it.
  m_block.clear();
  handOver(Work{Work::Kind::Restart, {}});
  m_partSize = 0;
}

releaseindex::Measure ReceivedHashes::part() {
  drain();
  return measure(m_partHashed, m_partDigest);
}

releaseindex::Measure ReceivedHashes::package() {
  drain();
  return measure(m_package.size, m_package.digest);
}

signature::Blake2bDigest ReceivedHashes::packageHash() {
  drain();
  signature::Blake2b finished = m_package.hash;
  return finished.finish();
}

}  // namespace ondravel::procedures
