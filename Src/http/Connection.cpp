/*
 * Sends each call to the plain socket until secure moves it into the channel, and to the channel
 * from then on.
 */
#include "http/Connection.h"

#include <utility>

// The time-out is read from m_socket, which is declared first and so already holds the socket, and
// kept because secure moves the socket away.
Connection::Connection(platform::Socket socket)
    : m_socket(std::move(socket)), m_receiveTimeoutMs(m_socket.receiveTimeout()) {}

bool Connection::valid() const { return m_channel.has_value() || m_socket.valid(); }

platform::TlsHandshakeResult Connection::secure(const platform::TlsPeer& peer) {
  if (m_channel) return {};  // already secured: a second handshake never runs
  m_channel.emplace(std::move(m_socket));
  return m_channel->handshake(peer);
}

bool Connection::sendAll(const char* data, size_t size) {
  return m_channel ? m_channel->sendAll(data, size) : m_socket.sendAll(data, size);
}

int32_t Connection::receive(char* buffer, size_t size, const platform::Deadline& until) {
  return m_channel ? m_channel->receive(buffer, size, until) : m_socket.receive(buffer, size, until);
}

bool Connection::close() { return m_channel ? m_channel->close() : m_socket.close(); }
