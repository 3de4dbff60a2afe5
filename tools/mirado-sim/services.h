#pragma once
// The simulator's three servers; each coroutine serves one accepted connection.

#include <asio.hpp>

#include "tools/mirado-sim/sim_context.h"

namespace satlyx::sim {

// Web interface and control API (one port).
asio::awaitable<void> ServeWeb(SimContext& ctx, asio::ip::tcp::socket socket);
// PES streaming over TCP, or UDP datagrams announced on the TCP connection.
asio::awaitable<void> ServeStream(SimContext& ctx, asio::ip::tcp::socket socket);
// Telnet login and shell.
asio::awaitable<void> ServeTelnet(SimContext& ctx, asio::ip::tcp::socket socket);

}  // namespace satlyx::sim
