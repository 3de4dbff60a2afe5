/*
 * Maps each request kind to its HTTP text and to the number of arguments its caller supplies.
 * FormatReceiverRequest asks for both and fills the placeholders from left to right, so count and
 * text of a row must agree. Both lookups go through Find, which compares the kind itself and
 * therefore does not depend on the order of the rows.
 */
#include "viewer/receiver/request_kind.h"

namespace satlyx::viewer {

namespace {

struct RequestRow {
    RequestKind kind;
    // Counts neither the credentials nor the length and body of PutFile. EventEpg has 2 here but
    // three "%s", the third for the credentials. Too high a count would put an argument in the
    // credentials' place; too low a count would leave a placeholder without a text.
    int arguments;
    std::string_view text;
};

// Every header block must end with an empty line, the doubled "\r\n", or the receiver would go on
// waiting for headers. In PutFile the body follows that line directly.
constexpr RequestRow kRequests[kRequestKindCount] = {
    {RequestKind::StreamInfoPage, 0,
     "GET /cgi-bin/streaminfo HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::CurrentService, 0,
     "GET /cgi-bin/currentService HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::CurrentEpg, 1,
     "GET /cgi-bin/getcurrentepg?%s HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::EventEpg, 2,
     "GET /erc/epg?event_id=%s&service=%s&extended HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::CurrentEit, 0, "GET /cgi-bin/getEIT HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::TransponderServices, 0,
     "GET /cgi-bin/currentTransponderServices HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::SelectAudio, 0,
     "GET /cgi-bin/selectAudio HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::SetAudio, 1,
     "GET /cgi-bin/setAudio?audio=%s HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::ZapToPath, 1,
     "GET /cgi-bin/zapTo?path=%s HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::SwitchService, 1,
     "GET /cgi-bin/switchService?%s HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::GetFile, 1, "GET %s HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::PutFile, 1,
     "PUT %s HTTP/1.1\r\nAuthorization: Basic %s\r\nContent-Length: %d\r\n\r\n%s"},
    {RequestKind::ReloadTimerList, 0,
     "GET /cgi-bin/reloadTimerList HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::Wakeup, 0,
     "GET /cgi-bin/admin?command=wakeup HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::Standby, 0,
     "GET /cgi-bin/admin?command=standby HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::Shutdown, 0,
     "GET /cgi-bin/admin?command=shutdown HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
    {RequestKind::Reboot, 0,
     "GET /cgi-bin/admin?command=reboot HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n"},
};

// Returns nullptr for a number cast to RequestKind that has no row.
const RequestRow* Find(RequestKind kind)
{
    for (const RequestRow& row : kRequests) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

}  // namespace

std::string_view RequestTemplate(RequestKind kind)
{
    const RequestRow* row = Find(kind);
    // FormatReceiverRequest takes the empty text as an unknown kind and returns nullopt, so
    // nothing is sent.
    return row ? row->text : std::string_view{};
}

int RequestArgumentCount(RequestKind kind)
{
    const RequestRow* row = Find(kind);
    return row ? row->arguments : 0;
}

}  // namespace satlyx::viewer
