/*
 * Runs the simulator binary as a child process for tests and talks to it. Start launches it and
 * waits until its output shows a line beginning with "ready "; a reader thread gathers the output
 * into lines_, which the waiting methods watch under mutex_ through changed_. SetFault and
 * StateJson reach the child over its web port with Exchange, and Stop ends the process before
 * joining the reader.
 */
#include "tools/mirado-sim/testing/simulator_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "common/text/base64.h"

namespace satlyx::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Drawing the last byte from 10 to 250 lets simulators running side by side use the same ports;
// mixing in the process id varies the seed between processes.
std::string RandomLoopbackAddress()
{
    std::random_device seed;
    std::mt19937 dice(seed() ^ static_cast<unsigned>(getpid()));
    return "127.0.0." + std::to_string(std::uniform_int_distribution<int>(10, 250)(dice));
}

}  // namespace

SimulatorProcess::SimulatorProcess(SimulatorOptions options) : options_(std::move(options)) {}

// The reader must be joined before the members go, since destroying a joinable thread ends the
// program.
SimulatorProcess::~SimulatorProcess()
{
    Stop();
}

// A random address may already be taken, so up to five are tried; a fixed one gets a single
// attempt. error may be null and otherwise receives the last attempt's reason.
bool SimulatorProcess::Start(std::string* error)
{
    std::string why;
    const int attempts = options_.address.empty() ? 5 : 1;
    for (int i = 0; i < attempts; ++i) {
        const std::string address =
            options_.address.empty() ? RandomLoopbackAddress() : options_.address;
        if (Launch(address, why)) return true;
    }
    if (error) *error = why;
    return false;
}

bool SimulatorProcess::Launch(const std::string& address, std::string& error)
{
    std::vector<std::string> args = {options_.binary,
                                     "--address",
                                     address,
                                     "--web-port",
                                     std::to_string(options_.webPort),
                                     "--stream-port",
                                     std::to_string(options_.streamPort),
                                     "--telnet-port",
                                     std::to_string(options_.telnetPort)};
    if (!options_.mediaDir.empty()) {
        args.push_back("--media");
        args.push_back(options_.mediaDir);
    }
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());

    // Everything the child needs is prepared before fork: after it only async-signal-safe
    // calls are made.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    int pipeFds[2];
    // Close-on-exec, so simulators started side by side do not hold each other's pipes open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // The simulator ends with the test process, even when that one is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; the changed parent id
        // gives that away.
        if (getppid() != parent) _exit(127);
        // The duplicates do not inherit close-on-exec, so the output survives exec while the
        // pipe's own descriptors go.
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The reader sees end of file only when no write end is left open, this one included.
    close(pipeFds[1]);
    {
        // Cleared before the reader starts, so a retry does not see an earlier attempt's lines or
        // closed flag.
        std::lock_guard lock(mutex_);
        lines_.clear();
        outputClosed_ = false;
    }
    pid_ = pid;
    address_ = address;
    reader_ = std::thread([this, fd = pipeFds[0]] { ReadOutput(fd); });

    // A sanitizer build loads its media some ten times slower than a plain one (about 10 s on
    // an idle machine), so the wait leaves room for a loaded one.
    std::unique_lock lock(mutex_);
    const bool ready = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
        // Output that closes during the start counts as failure; waking on it saves waiting out
        // the full minute.
        if (outputClosed_) return true;
        for (const auto& line : lines_)
            if (line.rfind("ready ", 0) == 0) return true;
        return false;
    });
    const bool listening = ready && !outputClosed_;
    if (!listening) {
        error = lines_.empty() ? "mirado-sim did not start" : lines_.back();
        // Stop joins the reader, which needs mutex_ to finish, so holding the lock here would
        // deadlock.
        lock.unlock();
        Stop();
    }
    return listening;
}

void SimulatorProcess::ReadOutput(int fd)
{
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        // A line may be cut between reads: what follows the last newline waits in pending for the
        // next one.
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            changed_.notify_all();
        }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    outputClosed_ = true;
    changed_.notify_all();
}

// Gives the exit status, or -1 if nothing was running or a signal ended the child. SIGTERM gets
// five seconds, polled every 10 ms, before SIGKILL.
int SimulatorProcess::Stop()
{
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // Joined after the child has gone, because its end closes its side of the pipe and lets the
    // read loop finish.
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SimulatorProcess::SetFault(const std::string& assignments) const
{
    const auto reply =
        Exchange(address_, options_.webPort, ControlRequest("/sim/fault?" + assignments, address_));
    return reply && reply->rfind("HTTP/1.0 200 OK", 0) == 0;
}

std::string SimulatorProcess::StateJson() const
{
    const auto reply =
        Exchange(address_, options_.webPort, ControlRequest("/sim/state", address_)).value_or("");
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

std::vector<std::string> SimulatorProcess::Lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

// A count taken before an action can be passed to WaitForLine as from, to match only lines that
// came after.
size_t SimulatorProcess::LineCount() const
{
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::optional<std::string> SimulatorProcess::WaitForLine(const std::string& text,
                                                         std::chrono::milliseconds timeout,
                                                         size_t from) const
{
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    // The search restarts at from on each wake-up and looks at the lines before outputClosed_, so
    // a match is found even after the output has ended.
    changed_.wait_for(lock, timeout, [&] {
        for (size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].find(text) != std::string::npos) {
                found = lines_[i];
                return true;
            }
        }
        return outputClosed_;
    });
    return found;
}

// Gives nullopt only for failures up to the sending; from then on a timeout or error returns what
// has arrived, perhaps an empty string. The reply ends when the peer closes, so a connection kept
// open takes the full timeout.
std::optional<std::string> Exchange(const std::string& address, uint16_t port,
                                    const std::string& request, std::chrono::milliseconds timeout)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return std::nullopt;
    }
    // Without MSG_NOSIGNAL a peer that closed early could kill the test with SIGPIPE. An empty
    // request sends nothing and just listens.
    if (!request.empty() && send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        close(fd);
        return std::nullopt;
    }
    std::string reply;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        reply.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

std::string WebRequest(const std::string& target, const std::string& user,
                       const std::string& password)
{
    // User "a" with password "b" is sent as YTpi, the Base64 form of "a:b".
    return "GET " + target + " HTTP/1.1\r\nAuthorization: Basic " +
           text::EncodeBase64(user + ":" + password) + "\r\n\r\n";
}

std::string ControlRequest(const std::string& target, const std::string& host)
{
    return "GET " + target + " HTTP/1.0\r\nUser-Agent: JZ\r\nHost: " + host +
           "\r\nPragma: no-cache\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, "
           "image/pjpeg, */*\r\n\r\n";
}

}  // namespace satlyx::sim::testing
