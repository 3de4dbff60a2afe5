/*
 * Fetches receiver files through a callback and caches only replies that pass the checks here.
 * CompleteReplyBody judges the raw text by status line, transfer coding and length; FromFirstName
 * also demands a "#NAME" and drops what stands before it. Both downloads look for the 401 text
 * first, because CompleteReplyBody would turn such a reply into a plain Unusable. DownloadBouquets
 * stores the index and then takes the names to fetch from that same text.
 */
#include "viewer/channels/list_downloads.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "viewer/channels/bouquet_files.h"
#include "viewer/receiver/reply_status.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kUnauthorized = "HTTP/1.1 401 Unauthorized";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Gives the value of the first Content-Length line, its name compared without case. nullopt means
// there is no such line and the length goes unchecked; an unreadable value gives SIZE_MAX, which
// matches no body, so the reply is refused.
std::optional<size_t> AnnouncedLength(std::string_view head)
{
    constexpr std::string_view kName = "content-length:";
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(start, end - start);
        // After the last line `end` is head.size(), so `start` lands beyond the text and the loop
        // ends.
        start = end + 2;
        if (line.size() < kName.size()) continue;
        bool match = true;
        for (size_t i = 0; i < kName.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
        if (!match) continue;
        std::string_view value = line.substr(kName.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        size_t length = 0;
        auto [end2, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The number must fill the whole value: "12abc" parses as 12 but stops early and is
        // refused, as are an empty value and one too large for size_t.
        if (error != std::errc() || end2 != value.data() + value.size()) return SIZE_MAX;
        return length;
    }
    return std::nullopt;
}

// The reply's text from its first "#NAME" when it is a complete 200 reply holding one.
std::optional<std::string_view> FromFirstName(std::string_view reply)
{
    if (!CompleteReplyBody(reply)) return std::nullopt;
    size_t name = reply.find("#NAME");
    if (name == std::string_view::npos) return std::nullopt;
    return reply.substr(name);
}

}  // namespace

// The returned view points into `reply`, so the caller's string has to outlive it.
std::optional<std::string_view> CompleteReplyBody(std::string_view reply)
{
    size_t headEnd = reply.find(kHeadEnd);
    if (headEnd == std::string_view::npos) return std::nullopt;
    std::string_view head = reply.substr(0, headEnd);
    // A head made of the status line alone has no "\r\n"; find then gives npos and substr takes
    // all of it.
    std::string_view status = head.substr(0, head.find("\r\n"));
    size_t space = status.find(' ');
    if (!status.starts_with("HTTP/1.") || space == std::string_view::npos) return std::nullopt;
    std::string_view code = status.substr(space + 1);
    // The code must be exactly 200: "HTTP/1.1 200 OK" and "HTTP/1.1 200" pass, "HTTP/1.1 2000"
    // does not.
    if (!code.starts_with("200") || (code.size() > 3 && code[3] != ' ')) return std::nullopt;
    // A chunked body would be cached with its chunk-size lines.
    if (HasTransferCoding(head)) return std::nullopt;
    std::string_view body = reply.substr(headEnd + kHeadEnd.size());
    auto announced = AnnouncedLength(head);
    // The sizes must be equal: with 500 bytes announced, a body of 480 is refused and so is one of
    // 520.
    if (announced && *announced != body.size()) return std::nullopt;
    return body;
}

DownloadResult DownloadServices(const FetchReceiverFile& fetch, CacheFolder& cache)
{
    std::optional<std::string> reply = fetch(kServicesPath);
    if (!reply) return DownloadResult::NoReply;
    if (reply->find(kUnauthorized) != std::string::npos) return DownloadResult::Unauthorized;
    auto body = CompleteReplyBody(*reply);
    if (!body) return DownloadResult::Unusable;
    return cache.Write(kServicesCacheName, *body) ? DownloadResult::Ok : DownloadResult::Unusable;
}

DownloadResult DownloadBouquets(const FetchReceiverFile& fetch, CacheFolder& cache)
{
    std::optional<std::string> reply = fetch(kBouquetIndexPath);
    if (!reply) return DownloadResult::NoReply;
    if (reply->find(kUnauthorized) != std::string::npos) return DownloadResult::Unauthorized;
    auto index = FromFirstName(*reply);
    if (!index) return DownloadResult::Unusable;
    // Without a stored index LoadBouquetLists has no names to read, so no bouquet is requested
    // after a failed write.
    if (!cache.Write(kBouquetIndexCacheName, *index)) return DownloadResult::Unusable;
    for (const std::string& name : BouquetFileNames(*index)) {
        std::optional<std::string> bouquet = fetch(std::string(kReceiverConfigFolder) + name);
        if (!bouquet) continue;
        if (auto text = FromFirstName(*bouquet)) cache.Write(name, *text);
    }
    // Ok speaks for the index alone; bouquets that were skipped do not change it.
    return DownloadResult::Ok;
}

}  // namespace satlyx::viewer
