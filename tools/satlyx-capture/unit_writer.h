#pragma once
// Passes the captured stream on one whole video unit at a time, so that a capture that stops in
// the middle of a group of pictures still ends on a decodable boundary: the bytes of the unit
// still open when the capture ends are dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace satlyx::capture {

enum class StreamKind { ProgramStream, VideoElementary, AudioElementary };

class UnitWriter {
   public:
    // Receives whole units; false when the output is gone.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    // A unit larger than this is passed on as it is rather than held without bound.
    static constexpr size_t kMaxHeld = 16 * 1024 * 1024;

    UnitWriter(StreamKind kind, Sink sink) : kind_(kind), sink_(std::move(sink)) {}

    // False once the sink has failed.
    bool Write(const uint8_t* data, size_t size);
    // Bytes held back as the open unit.
    size_t Held() const { return held_.size(); }

   private:
    bool Flush(size_t count);
    bool WriteProgramStream(const uint8_t* data, size_t size);
    bool WriteVideoElementary(const uint8_t* data, size_t size);

    StreamKind kind_;
    Sink sink_;
    std::vector<uint8_t> held_;
    size_t packStart_ = 0;  // program stream: start of the pack being completed in held_
    size_t scanned_ = 0;    // video elementary: held_ bytes already searched for a unit start
};

}  // namespace satlyx::capture
