/*
 * Serves one receiver stream connection: reads a GET line naming a PID, finds the media the
 * current service maps to it, and sends that media's packets on a clock shared with other streams,
 * either back over the same TCP connection or as numbered UDP datagrams. ServeStream is the
 * coroutine that does this; the helpers parse the request and place the loop at the live position.
 * Service switches and faults arrive through the shared SimContext, so the send loop looks at them
 * again before each packet and after each wait.
 */
#include <charconv>
#include <cstdio>

#include "common/bytes/byte_order.h"
#include "tools/mirado-sim/media_loop.h"
#include "tools/mirado-sim/net_util.h"
#include "tools/mirado-sim/services.h"
#include "tools/mirado-sim/udp_datagrams.h"

namespace satlyx::sim {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using namespace std::chrono_literals;

constexpr uint64_t kTicksPerSecond = 90000;
constexpr uint64_t kJumpAfterTicks = 2 * kTicksPerSecond;
// When the faults of datagrams that are not the stream strike.
constexpr uint64_t kStrayAfterTicks = 5 * kTicksPerSecond;
constexpr uint32_t kStrangerFirstSequence = 1500;
constexpr uint32_t kStaleFirstSequence = 100000;
// A backlog goes out over UDP in slices with a pause between them: the GOP sent from its
// sequence header when a stream starts is a few hundred KiB, more than a receiver's socket
// buffer takes at once, and a real receiver never sends faster than the broadcast comes in.
constexpr size_t kUdpBurstBytes = 32 * 1024;
// With a slice of 32 KiB this caps a backlog at roughly 3 MB/s: 320 KiB leave in ten slices with
// some 90 ms of pauses between them.
constexpr auto kUdpBurstPause = std::chrono::milliseconds(10);

struct StreamRequest {
    uint16_t pid = 0;
    std::optional<uint16_t> udpPort;
};

// "GET /<pid hex>[,<udp port>] HTTP/1.0"
std::optional<StreamRequest> ParseStreamRequest(const std::string& head)
{
    // For "GET /1ff,31341 HTTP/1.0" the target is "1ff,31341", giving PID 0x1ff and port 31341.
    // What follows the second space is not looked at.
    if (head.rfind("GET /", 0) != 0) return std::nullopt;
    const auto space = head.find(' ', 5);
    if (space == std::string::npos) return std::nullopt;
    const std::string target = head.substr(5, space - 5);
    const auto comma = target.find(',');
    const std::string pidText = target.substr(0, comma);
    StreamRequest request;
    unsigned pid = 0;
    auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid, 16);
    // The end pointer check rejects trailing characters, so "1ffz" and "0x1ff" both fail, and an
    // empty PID fails with an error code. 0x1FFF is the largest value a 13-bit PID can hold.
    if (ec != std::errc() || end != pidText.data() + pidText.size() || pid > 0x1FFF)
        return std::nullopt;
    request.pid = static_cast<uint16_t>(pid);
    if (comma != std::string::npos) {
        const std::string portText = target.substr(comma + 1);
        unsigned port = 0;
        auto [pend, pec] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (pec != std::errc() || pend != portText.data() + portText.size() || port == 0 ||
            port > 65535)
            return std::nullopt;
        request.udpPort = static_cast<uint16_t>(port);
    }
    return request;
}

std::string PidText(uint16_t pid)
{
    char text[8];
    std::snprintf(text, sizeof text, "%x", pid);
    return text;
}

// The loop placed at the live position: the packet due now on the shared clock.
MediaLoop LiveLoop(const SimContext& ctx, const PesMedia& media)
{
    MediaLoop loop(media, ctx.media.LoopPeriod());
    if (ctx.fast) return loop;
    const auto elapsed = std::chrono::steady_clock::now() - ctx.clockStart;
    // Elapsed microseconds become 90 kHz ticks: 2 s give 2000000 * 90000 / 1000000 = 180000 ticks
    // past the clock base.
    const uint64_t now =
        ctx.media.ClockBase() +
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) *
            kTicksPerSecond / 1000000;
    // Seek is given the distance from the media's first time; while the clock has not reached that
    // time the unsigned difference would wrap around, hence the 0.
    loop.Seek(now > media.FirstTime() ? now - media.FirstTime() : 0);
    return loop;
}

}  // namespace

// An early return leaves closing to the socket's destructor, except for the refuse fault, which
// resets first. The send loop is left only by break, so its ends all reach the log line and the
// close at the bottom.
asio::awaitable<void> ServeStream(SimContext& ctx, tcp::socket socket)
{
    if (ctx.faults.refuseStream) {
        ctx.Log("stream refused [fault: refuse-stream]");
        ResetConnection(socket);
        co_return;
    }
    std::string head;
    {
        // Scoped to the request: the ten seconds must not run on into the stream.
        Deadline deadline(socket, 10000ms);
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 1024) {
            char chunk[512];
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
            if (ec) co_return;
            head.append(chunk, n);
        }
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    const auto request = ParseStreamRequest(line);
    if (!request) {
        ctx.Log("stream bad request");
        co_return;
    }
    const std::string label = "stream " + std::string(request->udpPort ? "UDP /" : "TCP /") +
                              PidText(request->pid) +
                              (request->udpPort ? "," + std::to_string(*request->udpPort) : "");
    auto source = ctx.state.SourceForPid(request->pid);
    const PesMedia* media = source ? ctx.media.Get(source->media) : nullptr;
    if (!media) {
        ctx.Log(label + " [not on the current transponder]");
        co_return;
    }
    ctx.Log(label);

    std::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) co_return;
    std::shared_ptr<udp::socket> udpSocket;
    udp::endpoint udpTarget;
    // Client address and UDP port together name the receiving end, so a later session to the same
    // target finds the socket or the count kept under this key.
    const std::string targetKey =
        peer.address().to_string() + ":" + std::to_string(request->udpPort.value_or(0));
    // Shared with the detached reader below, which sets it when a read fails. It stays false for a
    // TCP stream, where a failed write ends the loop instead.
    auto tcpClosed = std::make_shared<bool>(false);
    if (request->udpPort) {
        // Indexing creates an empty slot on first use. Under the same-port fault the slot keeps
        // the socket open after the session, so the next one sends from the same source port.
        std::shared_ptr<udp::socket>& kept = ctx.udpSenders[targetKey];
        if (ctx.faults.udpSamePort && kept) {
            udpSocket = kept;
        } else {
            udpSocket = std::make_shared<udp::socket>(socket.get_executor());
            udpSocket->open(udp::v4(), ec);
            // Bound to the local address of the TCP connection with a port the system picks, so
            // datagrams come from the address the client connected to.
            if (!ec) udpSocket->bind(udp::endpoint(socket.local_endpoint(ec).address(), 0), ec);
            if (ec) {
                ctx.Log(label + " [cannot open a UDP socket: " + ec.message() + "]");
                co_return;
            }
            if (ctx.faults.udpSamePort) kept = udpSocket;
        }
        udpTarget = udp::endpoint(peer.address(), *request->udpPort);
        // The TCP connection only announces the stream; its closing ends it.
        asio::co_spawn(
            socket.get_executor(),
            [&socket, tcpClosed]() -> asio::awaitable<void> {
                char sink[256];
                for (;;) {
                    auto [readError, n] =
                        co_await socket.async_read_some(asio::buffer(sink), kNoThrow);
                    if (readError) break;
                }
                *tcpClosed = true;
            },
            asio::detached);
    }

    // The copy fixes the faults that shape this stream at its start. Those that can strike while
    // it runs (gone, resets, silence) are read from ctx.faults inside the loop.
    const Faults faults = ctx.faults;
    DatagramShaper shaper(faults.udpLossPercent, faults.udpDuplicatePercent,
                          faults.udpReorderPercent, faults.udpSeed);
    uint32_t ownSequence = 0;
    // One count for the target across sessions: a stream still going beside a new one counts
    // on the same numbers.
    uint32_t& sequence = faults.udpCountCarriesOn ? ctx.udpCounts[targetKey] : ownSequence;
    bool strayDone = false;
    bool restartDone = false;
    uint64_t strangerDue = kStrayAfterTicks;
    uint32_t strangerSequence = kStrangerFirstSequence;
    std::optional<udp::socket> strangerSocket;
    if (udpSocket && !faults.udpStranger.empty()) {
        strangerSocket.emplace(socket.get_executor());
        strangerSocket->open(udp::v4(), ec);
        const auto address = asio::ip::make_address_v4(faults.udpStranger, ec);
        if (!ec) strangerSocket->bind(udp::endpoint(address, 0), ec);
        if (ec) {
            ctx.Log(label + " [fault: cannot send from " + faults.udpStranger + ": " +
                    ec.message() + "]");
            strangerSocket.reset();
        }
    }
    if (udpSocket && faults.udpStale > 0) {
        // The previous session's sender, still going a moment after the switch: its own port,
        // its count far on, bytes of the media from another time.
        udp::socket stale(socket.get_executor());
        stale.open(udp::v4(), ec);
        if (!ec) stale.bind(udp::endpoint(socket.local_endpoint(ec).address(), 0), ec);
        uint32_t staleSequence = kStaleFirstSequence;
        size_t index = media->Packets().size() / 2;
        uint32_t sent = 0;
        while (!ec && sent < faults.udpStale) {
            for (auto& d :
                 MakeDatagrams(media->PacketBytes(index), faults.udpPayloadBytes, staleSequence)) {
                // Counts before sending: with udpStale at 3, three datagrams go out, then the next
                // pass sees 3, breaks and leaves sent at 4, which ends the outer loop as well.
                if (sent++ == faults.udpStale) break;
                co_await stale.async_send_to(asio::buffer(d), udpTarget, kNoThrow);
            }
            index = (index + 1) % media->Packets().size();
        }
        ctx.Log(label + " [fault: " + std::to_string(faults.udpStale) +
                " datagrams of a previous session]");
    }
    uint64_t sentBytes = 0;
    size_t burstBytes = 0;  // sent since the last wait
    uint64_t generation = ctx.state.Generation();
    std::optional<uint64_t> firstTime;
    std::optional<uint64_t> lastClockEpoch;
    MediaLoop loop = LiveLoop(ctx, *media);
    asio::steady_timer pace(socket.get_executor());
    std::string endReason = "client closed";

    // A counter rather than a flag: each stream remembers the value it started with, so a reset
    // hits those running and leaves later ones alone.
    const uint32_t resets = ctx.faults.streamResets;
    bool resetNow = false;
    for (;;) {
        if (*tcpClosed) break;
        if (ctx.faults.Gone() || ctx.faults.streamResets != resets) {
            endReason = ctx.faults.Gone() ? "fault: receiver gone" : "fault: reset";
            resetNow = true;
            break;
        }
        if (ctx.state.Generation() != generation) {
            // A switch ends streams whose PID the new service does not carry.
            generation = ctx.state.Generation();
            // The stream goes on if the new service maps the PID to the same media.
            auto now = ctx.state.SourceForPid(request->pid);
            if (!now || now->media != source->media) {
                endReason = "service changed";
                break;
            }
        }
        const uint64_t time = loop.Time();
        if (!ctx.fast) {
            const uint64_t base = ctx.media.ClockBase();
            // A packet 45000 ticks past the base is due 500000 microseconds after clockStart; one
            // at or before the base is due at clockStart itself. Packets already due go out
            // without this wait, which is how a backlog arises.
            const auto due =
                ctx.clockStart + std::chrono::microseconds((time > base ? time - base : 0) *
                                                           1000000 / kTicksPerSecond);
            if (due > std::chrono::steady_clock::now()) {
                pace.expires_at(due);
                co_await pace.async_wait(kNoThrow);
                burstBytes = 0;
                continue;  // re-check the switch and the connection after the wait
            }
            // Only UDP needs slices, since TCP's flow control slows the writer by itself. The test
            // comes before a packet, so a slice may pass 32 KiB by part of one packet.
            if (udpSocket && burstBytes >= kUdpBurstBytes) {
                pace.expires_after(kUdpBurstPause);
                co_await pace.async_wait(kNoThrow);
                burstBytes = 0;
                continue;
            }
        }
        if (!firstTime) firstTime = time;
        // Said once per wrap, so a long capture can show that it crossed one.
        const uint64_t clockEpoch = (time + ctx.timestampShift) / kTimestampWrap;
        if (lastClockEpoch && clockEpoch != *lastClockEpoch) {
            char after[32];
            std::snprintf(after, sizeof after, "%.1f",
                          static_cast<double>(time - *firstTime) / kTicksPerSecond);
            ctx.Log(label + " timestamps wrap to 0 after " + after + " s");
        }
        lastClockEpoch = clockEpoch;
        uint64_t offset = loop.Shift() + ctx.timestampShift;
        // A jump of 1000 ms adds 1000 * 90 = 90000 ticks to each packet from two seconds on, so
        // the timeline breaks once and stays shifted.
        if (faults.ptsJumpMs > 0 && time - *firstTime >= kJumpAfterTicks)
            offset += static_cast<uint64_t>(faults.ptsJumpMs) * (kTicksPerSecond / 1000);
        auto bytes = ShiftedPacket(media->PacketBytes(loop.Index()), offset);
        // Behind the seam the media's first GOP follows its own last picture, not the one it
        // was encoded after.
        if (loop.AtSeam() && media->OpensWithOpenGop()) MarkBrokenLink(bytes);
        // Index, Shift and AtSeam are asked about the current packet, so the step comes after
        // their last use.
        loop.Advance();
        bool dropNow = false;
        // With a limit of 1000 and 900 bytes sent, a 300-byte packet is cut to 100, which still
        // goes out before the stream ends.
        if (faults.dropAfterBytes && sentBytes + bytes.size() >= *faults.dropAfterBytes) {
            bytes.resize(static_cast<size_t>(*faults.dropAfterBytes - sentBytes));
            dropNow = true;
        }
        if (udpSocket) {
            const uint64_t elapsed = time - *firstTime;
            if (faults.udpCounterRestart && !restartDone && elapsed >= kStrayAfterTicks) {
                ctx.Log(label + " [fault: sequence numbers restart at 0 after " +
                        std::to_string(sequence) + "]");
                sequence = 0;
                restartDone = true;
            }
            // A silent receiver sends nothing, but its stream runs on with the clock.
            if (ctx.faults.UdpSilent()) bytes.clear();
            // Numbers are given before shaping, so a lost datagram leaves a gap in the count. Send
            // errors are ignored here; the closing of the TCP connection tells that the client has
            // gone.
            for (auto& datagram : MakeDatagrams(bytes, faults.udpPayloadBytes, sequence))
                for (const auto& d : shaper.Shape(std::move(datagram)))
                    co_await udpSocket->async_send_to(asio::buffer(d), udpTarget, kNoThrow);
            if (faults.udpStrayAhead > 0 && !strayDone && elapsed >= kStrayAfterTicks) {
                Datagram stray(faults.udpPayloadBytes + 4, 0xFF);
                // The number sits behind the payload, big-endian in the last four bytes. The
                // stream's own count is not advanced: at 700 with 500 ahead, the stray carries
                // 1200 and the stream goes on at 700.
                PutUInt32BE(&stray[faults.udpPayloadBytes], sequence + faults.udpStrayAhead);
                co_await udpSocket->async_send_to(asio::buffer(stray), udpTarget, kNoThrow);
                ctx.Log(label + " [fault: one datagram numbered " +
                        std::to_string(faults.udpStrayAhead) + " ahead]");
                strayDone = true;
            }
            // Strikes on the first packet at or after 450000 ticks, then 540000, 630000 and so on,
            // with a count of its own.
            if (strangerSocket && elapsed >= strangerDue) {
                Datagram stray(1316 + 4, 0xFF);
                PutUInt32BE(&stray[1316], strangerSequence++);
                co_await strangerSocket->async_send_to(asio::buffer(stray), udpTarget, kNoThrow);
                strangerDue += kTicksPerSecond;
            }
        } else if (!bytes.empty()) {
            auto [writeError, n] =
                co_await asio::async_write(socket, asio::buffer(bytes), kNoThrow);
            if (writeError) break;
        }
        sentBytes += bytes.size();
        burstBytes += bytes.size();
        if (dropNow) {
            endReason = "fault: dropped after " + std::to_string(sentBytes) + " bytes";
            break;
        }
    }
    ctx.Log(label + " ended (" + endReason + ", " + std::to_string(sentBytes) + " bytes)");
    if (resetNow) {
        ResetConnection(socket);
    } else {
        socket.close(ec);
    }
}

}  // namespace satlyx::sim
