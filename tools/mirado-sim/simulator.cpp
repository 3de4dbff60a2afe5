/*
 * Runs the simulator's web, stream and telnet servers on one io_context. Start() loads the media,
 * fixes the clock and opens the ports; Run() then serves until a signal or Stop() ends it. Each
 * port has an accept loop that starts one coroutine per connection, and they all share ctx_.
 */
#include "tools/mirado-sim/simulator.h"

#include "tools/mirado-sim/net_util.h"
#include "tools/mirado-sim/services.h"

namespace satlyx::sim {
namespace {

using asio::ip::tcp;
using Handler = asio::awaitable<void> (*)(SimContext&, tcp::socket);

asio::awaitable<void> AcceptLoop(SimContext& ctx, tcp::acceptor& acceptor, Handler handler)
{
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(kNoThrow);
        if (ec == asio::error::operation_aborted) co_return;
        if (ec) continue;
        if (ctx.faults.Gone()) {
            ResetConnection(socket);
            continue;
        }
        // Detached, so the loop can accept the next client while this one is still served.
        asio::co_spawn(acceptor.get_executor(), handler(ctx, std::move(socket)), asio::detached);
    }
}

}  // namespace

Simulator::Simulator(SimConfig config, std::string mediaDir, bool fast, Faults faults)
    : ctx_(std::move(config), std::move(mediaDir), fast, std::move(faults))
{
}

bool Simulator::Start(std::string& error)
{
    std::vector<std::string> names;
    for (const auto& c : ctx_.config.channels) {
        names.push_back(c.videoMedia);
        for (const auto& a : c.audio) names.push_back(a.media);
        for (const auto& s : c.subServices) {
            names.push_back(s.videoMedia);
            names.push_back(s.audioMedia);
        }
    }
    if (!ctx_.media.Preload(names, error)) return false;
    if (clockStartTicks_) {
        // Chosen so that ClockBase() plus the shift wraps to the requested start. With start 0 and
        // base 900000 the shift is kTimestampWrap - 900000. Adding the wrap first keeps the
        // difference from going below zero.
        ctx_.timestampShift =
            (*clockStartTicks_ + kTimestampWrap - ctx_.media.ClockBase() % kTimestampWrap) %
            kTimestampWrap;
    }
    // Set again after loading, so the time Preload() took does not count as elapsed on the live
    // timeline.
    ctx_.clockStart = std::chrono::steady_clock::now();

    std::error_code ec;
    const auto address = asio::ip::make_address_v4(ctx_.config.address, ec);
    if (ec) {
        error = "bad address '" + ctx_.config.address + "'";
        return false;
    }
    const std::pair<uint16_t, Handler> services[] = {{ctx_.config.webPort, &ServeWeb},
                                                     {ctx_.config.streamPort, &ServeStream},
                                                     {ctx_.config.telnetPort, &ServeTelnet}};
    for (const auto& [port, handler] : services) {
        // AcceptLoop() keeps a reference to the acceptor, so it lives on the heap and stays put
        // when acceptors_ grows.
        auto acceptor = std::make_unique<tcp::acceptor>(io_);
        const tcp::endpoint endpoint(address, port);
        acceptor->open(endpoint.protocol(), ec);
        // Must come before bind() to have an effect. Each step runs only if the last succeeded, so
        // ec keeps the first error.
        if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen on " + ctx_.config.address + ":" + std::to_string(port) + ": " +
                    ec.message();
            return false;
        }
        asio::co_spawn(io_, AcceptLoop(ctx_, *acceptor, handler), asio::detached);
        acceptors_.push_back(std::move(acceptor));
    }
    return true;
}

void Simulator::Run()
{
    // Registered before the ready line is printed, so whoever waits for that line can already stop
    // the process by signal.
    asio::signal_set signals(io_, SIGINT, SIGTERM);
    signals.async_wait([this](std::error_code ec, int) {
        if (!ec) Stop();
    });
    const auto& c = ctx_.config;
    SimContext::Log("ready web " + c.address + ":" + std::to_string(c.webPort) + " stream " +
                    c.address + ":" + std::to_string(c.streamPort) + " telnet " + c.address + ":" +
                    std::to_string(c.telnetPort) + (ctx_.fast ? " (fast)" : ""));
    io_.run();
    SimContext::Log("stopped");
}

void Simulator::Stop()
{
    // Makes run() return without finishing open connections; their coroutines stay suspended.
    io_.stop();
}

}  // namespace satlyx::sim
