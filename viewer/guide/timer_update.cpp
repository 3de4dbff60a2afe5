#include "viewer/guide/timer_update.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "viewer/guide/event_details.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// The overlap check reads the whole downloaded file, bounded as a reply is.
constexpr size_t kReadLimit = 16u << 20;

// Removes the local copy when the addition ends, on every path.
class LocalCopy {
   public:
    explicit LocalCopy(const std::filesystem::path& folder) : path_(folder / kLocalTimerFileName)
    {
        Remove();
    }
    ~LocalCopy() { Remove(); }
    LocalCopy(const LocalCopy&) = delete;
    LocalCopy& operator=(const LocalCopy&) = delete;

    bool Write(std::string_view bytes) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return !out.fail();
    }
    bool Append(std::string_view bytes) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return !out.fail();
    }
    // At most `limit` bytes; nullopt when the file cannot be read.
    std::optional<std::string> Read(size_t limit) const
    {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes(limit, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(limit));
        if (in.bad()) return std::nullopt;
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }

   private:
    void Remove() const
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::filesystem::path path_;
};

}  // namespace

std::optional<std::string> EngineTimerListReceiver::GetFile(std::string_view path)
{
    auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, path);
    if (!reply) return std::nullopt;
    return std::string(reply->Text());
}

std::optional<std::string> EngineTimerListReceiver::PutFile(std::string_view path,
                                                            std::string_view body)
{
    if (!upload_.Set(body)) return std::nullopt;
    auto reply = engine_.PutFileReadingReply(path);
    upload_.Clear();
    if (!reply) return std::nullopt;
    return std::string(reply->Text());
}

std::optional<std::string> EngineTimerListReceiver::ReloadTimerList()
{
    auto reply = engine_.SendReceiverRequest(RequestKind::ReloadTimerList);
    if (!reply) return std::nullopt;
    return std::string(reply->Text());
}

std::optional<std::string_view> CompleteBodyOf(std::string_view reply)
{
    if (ReplyStatus(reply) != 200) return std::nullopt;
    size_t headerEnd = reply.find(kHeaderEnd);
    if (headerEnd == std::string_view::npos) return std::nullopt;
    std::string_view head = reply.substr(0, headerEnd);
    // A chunked body carries its size lines between the bytes of the file.
    if (HasTransferCoding(head)) return std::nullopt;
    std::string_view body = reply.substr(headerEnd + kHeaderEnd.size());
    if (auto length = ReplyHeaderValue(head, "Content-Length")) {
        if (length->empty() || length->find_first_not_of("0123456789") != std::string_view::npos ||
            length->size() > 18) {
            return std::nullopt;
        }
        if (static_cast<size_t>(LeadingInteger(*length)) != body.size()) return std::nullopt;
    }
    return body;
}

TimerAddResult AddTimer(TimerListReceiver& receiver, const std::filesystem::path& folder,
                        const NewTimer& timer, const std::function<void()>& beforeUpload)
{
    if (timer.duration < 0) return {kMessageEndBeforeBegin, true, false};
    if (timer.duration == 0) return {kMessageZeroDuration, true, false};
    auto entry = FormatTimerEntry(timer);
    if (!entry) return {kMessageTimerNotAdded, false, false};

    // A stale copy from an earlier attempt, or a reply that is not the whole file, must never
    // stand in for the receiver's list: it would be uploaded over it.
    LocalCopy local(folder);
    auto reply = receiver.GetFile(kTimerFilePath);
    std::optional<std::string_view> body;
    if (reply) body = CompleteBodyOf(*reply);
    if (!body) return {kMessageTimerFileNotLoaded, true, false};
    if (!local.Write(*body)) return {kMessageTimerFileNotLoaded, true, false};

    auto file = local.Read(kReadLimit);
    if (!file) return {kMessageTimerFileNotLoaded, true, false};
    int64_t end = 0;
    if (__builtin_add_overflow(timer.begin, timer.duration, &end)) {
        return {kMessageTimerNotAdded, false, false};
    }
    if (TimerOverlapsFile(*file, timer.begin, end)) return {kMessageTimerOverlap, true, false};

    std::string addition;
    if (!file->empty() && file->back() != '\n') addition = "\r\n";
    addition += *entry;
    if (!local.Append(addition)) return {kMessageTimerNotAdded, false, false};

    // The upload buffer keeps one byte for its terminator; a file that fills it does not fit.
    auto upload = local.Read(UploadBuffer::kSize);
    if (!upload || upload->size() >= UploadBuffer::kSize ||
        upload->find('\0') != std::string::npos) {
        return {kMessageTimerNotAdded, false, false};
    }
    if (beforeUpload) beforeUpload();
    auto put = receiver.PutFile(kTimerFilePath, *upload);
    // No answer is not a refusal: the receiver may well have replaced its file.
    if (!put) return {kMessageTimerUploadUnanswered, false, true};
    if (!IsSuccessReply(put)) return {kMessageTimerNotAdded, false, true};
    if (!IsSuccessReply(receiver.ReloadTimerList())) return {kMessageTimerNotAdded, false, true};
    return {kMessageTimerAdded, false, true};
}

}  // namespace satlyx::viewer
